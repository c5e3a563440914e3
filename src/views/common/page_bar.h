#pragma once

#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;

// How a page's bar is laid out and what its arrow does.
struct PageBarOptions {
    enum class Title {
        Left,   // next to the arrow
        Centred // in the middle of the bar, balanced against the arrow
    };
    Title placement = Title::Left;
    // What the arrow does; empty: leave the page's route (asking first about unsaved work).
    std::function<void()> onBack;
    QMargins margins{8, 8, 16, 8};
    QString titleName = QStringLiteral("title");
    std::optional<QFont> titleFont;
    // Esc anywhere in the page presses the arrow.
    bool escapeGoesBack = false;
    // Off: a bare row of arrow and title on the page's own background.
    bool appBarLook = true;
};

// The bar across the top of a page: a back arrow, the page's title and room for actions after it,
// in the app bar's look. The arrow pops the route its page is on unless it is given an action.
class PageBar : public QWidget {
    Q_OBJECT
public:
    // The bar is a child of page; page is also what the arrow pops.
    PageBar(QWidget *page, const QString &title, PageBarOptions options = PageBarOptions());

    QToolButton *backButton() const { return mBack; }
    QLabel *titleLabel() const { return mTitle; }
    // The bar's row, for actions after the title.
    QHBoxLayout *row() const { return mRow; }
    void setBackAction(std::function<void()> action);

private:
    void goBack();

    QWidget *mPage;
    std::function<void()> mBackAction;
    QToolButton *mBack;
    QLabel *mTitle;
    QHBoxLayout *mRow;
};
