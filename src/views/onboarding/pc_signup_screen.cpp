/*
 * Lays the page out as a 60 to 40 row, with a scrolling marketing column on the left and the
 * sign-up card centred on the right. The constructor calls marketingColumn() and then
 * signUpCard(), and these two fill the member pointers and lists that the accessors hand out, so
 * the accessors are meaningful once construction is done. The controls are plain Qt children of
 * the page and live as long as it does. Control leaves the page through two callbacks: the create
 * button pushes the subscription route and the sign-in link pops this page. Neither callback looks
 * at the fields.
 */
#include "views/onboarding/pc_signup_screen.h"

#include "services/server/origins.h"
#include "views/common/app_designs.h"
#include "views/common/country_drop_down_widget.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/onboarding/color_box.h"
#include "views/onboarding/flow_layout.h"
#include "views/onboarding/gradient_chip.h"
#include "views/onboarding/sign_up_pc_field.h"
#include "views/onboarding/walk_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A heading painted with the app gradient from its left to its right edge.
class GradientHeading : public QLabel {
public:
    // Plain text format matters because paintEvent() draws text() as it stands; markup in the
    // string would be painted as literal characters.
    GradientHeading(const QString &text, QWidget *parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(theme_roles::font(26, QFont::Bold));
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    // Replaces QLabel's own painting completely, so label features such as word wrap, pixmaps or
    // rich text have no effect here unless they are drawn by hand.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(font());
        // The gradient spans the text, not the label: a 300 px heading in a 700 px label runs
        // through all its colours by 300 px. The box starts at 0 because the label keeps its
        // default left alignment; centred text would need a shifted box.
        const QRectF box(0, 0, metrics.horizontalAdvance(text()), height());
        // Text is filled with the pen's brush, so the gradient has to go into the pen; setting the
        // painter's brush would leave the letters in a single colour.
        painter.setPen(QPen(QBrush(widgets::appGradient(box)), 1));
        painter.setFont(font());
        painter.drawText(rect(), int(alignment()), text());
    }
};

// Makes a drop-down with its first entry already chosen. The caller gets the box only to place it
// in a layout, and the page keeps no pointer to it.
QComboBox *cardChoice(const QStringList &items, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(0);
    box->setFont(theme_roles::font(14));
    box->setMinimumHeight(40);
    AppDesigns::inputDec(parent).applyTo(box);
    return box;
}

// The card's dial codes, "+1" and "+91", as the shared country table gives them.
QList<country_list::Country> cardDialCodes() {
    // Each code is looked up separately, so the rows follow the order of the literal list below,
    // not that of the table, and a dial code shared by several countries gives one row.
    const QList<country_list::Country> &all = country_list::countrys();
    QList<country_list::Country> rows;
    for (const QStringView code : {u"+1", u"+91"}) {
        const qsizetype at = country_list::indexOfDialCode(all, code);
        // A negative index means the table has no such code. That code is skipped, so the result
        // can hold fewer than two rows and callers must not index it blindly.
        if (at >= 0)
            rows.append(all.at(at));
    }
    return rows;
}

} // namespace

// The list is built on the first call and kept for the rest of the program, so the returned
// reference stays valid. Its order is the order of the chips on the page.
const QStringList &PcSignupScreen::benefits() {
    static const QStringList list = {
        QStringLiteral("Better patient connection"),
        QStringLiteral("Dedicated, tireless scribe"),
        QStringLiteral("Accurate, error-free notes"),
        QStringLiteral("Timely documentation, no backlog"),
        QStringLiteral("Streamlined workflow, more focus"),
        QStringLiteral("Improved practice efficiency"),
        QStringLiteral("Efficient day-end wrap-up"),
        QStringLiteral("24/7 assistant support"),
        QStringLiteral("Organized, efficient record-keeping"),
        QStringLiteral("Enhanced documentation accuracy"),
        QStringLiteral("Time-saving, satisfying work"),
        QStringLiteral("Charts done during visits"),
        QStringLiteral("Higher patient satisfaction"),
        QStringLiteral("Enhanced productivity, compliance"),
        QStringLiteral("Higher patient load, quality maintained"),
        QStringLiteral("Focused, patient-centered care"),
        QStringLiteral("Modernized, efficient practice"),
        QStringLiteral("Personalized patient experience"),
        QStringLiteral("Full attention on patients"),
        QStringLiteral("Reduced burnout, better care"),
    };
    return list;
}

