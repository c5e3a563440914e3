/*
 * Builds a payment form beside a fixed order summary, both inside one scrolling row. While
 * formCard() runs, its two local helpers create the controls and register text fields in mFields
 * and drop-downs in mChoices. Lookup by label, validation and clearing all walk these two lists,
 * so a control made without the helpers is neither checked nor emptied. A pick in a drop-down is
 * also written to the matching mSelected member. clearCardDetails() runs when the page is hidden
 * while off the navigation stack, and once more from the destructor.
 */
#include "views/onboarding/pc_subscription_form_filling_screen.h"

#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/onboarding/character_filter.h"
#include "views/onboarding/color_box.h"
#include "views/onboarding/walk_button.h"
#include "views/onboarding/walk_choice.h"
#include "views/onboarding/walk_glyphs.h"
#include "views/onboarding/walk_parts.h"
#include "views/onboarding/walk_rules.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Gives "1" to "12" without leading zeros; the picked text reaches selectedMonth() in that form.
QStringList monthChoices() {
    QStringList out;
    for (int i = 0; i < 12; ++i)
        out << QString::number(i + 1);
    return out;
}

QWidget *brand(const QString &name, const QColor &color, QWidget *parent) {
    auto *chip = new ColorBox(color, 4, parent);
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(walk_parts::text(name, 10, QFont::Bold, "lightText", chip));
    return chip;
}

// Puts a label on the left and a right-aligned value on the same line; `large` switches both to
// the bigger bold style used for the total. Each value label has the object name "value", so a
// search by name has to start from its row to find the right one.
QWidget *summaryRow(const QString &label, const QString &value, bool large, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *left = walk_parts::text(label, large ? 16 : 13, large ? QFont::Bold : QFont::Light,
                                  large ? "text" : "mutedText", row);
    auto *right =
        walk_parts::text(value, large ? 16 : 13, large ? QFont::Bold : QFont::Normal, "text", row, true);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->setObjectName(QStringLiteral("value"));
    line->addWidget(left);
    // The stretch gives the value label all the spare width, which together with its right
    // alignment puts the amounts flush with the card's edge.
    line->addWidget(right, 1);
    return row;
}

} // namespace

// Gives the current year and the 14 after it: during 2030 the entries run from "2030" to "2044".
// The page copies the list into a const member when it is built, so an open page keeps its entries
// across New Year.
QStringList PcSubscriptionFormFillingScreen::yearChoices() {
    QStringList out;
    for (int i = 0; i < 15; ++i)
        out << QString::number(QDate::currentDate().year() + i);
    return out;
}

// The three lists are set in the initialiser list because formCard(), called from the body,
// already reads them to fill the drop-downs.
PcSubscriptionFormFillingScreen::PcSubscriptionFormFillingScreen(QWidget *parent)
    : WalkPage(std::nullopt, parent), months(monthChoices()), years(yearChoices()),
      states({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
              QStringLiteral("E")}) {
    setObjectName(QStringLiteral("pcSubscriptionFormFillingScreen"));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(38);
    // The stretches on both sides centre the pair of cards, and top alignment lets each card keep
    // its own height instead of being pulled to the taller one's.
    row->addStretch(1);
    row->addWidget(formCard(), 0, Qt::AlignTop);
    row->addWidget(orderSummary(), 0, Qt::AlignTop);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(walk_parts::scrolling(content, this, true));
}

PcSubscriptionFormFillingScreen::~PcSubscriptionFormFillingScreen() {
    // Covers a page destroyed while still on the stack, for which hideEvent() keeps the entries.
    // The child widgets are deleted later, by the QWidget base destructor, so the pointers in
    // mFields and mChoices are still valid here. Clearing a second time after a hide does no harm.
    clearCardDetails();
}

