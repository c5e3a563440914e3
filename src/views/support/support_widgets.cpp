/*
 * Builds the parts that the support pages have in common: the bar, the plus button, the error
 * line, the start of a page's column and the stacked body of a list page. pageColumn() sets the
 * page's font and background, then puts pageBar() in the first row; the caller adds its own rows
 * below. listBody() returns plain pointers to widgets owned through the page's widget tree, and
 * ListBody's methods switch between them by position. atLeastThree() gives the reason a text is
 * refused, and showError() takes that result as it is.
 */
#include "views/support/support_widgets.h"

#include "views/common/app_colors.h"
#include "views/common/card_list_view.h"
#include "views/common/extensions.h"
#include "views/common/page_bar.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace support_widgets {

QWidget *pageBar(QWidget *page, const QString &title, QHBoxLayout **actions) {
    PageBarOptions options;
    // Esc anywhere on the page backs out as the arrow does.
    options.escapeGoesBack = true;
    auto *bar = new PageBar(page, title, options);
    QFont font = bar->titleLabel()->font();
    font.setPixelSize(20);
    font.setBold(true);
    bar->titleLabel()->setFont(font);
    if (actions)
        *actions = bar->row();
    return bar;
}

namespace {

// A plus in the text colour of the theme shown when it is painted: drawn once in the colour of the
// theme it was made under, it stayed black on the dark page after a switch.
class PlusEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The plus is drawn on a 24 by 24 grid scaled by the width alone: a 48 px wide rect gives
        // unit 2, a pen of 5 px and a vertical stroke from (24, 8) to (24, 40).
        const double unit = rect.width() / 24.0;
        painter->setPen(
            QPen(ThemeDatas::current().secondaryHeaderColor, 2.5 * unit, Qt::SolidLine, Qt::RoundCap));
        const QPointF at = rect.topLeft();
        painter->drawLine(at + QPointF(12, 4) * unit, at + QPointF(12, 20) * unit);
        painter->drawLine(at + QPointF(4, 12) * unit, at + QPointF(20, 12) * unit);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap out(size);
        // A new pixmap holds undefined pixels, so it is cleared before the strokes go on.
        out.fill(Qt::transparent);
        QPainter painter(&out);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return out;
    }
    QIconEngine *clone() const override { return new PlusEngine; }
};

} // namespace

QToolButton *addButton(QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("add"));
    // QIcon takes ownership of the engine.
    button->setIcon(QIcon(new PlusEngine));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    theme_roles::setRole(button, "pageBarTool");
    button->setToolTip(QStringLiteral("Add"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

std::optional<QString> atLeastThree(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("The field cannot be empty.");
    // size() counts UTF-16 units: "ab" is refused, three spaces pass.
    if (text.size() < 3)
        return QStringLiteral("Input must be at least 3 characters long");
    return std::nullopt;
}

void useInterfaceFont(QWidget *page) {
    const QFont face = theme_roles::font(14);
    QFont font = page->font();
    // font(14) serves only for its family; the page's own size and weight are left alone.
    font.setFamily(face.family());
    if (!face.families().isEmpty())
        font.setFamilies(face.families());
    page->setFont(font);
}

QLabel *errorLine(QWidget *parent) {
    auto *line = widgets::plainLabel(QString(), parent);
    line->setObjectName(QStringLiteral("error"));
    line->setWordWrap(true);
    theme_roles::setRole(line, "errorText");
    // Its room is kept while it is hidden: the buttons below must not move when it clears.
    widgets::reserveLine(line);
    line->hide();
    return line;
}

void showError(QLabel *line, const std::optional<QString> &text) {
    widgets::setPlainText(line, text.value_or(QString()));
    // The presence of a text decides, not its length: an empty but present string would show a
    // blank line.
    line->setVisible(text.has_value());
}

QVBoxLayout *pageColumn(QWidget *page, const QString &name, const QString &title, QHBoxLayout **actions) {
    page->setObjectName(name);
    useInterfaceFont(page);
    page->setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    // Constructing the layout on the page installs it, so the page must not have a layout yet.
    auto *root = new QVBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(pageBar(page, title, actions));
    return root;
}

ListBody listBody(QWidget *page, const QString &emptyText, const QString &listName) {
    ListBody parts;
    parts.body = new QWidget(page);
    parts.stack = new QStackedLayout(parts.body);
    auto *loader = new LoaderWidget(1.0, parts.body);
    loader->setObjectName(QStringLiteral("loader"));
    // The order of the three addWidget() calls fixes the positions 0, 1 and 2 that showLoader(),
    // showEmpty() and showList() rely on. The first one added becomes current, so a new body opens
    // on the loader.
    parts.stack->addWidget(loader);
    parts.empty = widgets::plainLabel(emptyText, parts.body);
    parts.empty->setObjectName(QStringLiteral("empty"));
    parts.empty->setAlignment(Qt::AlignCenter);
    parts.stack->addWidget(parts.empty);
    parts.list = new CardListView(parts.body);
    parts.list->setObjectName(listName);
    parts.list->setSpacing(12);
    parts.stack->addWidget(parts.list);
    return parts;
}

void ListBody::showLoader() const {
    stack->setCurrentIndex(0);
}

void ListBody::showEmpty() const {
    stack->setCurrentIndex(1);
}

void ListBody::showList() const {
    stack->setCurrentIndex(2);
}

} // namespace support_widgets
