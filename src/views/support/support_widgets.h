#pragma once

#include "state/common/bloc.h"
#include "views/shell/navigator.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <type_traits>

class CardListView;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Pieces the support pages share: their bar with the back arrow, and the text rule of the
// reply and feedback forms.
namespace support_widgets {

// A bar with the back arrow (closing the page) and the title; actions go into the returned
// layout after the title.
QWidget *pageBar(QWidget *page, const QString &title, QHBoxLayout **actions = nullptr);

// A round tool button with a plus in the text colour.
QToolButton *addButton(QWidget *parent);

// Empty: "The field cannot be empty."; one or two characters: "Input must be at least 3
// characters long"; otherwise none. Spaces count.
std::optional<QString> atLeastThree(const QString &text);

// Gives the page (or a dialog's content) the interface font's family, at the size it had: its
// labels take their sizes from it, and would otherwise stand in the toolkit's default face.
void useInterfaceFont(QWidget *page);

// A label in the error colour, hidden until it has a text.
QLabel *errorLine(QWidget *parent);
void showError(QLabel *line, const std::optional<QString> &text);

// The start of a support page: its name, the interface font, the page's background and a
// column whose first row is the bar with the title; actions go into `actions` after the title.
QVBoxLayout *pageColumn(QWidget *page, const QString &name, const QString &title, QHBoxLayout **actions);

// The body of a list page, one at a time: the loader, the line said while the list is empty, and
// the card list (named `listName`).
struct ListBody {
    QWidget *body = nullptr;
    QStackedLayout *stack = nullptr;
    QLabel *empty = nullptr;
    CardListView *list = nullptr;

    void showLoader() const;
    void showEmpty() const;
    void showList() const;
};
ListBody listBody(QWidget *page, const QString &emptyText, const QString &listName);

// Binds the page to the nearest `Holder` up its parent chain once the route has provided it, which
// the route does right after building the page: each state goes to `render`, `then` connects what
// else the page follows, and the page renders once. Without a holder the page stays as built.
template <typename Holder, typename Page>
void attachWhenProvided(Page *page, QPointer<Holder> &holder, void (Page::*render)(),
                        std::function<void(std::type_identity_t<Holder> *)> then = {}) {
    QTimer::singleShot(0, page, [page, &holder, render, then = std::move(then)] {
        holder = BlocProvider::of<Holder>(page);
        if (!holder)
            return;
        QObject::connect(holder, &BlocBase::stateChanged, page, render);
        if (then)
            then(holder);
        (page->*render)();
    });
}

} // namespace support_widgets
