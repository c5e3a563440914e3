#pragma once

#include "views/common/icons.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QTableView;
class QTimer;
class SettingsRowsModel;

// The tables of the settings pages: a header row, then one painted row per record (a model and a
// view, not a widget per row), with a last column of action icons. Texts are shown as plain text.
// The body shows the loader, a centred empty text or the rows.
//
// A row is as high as its wrapped texts. Measuring every row through the view at once held the
// interface for a second at a few thousand rows; a row whose texts surely fit on one line takes
// the one-line height measured once, and the others are measured; both a few at a time, those in
// view first, with an estimate from their length until then.
class SettingsTable : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QString title;
        int fixedWidth = 0; // pixels; 0 takes shares of what the fixed columns leave
        int shares = 1;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    SettingsTable(QList<Column> columns, QList<icons::IconName> actions, const QString &emptyText,
                  QWidget *parent = nullptr);

    // The texts of the columns before the actions, one list per row.
    void setRows(const QList<QStringList> &rows);
    void showLoader();
    void setActionsTitle(const QString &title);
    void showEmpty();

    enum class Body { Loader, Empty, Rows };
    Body body() const;
    int rowCount() const;
    QString cell(int row, int column) const;
    // Where an action icon of a row is drawn, in the view's viewport.
    QRect actionRect(int row, int action) const;
    QTableView *view() const { return mView; }
    QLabel *emptyLabel() const { return mEmpty; }
    // Rows still waiting for their measured height.
    int rowsToMeasure() const { return int(mToMeasure.size()); }

    // Called with the row and the index of the icon pressed.
    std::function<void(int row, int action)> onAction;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutColumns();
    // Heights for every row after the rows or the column widths changed.
    void refitRows();
    // Measures a chunk of the rows waiting, those in view first.
    void measureSome();
    int measuredHeight(int row);
    bool surelyOneLine(int row) const;
    int estimatedHeight(int row, int oneLine) const;
    void setRowHeights(const QList<std::pair<int, int>> &heights);

    QList<Column> mColumns;
    QList<icons::IconName> mActions;
    SettingsRowsModel *mModel;
    QTableView *mView;
    QLabel *mEmpty;
    QStackedLayout *mStack;
    QTimer *mMeasureLater;
    QList<int> mToMeasure;
    QList<int> mWidths;
    // The height of a row that takes one line, once measured.
    int mOneLine = -1;
};
