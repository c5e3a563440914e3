#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// The name search over the list: keeps the visits whose "patient_name" holds the text (as
// pc_existing_list_part::filterByString does) and the headings of days that keep any.
class VisitFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit VisitFilterProxy(QObject *parent = nullptr);

    void setNameFilter(const QString &text);
    const QString &nameFilter() const { return mText; }
    // The visits that pass.
    int visitCount() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString mText;
    QString mNeedle;
};