QWidget *PcSubscriptionFormFillingScreen::formCard() {
    // Has no parent yet; the row layout in the constructor adopts the card when it is added.
    auto *card = new ColorBox(theme_roles::color(theme_roles::Color::Card), 16);
    card->setObjectName(QStringLiteral("paymentCard"));
    card->setShadow(6);
    card->setFixedWidth(sizes::px(sizes::widthPercent(40), 420));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(30, 24, 30, 24);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *badge = new ColorBox(theme_roles::color(theme_roles::Color::Primary), 22, card);
    badge->setFixedSize(44, 44);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(walk_glyphs::label(walk_glyphs::Glyph::Card, Qt::white, 24, badge), 0,
                           Qt::AlignCenter);
    header->addWidget(badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(walk_parts::text(QStringLiteral("Secure Payment"), 20, QFont::Bold, "text", card));
    auto *ssl = new QHBoxLayout;
    ssl->setSpacing(4);
    ssl->addWidget(walk_glyphs::label(walk_glyphs::Glyph::Shield, QColor(0xFF16A34A), 14, card));
    ssl->addWidget(
        walk_parts::text(QStringLiteral("256-bit SSL encrypted"), 12, QFont::Normal, "mutedText", card));
    ssl->addStretch(1);
    titles->addLayout(ssl);
    header->addLayout(titles, 1);
    column->addLayout(header);

    column->addWidget(walk_parts::text(QStringLiteral("Payment Method"), 16, QFont::Bold, "text", card));
    // A disabled line edit used as a display: it shows its placeholder and accepts no input. It is
    // not added to mFields, so validation and clearing pass it by.
    auto *method = new QLineEdit(card);
    method->setObjectName(QStringLiteral("paymentMethod"));
    method->setEnabled(false);
    method->setFocusPolicy(Qt::NoFocus);
    method->setPlaceholderText(QStringLiteral("Credit or Debit Card"));
    method->setMinimumHeight(42);
    method->addAction(walk_glyphs::icon(walk_glyphs::Glyph::Card, QColor(0xFF6B7280), 18, card),
                      QLineEdit::LeadingPosition);
    // The layout sits on the line edit itself, so the brand chips lie on top of it. The stretch
    // before them pushes them to the right end, 10 px from the edge.
    auto *brands = new QHBoxLayout(method);
    brands->setContentsMargins(0, 0, 10, 0);
    brands->setSpacing(4);
    brands->addStretch(1);
    brands->addWidget(brand(QStringLiteral("VISA"), QColor(0xFF1D4ED8), method));
    brands->addWidget(brand(QStringLiteral("MC"), QColor(0xFFDC2626), method));
    brands->addWidget(brand(QStringLiteral("AMEX"), QColor(0xFF4338CA), method));
    column->addWidget(method);

    column->addWidget(walk_parts::text(QStringLiteral("Card Information"), 16, QFont::Bold, "text", card));
    // The label does three jobs: caption, object name and the key that field() searches for. It
    // must be unique among the text fields, since the lookup stops at the first match. The order
    // of calls is the order in which validateAll() goes through the fields.
    auto add = [this, card](const QString &label, const QString &hint,
                            std::function<std::optional<QString>(const QString &)> rule, QValidator *filter) {
        DecoratedTextField *made = walk_parts::field(label, hint, std::move(rule), filter, card);
        made->setObjectName(label);
        mFields.append(made);
        return made;
    };
    // `target` is stored in the callback and written on later picks, long after formCard() has
    // returned. It must point to a member of the page, never to a local variable.
    auto addChoice = [this, card](const QString &label, const QStringList &entries, const QString &missing,
                                  std::optional<QString> *target) {
        WalkChoice::Options options;
        options.label = label;
        options.hint = label;
        options.entries = entries;
        options.missing = missing;
        options.onPicked = [this, target](const QString &value) {
            *target = value;
            update();
        };
        // The options are moved into the widget, so everything in them, the callback included,
        // must be set before this line.
        auto *made = new WalkChoice(std::move(options), card);
        made->setObjectName(label);
        mChoices.append(made);
        return made;
    };

    DecoratedTextField *number = add(QStringLiteral("Card Number"), QStringLiteral("1234 5678 9012 3456"),
                                     walk_rules::cardNumber, CharacterFilter::digits(16, nullptr));
    // These are requests to an on-screen keyboard or input method: show digits, do not remember
    // the text, do not predict it. They restrict nothing by themselves; limiting what can be typed
    // is the job of the filter passed above.
    if (number->lineEdit())
        number->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData |
                                                Qt::ImhNoPredictiveText);
    column->addWidget(number);

    auto *expiry = new QHBoxLayout;
    expiry->setSpacing(10);
    // Top alignment keeps the three controls of this row level with each other even when their
    // heights differ.
    expiry->addWidget(addChoice(QStringLiteral("Month"), months, walk_rules::monthMissing, &mSelectedMonth),
                      1, Qt::AlignTop);
    expiry->addWidget(addChoice(QStringLiteral("Year"), years, walk_rules::yearMissing, &mSelectedYear), 1,
                      Qt::AlignTop);
    DecoratedTextField *cvv = add(QStringLiteral("CVV"), QString(), walk_rules::cvv, nullptr);
    if (cvv->lineEdit())
        cvv->lineEdit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    expiry->addWidget(cvv, 1, Qt::AlignTop);
    column->addLayout(expiry);

    // personName() takes the field's own message besides the text, while a rule receives the text
    // alone, so a small lambda supplies the message.
    column->addWidget(add(
        QStringLiteral("Cardholder name"), QString(),
        [](const QString &t) { return walk_rules::personName(t, QStringLiteral("Enter Card Holder name")); },
        nullptr));
    column->addWidget(walk_parts::divider(card));
    column->addWidget(walk_parts::text(QStringLiteral("Billing Information"), 16, QFont::Bold, "text", card));

    auto *names = new QHBoxLayout;
    names->setSpacing(10);
    DecoratedTextField *first = add(
        QStringLiteral("First name"), QString(),
        [](const QString &t) { return walk_rules::personName(t, QStringLiteral("Enter First name")); },
        nullptr);
    // The first name has a fixed width and the last name gets the rest of the row through its
    // stretch: if px() gives 300, the first field is 260 wide.
    first->setFixedWidth(sizes::px(sizes::widthPercent(20)) - 40);
    names->addWidget(first, 0, Qt::AlignTop);
    names->addWidget(
        add(
            QStringLiteral("Last name"), QString(),
            [](const QString &t) { return walk_rules::personName(t, QStringLiteral("Enter Last name")); },
            nullptr),
        1, Qt::AlignTop);
    column->addLayout(names);
    column->addWidget(add(
        QStringLiteral("Email"), QString(),
        [](const QString &t) {
            return walk_rules::email(t, QStringLiteral("Enter email"), QStringLiteral("Enter valid email"));
        },
        nullptr));
    column->addWidget(add(QStringLiteral("Address"), QString(), walk_rules::address, nullptr));

    auto *place = new QHBoxLayout;
    place->setSpacing(10);
    DecoratedTextField *cityField = add(QStringLiteral("City"), QString(), walk_rules::city,
                                        new CharacterFilter(QRegularExpression(), 10, nullptr));
    // Never narrower than 110 px: a px() result of 90 is raised to 110, and 160 is kept.
    cityField->setFixedWidth(std::max(110, sizes::px(sizes::widthPercent(10))));
    place->addWidget(cityField, 0, Qt::AlignTop);
    WalkChoice *stateChoice =
        addChoice(QStringLiteral("State"), states, walk_rules::stateMissing, &mSelectedState);
    stateChoice->setFixedWidth(sizes::px(sizes::widthPercent(15)) - 40);
    place->addWidget(stateChoice, 0, Qt::AlignTop);
    // The pattern describes one permitted character, a digit or white space. The Unicode option
    // widens \s to white space beyond ASCII, while the range 0-9 still means the ten ASCII digits.
    place->addWidget(
        add(QStringLiteral("ZIP"), QString(), walk_rules::zip,
            new CharacterFilter(QRegularExpression(QStringLiteral("[0-9\\s]"),
                                                   QRegularExpression::UseUnicodePropertiesOption),
                                6, nullptr)),
        1, Qt::AlignTop);
    column->addLayout(place);

    column->addSpacing(sizes::px(sizes::heightPercent(5)));
    column->addWidget(walk_parts::divider(card));
    auto *buttons = new QHBoxLayout;
    WalkButton *back = walk_parts::goBackButton(card);
    connect(back, &QPushButton::clicked, this, [this] { ContextExtension::navigatorPop(this); });
    buttons->addWidget(back);
    buttons->addStretch(1);
    mComplete = walk_parts::filledButton(QStringLiteral("Complete payment"), walk_parts::green, card);
    mComplete->setObjectName(QStringLiteral("completePayment"));
    mComplete->setIcon(walk_glyphs::icon(walk_glyphs::Glyph::Briefcase, Qt::white, 18, card));
    connect(mComplete, &QPushButton::clicked, this, [this] {
        // Called for its effect on the controls, which show their messages; the returned value
        // does not decide whether the next step opens.
        validateAll();
        // Nothing from the form goes with it: the next step asks for what it needs itself.
        ContextExtension::navigationPush(this, QStringLiteral("pc_scribe_details_getting_screen"));
    });
    buttons->addWidget(mComplete);
    column->addLayout(buttons);
    return card;
}