PcSignupScreen::PcSignupScreen(QWidget *parent) : WalkPage(std::nullopt, parent) {
    setObjectName(QStringLiteral("pcSignupScreen"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget *left = marketingColumn();
    row->addWidget(left, 60);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(20, 20, 30, 20);
    // This stretch and the equal one after the card share the spare height and so keep the card
    // vertically centred.
    rightLayout->addStretch(1);
    // Centred in a row of its own: a column asks a fixed-width card for its height at the
    // column's width, where the terms line needs one line less than in the card, and the card
    // came out too short for its fields.
    auto *cardRow = new QHBoxLayout;
    cardRow->addStretch(1);
    cardRow->addWidget(signUpCard());
    cardRow->addStretch(1);
    rightLayout->addLayout(cardRow);
    rightLayout->addStretch(1);
    row->addWidget(right, 40);
}

QWidget *PcSignupScreen::marketingColumn() {
    // Created without a parent because it is handed to scrolling() at the end, which puts it into
    // the scroll area.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("marketing"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(40, 30, 30, 30);
    column->setSpacing(12);

    auto *logo = new QLabel(content);
    const QPixmap picture(QStringLiteral(":/assets/logo/logo.png"));
    const int logoHeight = sizes::px(sizes::heightPercent(13), 40);
    // A picture that fails to load is null; the label then stays empty in the column and nothing
    // is scaled.
    if (!picture.isNull())
        logo->setPixmap(picture.scaledToHeight(logoHeight, Qt::SmoothTransformation));
    column->addWidget(logo, 0, Qt::AlignLeft);

    column->addWidget(new GradientHeading(QStringLiteral("Free Up Your Time for What Matters"), content));
    column->addWidget(new GradientHeading(QStringLiteral("Sign Up Now and"), content));

    auto *paragraph = new QLabel(content);
    paragraph->setObjectName(QStringLiteral("promise"));
    // Rich text is needed for the dash entity and the bold span; as plain text both would show as
    // markup.
    paragraph->setTextFormat(Qt::RichText);
    paragraph->setWordWrap(true);
    paragraph->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paragraph->setFont(theme_roles::font(14));
    theme_roles::setRole(paragraph, "text");
    paragraph->setText(QStringLiteral(
        "Discover how over 500+ clinicians are saving 3 hours every day with Kelvora Ai's instant, "
        "HIPAA-compliant clinical notes &ndash; <span style=\"font-weight:600\">revolutionizing the way you "
        "document patient care.</span>"));
    column->addWidget(paragraph);

    auto *love = walk_parts::text(QStringLiteral("See why our customers love us:"), 16, QFont::Bold,
                                  "accentText", content);
    column->addWidget(love);

    auto *chips = new QWidget(content);
    chips->setObjectName(QStringLiteral("chips"));
    auto *flow = new FlowLayout(12, 12, false, chips);
    // Chips are appended in list order, so the chip at index i of mChips shows the benefit at
    // index i of benefits().
    for (const QString &benefit : benefits()) {
        auto *chip = new GradientChip(benefit, chips);
        flow->addWidget(chip);
        mChips.append(chip);
    }
    column->addWidget(chips);
    // Takes up the height left over in a tall window, so the content stays at the top and is not
    // spread out.
    column->addStretch(1);

    // The cast below is unchecked: it relies on scrolling() returning a QScrollArea behind its
    // QWidget pointer. Change the two together.
    QWidget *area = walk_parts::scrolling(content, this, false);
    // The column scrolls without showing a bar.
    static_cast<QScrollArea *>(area)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

QWidget *PcSignupScreen::signUpCard() {
    auto *card = new ColorBox(theme_roles::color(theme_roles::Color::Card), 16, this);
    card->setObjectName(QStringLiteral("signUpCard"));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 60));
    // The card takes ownership of the effect here, and a widget holds one graphics effect at a
    // time, so setting another would delete this shadow.
    card->setGraphicsEffect(shadow);
    // Bounds the width at both ends: a px() result of 320 becomes 380, 448 stays as it is, and 614
    // becomes 520.
    card->setFixedWidth(std::clamp(sizes::px(sizes::widthPercent(32)), 380, 520));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(14);

    auto *title =
        walk_parts::text(QStringLiteral("Create your Kelvora accounts"), 20, QFont::Bold, "text", card);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(walk_parts::divider(card));

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    // The stretch factors give the title box three parts of the row and the name field five.
    nameRow->addWidget(
        cardChoice({QStringLiteral("Dr."), QStringLiteral("Mr."), QStringLiteral("Ms.")}, card), 3);
    auto *name = new SignUpPcField(QStringLiteral("Name"), false, Qt::ImhNone, card);
    nameRow->addWidget(name, 5);
    column->addLayout(nameRow);

    column->addWidget(cardChoice({QStringLiteral("Specialty")}, card));

    auto *phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(10);
    // Shows what the provider picks; nothing else takes note of it.
    auto *dialCode = new CountryDropDownWidget({}, cardDialCodes(), QStringLiteral("+1"), std::nullopt,
                                               origins::flag(), card);
    dialCode->setObjectName(QStringLiteral("dialCode"));
    // Same minimum height and decoration as cardChoice() gives its boxes, so this one matches the
    // other drop-downs on the card.
    dialCode->comboBox()->setMinimumHeight(40);
    AppDesigns::inputDec(card).applyTo(dialCode->comboBox());
    phoneRow->addWidget(dialCode, 4);
    auto *phone =
        new SignUpPcField(QStringLiteral("Phone number"), false, Qt::ImhDialableCharactersOnly, card);
    phoneRow->addWidget(phone, 7);
    column->addLayout(phoneRow);

    auto *email = new SignUpPcField(QStringLiteral("Email"), false, Qt::ImhEmailCharactersOnly, card);
    column->addWidget(email);
    auto *password = new SignUpPcField(QStringLiteral("Password"), true, Qt::ImhNone, card);
    column->addWidget(password);
    // The order is part of what fields() offers: name, phone, email, password. The drop-downs are
    // not in the list.
    mFields = {name, phone, email, password};

    auto *termsRow = new QHBoxLayout;
    termsRow->setSpacing(6);
    mTerms = new QCheckBox(card);
    mTerms->setObjectName(QStringLiteral("terms"));
    // The box only shows where the agreement will be asked for; it takes no answer yet.
    connect(mTerms, &QCheckBox::toggled, mTerms, [box = mTerms](bool on) {
        // Unticking emits toggled again, this time with false, and this test ends the recursion
        // there. A click therefore goes true, then false, and the box reads unchecked once the
        // handler returns.
        if (on)
            box->setChecked(false);
    });
    termsRow->addWidget(mTerms, 0, Qt::AlignTop);
    auto *terms = new QLabel(card);
    terms->setTextFormat(Qt::RichText);
    terms->setWordWrap(true);
    terms->setTextInteractionFlags(Qt::TextSelectableByMouse);
    terms->setFont(theme_roles::font(13));
    theme_roles::setRole(terms, "text");
    // The link colour is written into the markup as a CSS value when the card is built, since a
    // span inside rich text needs its colour in the string.
    terms->setText(
        QStringLiteral("I agree to the terms of Kelvora <span style=\"color:%1\">Privacy Policy, BAA and "
                       "Terms of Use.</span>")
            .arg(theme_roles::css(theme_roles::Color::Primary, ThemeDatas::of(this))));
    termsRow->addWidget(terms, 1);
    column->addLayout(termsRow);

    // The callback can capture the page because the button is a child of the card and the card
    // ends up inside the page, so the button does not outlive it.
    mCreate = new GradientButton(
        QStringLiteral("Create Account"),
        [this] { ContextExtension::navigationPush(this, QStringLiteral("/pc_subscription_screen")); },
        QMargins(0, 12, 0, 12), card);
    mCreate->setObjectName(QStringLiteral("createAccount"));
    mCreate->setFixedHeight(48);
    column->addWidget(mCreate);

    mSignIn = new QLabel(card);
    mSignIn->setObjectName(QStringLiteral("signIn"));
    mSignIn->setTextFormat(Qt::RichText);
    mSignIn->setFont(theme_roles::font(14));
    theme_roles::setRole(mSignIn, "text");
    // The href only makes the words a link, so that linkActivated fires; its value is not read by
    // the handler. External link opening is off by default in QLabel, so no browser is involved.
    mSignIn->setText(QStringLiteral("Already have an account? <a href=\"signin\" style=\"color:%1; "
                                    "text-decoration:none\">Sign in</a>")
                         .arg(theme_roles::css(theme_roles::Color::Primary, ThemeDatas::of(this))));
    mSignIn->setCursor(Qt::PointingHandCursor);
    connect(mSignIn, &QLabel::linkActivated, this, [this] { ContextExtension::navigatorPop(this); });
    column->addWidget(mSignIn, 0, Qt::AlignHCenter);
    return card;
}
