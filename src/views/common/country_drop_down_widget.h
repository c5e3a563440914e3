#pragma once

#include "base/common/country_list.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;

// The dial-code dropdown placed in front of a mobile-number field. It keeps no choice of its own:
// the selection always follows value, so a dial code that several countries share shows the first
// of them.
class CountryDropDownWidget : public QWidget {
    Q_OBJECT
public:
    // The field's frame label.
    struct Decoration {
        QString labelText;
    };
    using OnChanged = std::function<void(std::optional<QString>)>;

    // Role of an item's flag emoji in the dropdown's model; Qt::DecorationRole holds the flag image
    // once it has loaded, Qt::DisplayRole the dial code.
    static constexpr int FlagEmojiRole = Qt::UserRole + 1;
    static constexpr int CodeRole = Qt::UserRole + 2;
    // The country's name, shown with the dial code while no flag image is had.
    static constexpr int NameRole = Qt::UserRole + 3;

    // flagOrigin is the scheme and host of the flag image host; without a usable one every item
    // shows its emoji.
    CountryDropDownWidget(OnChanged onChanged, QList<country_list::Country> countries,
                          std::optional<QString> value, std::optional<Decoration> decoration = std::nullopt,
                          QString flagOrigin = QString(), QWidget *parent = nullptr);
    ~CountryDropDownWidget() override;

    // Where the flag of a two-letter code is loaded from: origin + "/w40/" + lower-case code + ".png".
    static QUrl flagUrl(const QString &origin, const QString &code);

    const QList<country_list::Country> &countries() const { return mCountries; }
    const std::optional<QString> &value() const { return mValue; }
    const std::optional<Decoration> &decoration() const { return mDecoration; }
    // The caller's new value; the selection follows it.
    void setValue(std::optional<QString> value);

    // The row shown as selected: the first whose dial code equals value; -1 shows the hint.
    int selectedRow() const;
    // What the provider's choice of a row does: onChanged receives that row's dial code.
    void choose(int row);
    // True once the row's flag image has loaded; until then its emoji stands in its place.
    bool hasFlagImage(int row) const;

    QComboBox *comboBox() const { return mCombo; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillItems();
    void applyValue();
    void updateWidths();
    void flagLoaded(const QUrl &url);

    OnChanged mOnChanged;
    QList<country_list::Country> mCountries;
    std::optional<QString> mValue;
    std::optional<Decoration> mDecoration;
    QString mFlagOrigin;
    QComboBox *mCombo = nullptr;
    QLabel *mLabel = nullptr;
    QPointer<QWidget> mWatchedWindow;
};