QWidget *PcSubscriptionFormFillingScreen::orderSummary() {
    auto *card = new ColorBox(theme_roles::color(theme_roles::Color::Card), 16);
    mSummary = card;
    card->setObjectName(QStringLiteral("orderSummary"));
    card->setShadow(6);
    // The share steps up for small windows, and the 230 px floor applies after it. In a 1600 px
    // window, 15 percent is 240 and is used; at exactly 800 the 25 percent branch applies, giving
    // 200, which is raised to 230.
    const double percent = sizes::windowSize().width() > 800 ? 15 : 25;
    card->setFixedWidth(std::max(230, sizes::px(sizes::widthPercent(percent))));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(walk_parts::text(QStringLiteral("Order Summary"), 18, QFont::Bold, "text", card));
    column->addSpacing(30);
    column->addWidget(summaryRow(QStringLiteral("Plan"), QStringLiteral("$800"), false, card));
    column->addWidget(walk_parts::text(QStringLiteral("Pellix - Pro"), 13, QFont::Normal, "text", card));
    column->addSpacing(10);
    column->addWidget(summaryRow(QStringLiteral("Billing Cycle"), QStringLiteral("Monthly"), false, card));
    column->addSpacing(20);
    column->addWidget(
        summaryRow(QStringLiteral("Selected Scribe"), QStringLiteral("Jordan Ellis"), false, card));
    column->addSpacing(25);
    column->addWidget(walk_parts::divider(card));
    column->addSpacing(25);
    column->addWidget(summaryRow(QStringLiteral("Total"), QStringLiteral("$800"), true, card));
    column->addSpacing(10);
    // The bullets lie outside ASCII, so the literals are decoded explicitly as UTF-8.
    for (const char *line : {"• Cancel anytime", "• 30-day money-back guarantee", "• 24/7 Customer support"})
        column->addWidget(walk_parts::text(QString::fromUtf8(line), 12, QFont::Normal, "mutedText", card));
    return card;
}

