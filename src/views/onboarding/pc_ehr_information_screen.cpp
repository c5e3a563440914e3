/*
 * Builds a page that collects details of a clinic's EHR system and its IT contact, and shows a
 * panel of read-only scribe details. The constructor lays everything out on one card from top to
 * bottom, calling scribeDetails for the panel on the way. Editable fields are created through one
 * local helper that also records them in mFields, the list that field searches and validateAll
 * runs through. The EHR choice is kept apart from that list and is checked on its own. The
 * read-only boxes go into mSamples and take no part in validation.
 */
#include "views/onboarding/pc_ehr_information_screen.h"

#include "views/common/app_designs.h"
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

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString sampleScribe = QStringLiteral("Jordan Ellis");
// Used for both the scribe's address and the support address in the panel, so a change here shows
// in both places.
const QString sampleEmail = QStringLiteral("scribe.support@example.com");

// The label above a required field, with its red mark.
QWidget *requiredLabel(const QString &text, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    line->addWidget(walk_parts::text(text, 14, QFont::Medium, "text", row));
    line->addWidget(walk_parts::text(QStringLiteral("*"), 20, QFont::Bold, "errorText", row));
    // Takes up the spare width, so the mark stays next to its text instead of drifting across the
    // column.
    line->addStretch(1);
    return row;
}

QPushButton *flatButton(walk_glyphs::Glyph glyph, const QString &text, const QString &name, QWidget *parent) {
    WalkButton::Look look;
    look.fill = Qt::white;
    look.text = QColor(0xFF374151);
    look.radius = 8;
    look.bold = false;
    auto *button = new WalkButton(text, look, parent);
    button->setObjectName(name);
    // The icon has the same grey as the button's text; the two values have to be changed together.
    button->setIcon(walk_glyphs::icon(glyph, QColor(0xFF374151), 16, parent));
    return button;
}

} // namespace

