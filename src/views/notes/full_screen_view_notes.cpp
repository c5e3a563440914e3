/*
 * Shows one note as a full-page, read-only view: the patient's details on top, then a card for
 * each section that has text. The constructor builds it all from its own copy of the note, walking
 * a table that pairs each title with a field, and nothing here updates the page afterwards.
 * Building a card also records its title and text label, and the lookup methods at the end read
 * that record.
 */
#include "views/notes/full_screen_view_notes.h"
#include "base/common/bidi_text.h"

#include "base/notes/rich_text.h"
#include "views/common/extensions.h"
#include "views/common/long_words.h"
#include "views/common/page_bar.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Word wrap is on, so a long text grows downwards instead of widening the page.
QLabel *line(const QString &text, QWidget *parent, int pixels, bool bold) {
    QLabel *label = widgets::plainLabel(text, parent);
    label->setFont(theme_roles::font(pixels, bold ? QFont::Bold : QFont::Normal));
    label->setWordWrap(true);
    theme_roles::setRole(label, "text");
    return label;
}

} // namespace

FullScreenViewNotes::FullScreenViewNotes(Soap soap, QWidget *parent)
    : QWidget(parent), soap(std::move(soap)) {
    setObjectName(QStringLiteral("fullScreenViewNotes"));
    theme_roles::setRole(this, "scaffold");
    // A plain QWidget subclass does not paint a style sheet's background by itself; this attribute
    // makes it do so.
    setAttribute(Qt::WA_StyledBackground);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    PageBarOptions barOptions;
    barOptions.placement = PageBarOptions::Title::Centred;
    barOptions.margins = QMargins(8, 8, 8, 8);
    barOptions.titleName = QStringLiteral("barTitle");
    barOptions.titleFont = theme_roles::font(20, QFont::DemiBold);
    barOptions.escapeGoesBack = true;
    auto *bar = new PageBar(this, QStringLiteral("Soap Notes"), barOptions);
    mBack = bar->backButton();
    root->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fullScreenScroll"));
    theme_roles::setRole(scroll, "clearScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, and with the horizontal bar off the labels have
    // to wrap instead of running off sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("fullScreenContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);
    // Built from the member, which the initialiser list has already filled.
    mPatient = buildPatientInfo();
    column->addWidget(mPatient);
    // The member is named in full because the parameter of the same name has been moved from and
    // hides it here. A section without text yields no card and leaves no gap.
    for (const auto &[title, field] : sectionTable())
        if (QWidget *card = buildEditableSection(title, this->soap.*field))
            column->addWidget(card);
    // Takes up the spare height, so that the cards of a short note stay at the top instead of
    // spreading out.
    column->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
    // Clicking beside a text takes the focus away from it.
    setFocusPolicy(Qt::ClickFocus);
    content->setFocusPolicy(Qt::ClickFocus);
}

// The order here is the order on the page. Titles must stay distinct, because cardText() finds a
// card by its title and stops at the first match. A new section needs only a new row.
QList<std::pair<QString, std::optional<QString> Soap::*>> FullScreenViewNotes::sectionTable() {
    return {{QStringLiteral("Visit Summary"), &Soap::visitsummary_note},
            {QStringLiteral("Subjective Note"), &Soap::subjective_note},
            {QStringLiteral("ROS Note"), &Soap::ros_note},
            {QStringLiteral("Objective Note"), &Soap::objective_note},
            {QStringLiteral("Assessment Note"), &Soap::assessment_note},
            {QStringLiteral("Plan Note"), &Soap::plan_note},
            {QStringLiteral("Medical Coding Note"), &Soap::medcode_note},
            {QStringLiteral("Patient Instruction"), &Soap::patient_instruction},
            {QStringLiteral("Transcript"), &Soap::assembly_ai_content}};
}

QString FullScreenViewNotes::sectionText(const QString &html) {
    return rich_text::htmlToText(html);
}

// Made without a parent; adding it to the layout gives it one. The name and the date are shown
// whenever they are present, while the complaint must also not be empty.
QWidget *FullScreenViewNotes::buildPatientInfo() {
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("patientInfo"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The name is isolated so that one written right to left does not reorder the label in front
    // of it.
    if (soap.patient_name)
        column->addWidget(
            line(QStringLiteral("Patient: ") + bidi_text::isolated(*soap.patient_name), block, 18, true));
    if (soap.displayVisitDt) {
        column->addSpacing(8);
        column->addWidget(line(QStringLiteral("Visit Date: ") + *soap.displayVisitDt, block, 16, false));
    }
    if (soap.visit_cc && !soap.visit_cc->isEmpty())
        column->addWidget(line(QStringLiteral("Chief Complaint: ") + *soap.visit_cc, block, 16, false));
    return block;
}

// Returns null for a missing or empty text, and the caller has to test for it. Otherwise the card
// comes back without a parent, for the caller to place in a layout, and is entered in the record
// of cards.
QWidget *FullScreenViewNotes::buildEditableSection(const QString &title, const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return nullptr;
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("fullScreenSection"));
    theme_roles::setRole(card, "roundTintPanel");
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    QLabel *heading = widgets::plainLabel(title, card);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setFont(theme_roles::font(18, QFont::Bold));
    theme_roles::setRole(heading, "accentText");
    column->addWidget(heading);
    // A word of hundreds of characters gets places to break: laid out whole, it cost the page more
    // than the rest of the note.
    QLabel *body = line(long_words::breakable(sectionText(*text)), card, 15, false);
    body->setObjectName(QStringLiteral("sectionText"));
    // Read-only: selectable with mouse and keys, copied from its context menu or with Ctrl+C.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setCursor(Qt::IBeamCursor);
    column->addWidget(body);
    // Only a borrowed pointer: the label belongs to the card and lives as long as it does.
    mCards << std::make_pair(title, body);
    return card;
}

// Lists just the sections that got a card, in page order.
QStringList FullScreenViewNotes::cardTitles() const {
    QStringList out;
    for (const auto &card : mCards)
        out << card.first;
    return out;
}

// The title must match exactly. Null means that the section had no text or that no such title
// exists.
QLabel *FullScreenViewNotes::cardText(const QString &title) const {
    for (const auto &card : mCards)
        if (card.first == title)
            return card.second;
    return nullptr;
}

// Gives the lines as displayed, with their leading words such as "Visit Date: ", from top to
// bottom, since the labels were created in that order. Details the note lacks are simply absent,
// so a position in the list does not identify a detail.
QStringList FullScreenViewNotes::patientLines() const {
    QStringList out;
    for (QLabel *label : mPatient->findChildren<QLabel *>())
        out << label->text();
    return out;
}