// Exact, case-sensitive search through the text fields. An unknown label gives nullptr, and so
// does the label of a drop-down such as "Month", because those are kept in the other list.
DecoratedTextField *PcSubscriptionFormFillingScreen::field(const QString &label) const {
    for (DecoratedTextField *f : mFields) {
        if (f->options.label == label)
            return f;
    }
    return nullptr;
}

WalkChoice *PcSubscriptionFormFillingScreen::choice(const QString &label) const {
    for (WalkChoice *c : mChoices) {
        if (c->options.label == label)
            return c;
    }
    return nullptr;
}

// Can return nullptr, either when no field has this label or when the field has no line edit, so
// callers must test the result.
QLineEdit *PcSubscriptionFormFillingScreen::cardNumberController() const {
    DecoratedTextField *f = field(QStringLiteral("Card Number"));
    return f ? f->lineEdit() : nullptr;
}

bool PcSubscriptionFormFillingScreen::validateAll() {
    bool valid = true;
    // validate() stands on the left of && on purpose. With the operands swapped, the first failure
    // would short-circuit the rest: if Card Number failed, CVV would not be checked and would show
    // no message.
    for (DecoratedTextField *f : mFields)
        valid = f->validate() && valid;
    for (WalkChoice *c : mChoices)
        valid = c->validate() && valid;
    return valid;
}

void PcSubscriptionFormFillingScreen::hideEvent(QHideEvent *event) {
    // The base class handles the event first; only then is the stack consulted to tell a covered
    // page from a closed one.
    WalkPage::hideEvent(event);
    // Hidden beneath the next step the entries stay for "Go Back"; closed, they go at once rather
    // than waiting for the page to be deleted.
    if (!onStack())
        clearCardDetails();
}

void PcSubscriptionFormFillingScreen::clearCardDetails() {
    for (DecoratedTextField *f : mFields) {
        if (QLineEdit *edit = f->lineEdit()) {
            // Not clear(): that goes through the undo history and would keep the text one undo away.
            edit->setText(QString());
        }
    }
    // Index -1 leaves a combo box with nothing selected, so the drop-downs return to their
    // unpicked state.
    for (WalkChoice *c : mChoices)
        c->box()->setCurrentIndex(-1);
    // The members are reset after the boxes, so a value that a pick callback might write while an
    // index changes cannot remain.
    mSelectedMonth.reset();
    mSelectedYear.reset();
    mSelectedState.reset();
}
