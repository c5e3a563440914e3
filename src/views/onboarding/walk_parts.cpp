/*
 * Makes the labels, cards, fields, buttons and scroll areas that the steps are put together from.
 * Each function returns a new widget that belongs to the parent or page passed in, and widgets or
 * filters handed over are normally reparented into the result. Callers keep the plain pointers
 * only to place or connect them.
 */
#include "views/onboarding/walk_parts.h"

#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/onboarding/color_box.h"
#include "views/onboarding/walk_glyphs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QValidator>

namespace walk_parts {

QLabel *text(const QString &content, int pixels, int weight, const char *role, QWidget *parent, bool wrap) {
    auto *label = widgets::plainLabel(content, parent);
    label->setFont(theme_roles::font(pixels, weight));
    theme_roles::setRole(label, role);
    label->setWordWrap(wrap);
    return label;
}

QWidget *questionCard(const QString &question, QWidget *controls, QWidget *parent) {
    auto *card = new ColorBox(theme_roles::color(theme_roles::Color::PrimaryTint), 12, parent);
    card->setObjectName(QStringLiteral("questionCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto *badge = new ColorBox(theme_roles::color(theme_roles::Color::Primary), 18, card);
    badge->setFixedSize(36, 36);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(walk_glyphs::label(walk_glyphs::Glyph::Person, Qt::white, 20, badge), 0,
                           Qt::AlignCenter);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    auto *title = text(question, 14, QFont::Medium, "text", card, true);
    title->setObjectName(QStringLiteral("question"));
    column->addWidget(title);
    // Controls may be null for a card with a question only; otherwise the card takes them over and
    // deletes them with itself.
    if (controls) {
        controls->setParent(card);
        column->addWidget(controls);
    }
    // The stretch gives the column all the width the fixed 36 px badge leaves, so long questions
    // wrap there.
    row->addLayout(column, 1);
    return card;
}

// The rule yields a message for the text, while the filter stops characters as they are typed.
DecoratedTextField *field(const QString &label, const QString &hint,
                          std::function<std::optional<QString>(const QString &)> rule, QValidator *filter,
                          QWidget *parent) {
    DecoratedTextField::Options options;
    options.label = label;
    options.hint = hint;
    options.validator = std::move(rule);
    auto *out = new DecoratedTextField(std::move(options), parent);
    if (filter && out->lineEdit()) {
        // A line edit does not own its validator, so the field becomes its parent. Each field
        // therefore needs a filter of its own: one shared by two would die with the last field it
        // was given to.
        filter->setParent(out);
        out->lineEdit()->setValidator(filter);
    }
    return out;
}

WalkButton *goBackButton(QWidget *parent) {
    WalkButton::Look look;
    look.fill = Qt::white;
    look.text = Qt::black;
    look.outline = QColor(0xFFBDBDBD);
    auto *button = new WalkButton(QStringLiteral("Go Back"), look, parent);
    button->setObjectName(QStringLiteral("goBack"));
    return button;
}

// The look's defaults supply white bold text and no outline.
WalkButton *filledButton(const QString &label, const QColor &fill, QWidget *parent) {
    WalkButton::Look look;
    look.fill = fill;
    return new WalkButton(label, look, parent);
}

QWidget *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    theme_roles::setRole(line, "divider");
    return line;
}

// The fill counts only when no background widget is given. A background passed in must not have a
// layout yet, as it gets one here, and the scroll area becomes its owner.
QWidget *scrolling(QWidget *content, QWidget *page, bool centred, std::optional<QColor> fill,
                   QWidget *background) {
    auto *area = new QScrollArea(page);
    area->setObjectName(QStringLiteral("walkScroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Content wider than the page is cut off, not scrolled, so it must be able to shrink or wrap.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    theme_roles::setRole(area, "clearScroll");
    // The viewport would show the palette's window colour through a plain holder.
    QWidget *holder = background
                          ? background
                          : new ColorBox(fill.value_or(theme_roles::color(theme_roles::Color::Scaffold)), 0);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(20, 30, 20, 30);
    if (centred) {
        // On a page 600 px high the margins leave 540; content 300 high gets 120 above and below.
        // Taller content squeezes the stretches to nothing and scrolls.
        layout->addStretch(1);
        layout->addWidget(content);
        layout->addStretch(1);
    } else {
        layout->addWidget(content);
    }
    // QScrollArea expects the widget's layout to be in place before this call.
    area->setWidget(holder);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

} // namespace walk_parts