PcEhrInformationScreen::PcEhrInformationScreen(QWidget *parent) : WalkPage(std::nullopt, parent) {
    setObjectName(QStringLiteral("pcEhrInformationScreen"));
    auto *card = new ColorBox(theme_roles::color(theme_roles::Color::Card), 16);
    mCard = card;
    card->setObjectName(QStringLiteral("ehrCard"));
    // Besides drawing the shadow, this sets the card's contents margins to 6. The layout's own
    // margins come on top, so the content starts 36 pixels from the widget's left edge and 30 from
    // the painted box.
    card->setShadow(6);
    // Worked out once while the page is built; nothing in this constructor adjusts it when the
    // window changes size.
    card->setFixedWidth(sizes::px(sizes::heightPercent(100)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(30, 20, 30, 20);
    column->setSpacing(10);
    column->addWidget(
        walk_parts::text(QStringLiteral("EHR System Information"), 24, QFont::Medium, "text", card));
    column->addWidget(walk_parts::text(
        QStringLiteral(
            "Help us connect with your Electronic Health Records system for seamless integration."),
        14, QFont::Normal, "mutedText", card, true));

    WalkChoice::Options ehr;
    ehr.hint = QStringLiteral("Select your EHR system");
    ehr.entries = {QStringLiteral("Epic"), QStringLiteral("Cerner"), QStringLiteral("Allscripts"),
                   QStringLiteral("Athenahealth")};
    // The rule is handed over as a function, and the choice runs it when validateAll asks for
    // validation.
    ehr.missing = walk_rules::ehrMissing;
    // The callback keeps the page's own copy of the picked system up to date, so it can be read
    // without asking the widget.
    ehr.onPicked = [this](const QString &value) { mSelectedEhr = value; };
    mEhr = new WalkChoice(std::move(ehr));
    mEhr->setObjectName(QStringLiteral("ehrSystem"));
    column->addWidget(walk_parts::questionCard(QStringLiteral("Which EHR system do you use?"), mEhr, card));

    // Creates an editable field and registers it. A field made without this helper would be
    // neither checked by validateAll nor found by field. It returns the widget so that the call
    // can stand directly inside addWidget, and the order of the calls is the order in which the
    // fields are validated.
    auto add = [this](const QString &label, const QString &hint,
                      std::function<std::optional<QString>(const QString &)> rule, QValidator *filter,
                      QWidget *parent) {
        // The field gets an empty label of its own, because the heading is drawn separately, by a
        // question card or by requiredLabel.
        DecoratedTextField *made = walk_parts::field(QString(), hint, std::move(rule), filter, parent);
        made->setObjectName(label);
        // This property is the key that field compares, so the label given here must be the exact
        // text a caller looks up. Rewording a label changes the key and the object name with it.
        made->setProperty("fieldName", label);
        mFields.append(made);
        return made;
    };

    // Groups the field and its explanation in one widget, since the question card takes a single
    // widget as its content.
    auto *link = new QWidget;
    auto *linkColumn = new QVBoxLayout(link);
    linkColumn->setContentsMargins(0, 0, 0, 0);
    linkColumn->setSpacing(6);
    linkColumn->addWidget(add(QStringLiteral("EHR access link"),
                              QStringLiteral("https://ehr.example-clinic.com"), walk_rules::accessLink,
                              nullptr, link));
    linkColumn->addWidget(walk_parts::text(
        QStringLiteral("This help us securely connect with your EHR system for seamless note integration"),
        12, QFont::Normal, "mutedText", link, true));
    column->addWidget(
        walk_parts::questionCard(QStringLiteral("Please provide the EHR access link"), link, card));
    column->addWidget(walk_parts::divider(card));

    column->addWidget(walk_parts::questionCard(
        QStringLiteral("Please share your IT contact information"),
        walk_parts::text(
            QStringLiteral("your scribe need EHR credentials to post the notes, please share the IT "
                           "contact information. we'll contact your IT person to create EHR access for "
                           "your scribe."),
            13, QFont::Normal, "text", nullptr, true),
        card));
    column->addSpacing(5);

    // Headings sit in the even rows and their fields in the odd rows right below, two pairs side
    // by side. A further pair would use rows 4 and 5.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->addWidget(requiredLabel(QStringLiteral("IT person's Full Name"), card), 0, 0);
    // The rule is wrapped in a lambda because a field's rule takes only the text, while personName
    // also wants its two messages. Aligning to the top keeps a field under its heading when the
    // neighbour in the same row is taller.
    grid->addWidget(add(
                        QStringLiteral("IT person's Full Name"), QStringLiteral("Enter Full name"),
                        [](const QString &t) {
                            return walk_rules::personName(t, QStringLiteral("IT contact name is required"),
                                                          QStringLiteral("Invalid Format"));
                        },
                        nullptr, card),
                    1, 0, Qt::AlignTop);
    grid->addWidget(requiredLabel(QStringLiteral("Email Address"), card), 0, 1);
    grid->addWidget(add(
                        QStringLiteral("Email Address"), QStringLiteral("it.contact@example.com"),
                        [](const QString &t) {
                            return walk_rules::email(t, QStringLiteral("Email address is required"),
                                                     QStringLiteral("Invalid format"));
                        },
                        nullptr, card),
                    1, 1, Qt::AlignTop);
    grid->addWidget(requiredLabel(QStringLiteral("Phone Number"), card), 2, 0);
    // The filter allows up to 11 digits. Passed through it, the number in the hint, "(555)
    // 123-4567", loses its brackets, space and dash and becomes 5551234567, which is 10 long and
    // fits.
    grid->addWidget(add(
                        QStringLiteral("Phone Number"), QStringLiteral("(555) 123-4567"),
                        [](const QString &t) {
                            return walk_rules::required(t, QStringLiteral("Phone number is required"));
                        },
                        CharacterFilter::digits(11, nullptr), card),
                    3, 0, Qt::AlignTop);
    grid->addWidget(requiredLabel(QStringLiteral("Extension"), card), 2, 1);
    // With a limit of 4, entering 12345 with the cursor at the end leaves 1234, as the filter
    // drops the excess just before the cursor.
    grid->addWidget(
        add(
            QStringLiteral("Extension"), QStringLiteral("123"),
            [](const QString &t) { return walk_rules::required(t, QStringLiteral("Extension is required")); },
            CharacterFilter::digits(4, nullptr), card),
        3, 1, Qt::AlignTop);
    // Equal stretch gives both columns the same share of any spare width, whatever their contents
    // ask for.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addSpacing(20);
    column->addWidget(walk_parts::divider(card));
    // The panel is created without a parent and gets the card as its parent here, because the
    // column is already installed on the card.
    column->addWidget(scribeDetails());
    column->addSpacing(40);
    column->addWidget(walk_parts::divider(card));
    column->addSpacing(30);

    auto *buttons = new QHBoxLayout;
    WalkButton *back = walk_parts::goBackButton(card);
    connect(back, &QPushButton::clicked, this, [this] { ContextExtension::navigatorPop(this); });
    buttons->addWidget(back);
    // Pushes the two buttons to opposite ends of the row.
    buttons->addStretch(1);
    auto *complete = walk_parts::filledButton(QStringLiteral("Complete Setup"),
                                              theme_roles::color(theme_roles::Color::Primary), card);
    complete->setObjectName(QStringLiteral("completeSetup"));
    connect(complete, &QPushButton::clicked, this, [this] {
        validateAll();
        ContextExtension::navigationPush(this, QStringLiteral("pc_sign_up_complete_screen"));
    });
    mComplete = complete;
    buttons->addWidget(complete);
    column->addLayout(buttons);
    column->addSpacing(20);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretches on both sides share the spare width equally, which keeps the fixed-width card
    // in the middle of a wider window.
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(walk_parts::scrolling(content, this, true));
}

// Builds the panel and returns it without a parent, so the caller has to put it into a layout or
// otherwise take ownership. It also sets mCopy and mShare and appends to mSamples, so a second
// call would replace the buttons and add the boxes again.
QWidget *PcEhrInformationScreen::scribeDetails() {
    auto *panel = new ColorBox(theme_roles::color(theme_roles::Color::PrimaryTint), 12);
    panel->setObjectName(QStringLiteral("scribeDetails"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->addWidget(walk_parts::text(QStringLiteral("Scribe Details"), 18, QFont::Medium, "text", panel));
    header->addStretch(1);
    // Shown for the IT contact's later use; they do nothing yet.
    mCopy = flatButton(walk_glyphs::Glyph::Copy, QStringLiteral("Copy"), QStringLiteral("copy"), panel);
    mShare = flatButton(walk_glyphs::Glyph::Mail, QStringLiteral("Share via Email"), QStringLiteral("share"),
                        panel);
    header->addWidget(mCopy);
    header->addSpacing(10);
    header->addWidget(mShare);
    column->addLayout(header);
    column->addSpacing(10);
    column->addWidget(
        walk_parts::text(QStringLiteral("Your IT person will need this details to create the EHR login"), 13,
                         QFont::Normal, "mutedText", panel, true));
    column->addSpacing(20);

    // Makes one captioned read-only box and records its edit in mSamples. The caption also serves
    // as the object name. The box is returned instead of being placed, so each caller can decide
    // its width or stretch.
    auto sample = [this, panel](const QString &label, const QString &value) {
        auto *box = new QWidget(panel);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(4);
        boxColumn->addWidget(walk_parts::text(label, 13, QFont::Medium, "text", box));
        auto *edit = new QLineEdit(value, box);
        edit->setObjectName(label);
        // Read-only instead of disabled, so the text can still be selected and copied by hand.
        edit->setReadOnly(true);
        edit->setMinimumHeight(38);
        edit->setFont(theme_roles::font(13));
        AppDesigns::inputDec(this).applyTo(edit);
        theme_roles::setRole(edit, "fieldText");
        // A line edit leaves the cursor at the end of its text, which would scroll a long value
        // out of view at the start; this shows its beginning.
        edit->setCursorPosition(0);
        boxColumn->addWidget(edit);
        mSamples.append(edit);
        return box;
    };
    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    QWidget *name = sample(QStringLiteral("Scribe Name"), sampleScribe);
    // Ten percent of the width but at least 130: a result of 100 gives 130, and a result of 192
    // stays 192. The two boxes beside it have a stretch of 1 each and split what is left.
    name->setFixedWidth(std::max(130, sizes::px(sizes::widthPercent(10))));
    first->addWidget(name);
    first->addWidget(sample(QStringLiteral("Scribe Email"), sampleEmail), 1);
    first->addWidget(sample(QStringLiteral("Date of Birth"), QStringLiteral("1990-04-12")), 1);
    column->addLayout(first);
    column->addSpacing(15);
    column->addWidget(walk_parts::divider(panel));
    column->addSpacing(15);
    column->addWidget(
        walk_parts::text(QStringLiteral("Scribe IT Support Contact"), 15, QFont::Medium, "text", panel));
    column->addSpacing(15);
    auto *second = new QHBoxLayout;
    second->setSpacing(10);
    second->addWidget(sample(QStringLiteral("IT support Email"), sampleEmail), 1);
    second->addWidget(sample(QStringLiteral("IT Support Phone"), QStringLiteral("5550100123")), 1);
    column->addLayout(second);
    column->addSpacing(20);

    auto *tip = new ColorBox(QColor(0xFFEFF6FF), 8, panel);
    tip->setObjectName(QStringLiteral("tip"));
    tip->setBorder(QColor(0xFF3B82F6), 1);
    auto *tipLayout = new QVBoxLayout(tip);
    tipLayout->setContentsMargins(12, 10, 12, 10);
    auto *tipText = new QLabel(tip);
    // The tip needs two colours and sizes within one label, which plain text cannot carry.
    tipText->setTextFormat(Qt::RichText);
    tipText->setWordWrap(true);
    tipText->setText(
        QStringLiteral("<span style=\"color:#1D4ED8; font-weight:bold; font-size:14px\">💡 Tip :</span>"
                       "<span style=\"color:#2563EB; font-size:12px\"> Use the Copy or Share buttons "
                       "above to easily send these details to your IT staff for EHR access "
                       "setup.</span>"));
    tipLayout->addWidget(tipText);
    column->addWidget(tip);
    return panel;
}

// Finds an editable field by the label it was created with, comparing the exact text. An unknown
// label gives null, and so does the caption of a read-only box such as "Scribe Name", because
// those are not in mFields. Callers have to check the result before using it.
DecoratedTextField *PcEhrInformationScreen::field(const QString &label) const {
    for (DecoratedTextField *f : mFields) {
        if (f->property("fieldName").toString() == label)
            return f;
    }
    return nullptr;
}

// Checks the EHR choice first and then the fields in the order they were created. The result is
// true only if all of them pass; once one has failed, later successes cannot turn it back.
bool PcEhrInformationScreen::validateAll() {
    bool valid = mEhr->validate();
    for (DecoratedTextField *f : mFields)
        valid = f->validate() && valid;
    return valid;
}
