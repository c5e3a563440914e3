/*
 * Builds an onboarding page that asks for a practice name, a location, working days with their
 * hours and a daily patient range. The constructor lays out the widgets once; after that, taps
 * change mSchedule or mPatientsPerDay and then call redraw, which brings the chips and schedule
 * rows into line with them. A tap on a row's time starts a coroutine that waits for the time
 * picker, writes the answer into the row and redraws. Chips are found by position, so their lists
 * must keep the order of weekDays and patientRanges.
 */
#include "views/onboarding/pc_scribe_details_getting_screen.h"

#include "base/common/detached.h"
#include "views/common/app_designs.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/onboarding/color_box.h"
#include "views/onboarding/flow_layout.h"
#include "views/onboarding/walk_button.h"
#include "views/onboarding/walk_choice.h"
#include "views/onboarding/walk_glyphs.h"
#include "views/onboarding/walk_parts.h"
#include "views/visits/visit_form_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Being checkable, the button flips its own state on a click before clicked is sent. That flip is
// provisional: the tap handlers end in redraw, which sets the state again from the page's data.
QPushButton *chip(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(widgets::buttonText(text), parent);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme_roles::font(13, QFont::Medium));
    theme_roles::setRole(button, "chip");
    return button;
}

// A press anywhere on the box runs the tap.
class TapArea : public ColorBox {
public:
    TapArea(std::function<void()> onTap, QWidget *parent)
        : ColorBox(theme_roles::color(theme_roles::Color::PrimaryTint), 8, parent), mTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on the release, and only for the left button; an empty function is ignored. With a
    // picker that answers at once, the tap reaches redraw, which discards the row holding this box
    // while this call is still running. The deferred deletion there keeps the box alive until the
    // call returns.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && mTap)
            mTap();
    }

private:
    std::function<void()> mTap;
};

// QTime is invalid for an hour outside 0-23 or a minute outside 0-59, and pick then stops as if
// the day had no row.
QTime asTime(const TimeOfDay &t) {
    return QTime(t.hour, t.minute);
}

} // namespace

// The order matters beyond display: entry i belongs to mPatientChips[i], so "20-40" at index 2 is
// the third chip.
const QStringList &PcScribeDetailsGettingScreen::patientRanges() {
    static const QStringList list = {QStringLiteral("1-10"), QStringLiteral("10-20"), QStringLiteral("20-40"),
                                     QStringLiteral("40+")};
    return list;
}

// No day, range or location is chosen at the start. The order given to weekDays here decides both
// the chips' positions and the sorting in shownRows.
PcScribeDetailsGettingScreen::PcScribeDetailsGettingScreen(QWidget *parent)
    : WalkPage(std::nullopt, parent),
      weekDays({QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"),
                QStringLiteral("Sunday")}),
      mPicker([] [[nodiscard]] (QWidget * context, QTime start) -> QCoro::Task<std::optional<QTime>> {
          // Not a coroutine itself: it hands on the task from visit_form. setTimePicker can put
          // another function in its place.
          return visit_form::pickTime(context, start);
      }) {
    setObjectName(QStringLiteral("pcScribeDetailsGettingScreen"));
    auto *card = new ColorBox(theme_roles::color(theme_roles::Color::Card), 16);
    card->setObjectName(QStringLiteral("practiceCard"));
    card->setShadow(6);
    // A window 801 wide takes 50 and one 800 wide takes 80. The size is read once, so the card
    // keeps this width when the window is resized later.
    const double percent = sizes::windowSize().width() > 800 ? 50 : 80;
    card->setFixedWidth(sizes::px(sizes::widthPercent(percent)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(30, 24, 30, 24);
    column->setSpacing(12);
    column->addWidget(
        walk_parts::text(QStringLiteral("Practice & Schedule Information"), 25, QFont::Medium, "text", card));
    column->addWidget(walk_parts::text(
        QStringLiteral(
            "Your scribe needs the following information to help you set up your AI scribe service"),
        14, QFont::Normal, "mutedText", card, true));
    column->addWidget(walk_parts::text(QStringLiteral("effectively."), 14, QFont::Normal, "mutedText", card));

    mPractice = new QLineEdit;
    mPractice->setObjectName(QStringLiteral("practiceName"));
    mPractice->setMinimumHeight(40);
    mPractice->setFont(theme_roles::font(14));
    AppDesigns::inputDec(this, QStringLiteral("Enter your practice name")).applyTo(mPractice);
    theme_roles::setRole(mPractice, "fieldText");
    column->addWidget(
        walk_parts::questionCard(QStringLiteral("May I know your practice name?"), mPractice, card));

    auto *location = new QWidget;
    auto *locationRow = new QHBoxLayout(location);
    locationRow->setContentsMargins(0, 0, 0, 0);
    locationRow->setSpacing(20);
    WalkChoice::Options country;
    country.label = QStringLiteral("Country");
    country.hint = QStringLiteral("Select country");
    country.entries = {QStringLiteral("India"), QStringLiteral("United States"), QStringLiteral("Australia"),
                       QStringLiteral("China"), QStringLiteral("Japan")};
    // Empty until a country is picked. No redraw is needed, because redraw touches only the chips
    // and the schedule rows.
    country.onPicked = [this](const QString &value) { mSelectedCountry = value; };
    mCountry = new WalkChoice(std::move(country), location);
    mCountry->setObjectName(QStringLiteral("country"));
    mCountry->setFixedWidth(sizes::px(sizes::widthPercent(20)));
    locationRow->addWidget(mCountry);
    WalkChoice::Options state;
    state.label = QStringLiteral("State");
    state.hint = QStringLiteral("Select state");
    state.entries = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                     QStringLiteral("E")};
    state.onPicked = [this](const QString &value) { mSelectedState = value; };
    mState = new WalkChoice(std::move(state), location);
    mState->setObjectName(QStringLiteral("state"));
    mState->setFixedWidth(sizes::px(sizes::widthPercent(19)));
    locationRow->addWidget(mState);
    locationRow->addStretch(1);
    column->addWidget(
        walk_parts::questionCard(QStringLiteral("What is your practice location?"), location, card));

    auto *week = new QWidget;
    auto *weekColumn = new QVBoxLayout(week);
    weekColumn->setContentsMargins(0, 0, 0, 0);
    weekColumn->setSpacing(8);
    auto *days = new QWidget(week);
    auto *dayFlow = new FlowLayout(5, 5, false, days);
    for (const QString &day : weekDays) {
        QPushButton *button = chip(day, days);
        button->setObjectName(QStringLiteral("day_") + day);
        // Listens to clicked rather than toggled: setChecked in redraw can emit toggled but not
        // clicked, so refreshing a chip can't run tapDay again. The day is captured by value
        // because the handler outlives the loop variable.
        connect(button, &QPushButton::clicked, this, [this, day] { tapDay(day); });
        dayFlow->addWidget(button);
        mDayChips.append(button);
    }
    weekColumn->addWidget(days);
    // Redraw empties and refills only this box, so a schedule change leaves the other question
    // cards in place.
    mRowsBox = new QWidget(week);
    mRowsBox->setObjectName(QStringLiteral("scheduleRows"));
    mRows = new QVBoxLayout(mRowsBox);
    mRows->setContentsMargins(0, 0, 0, 0);
    mRows->setSpacing(8);
    weekColumn->addWidget(mRowsBox);
    column->addWidget(
        walk_parts::questionCard(QStringLiteral("Could you share your weekly schedule?"), week, card));

    auto *patients = new QWidget;
    auto *patientsRow = new QHBoxLayout(patients);
    patientsRow->setContentsMargins(0, 0, 0, 0);
    patientsRow->setSpacing(20);
    for (const QString &range : patientRanges()) {
        QPushButton *button = chip(range, patients);
        button->setObjectName(QStringLiteral("patients_") + range);
        connect(button, &QPushButton::clicked, this, [this, range] { tapPatients(range); });
        patientsRow->addWidget(button);
        mPatientChips.append(button);
    }
    patientsRow->addStretch(1);
    column->addWidget(walk_parts::questionCard(
        QStringLiteral("How many patients do you typically see per day?"), patients, card));

    column->addSpacing(10);
    column->addWidget(walk_parts::divider(card));
    column->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    WalkButton *back = walk_parts::goBackButton(card);
    connect(back, &QPushButton::clicked, this, [this] { ContextExtension::navigatorPop(this); });
    buttons->addWidget(back);
    buttons->addStretch(1);
    auto *next = walk_parts::filledButton(QStringLiteral("Continue"),
                                          theme_roles::color(theme_roles::Color::Primary), card);
    next->setObjectName(QStringLiteral("continue"));
    connect(next, &QPushButton::clicked, this,
            [this] { ContextExtension::navigationPush(this, QStringLiteral("pc_ehr_information_screen")); });
    mContinue = next;
    buttons->addWidget(next);
    column->addLayout(buttons);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(walk_parts::scrolling(content, this, true));
    // Must come last, as it uses both chip lists, mRows and mRowsBox. With nothing scheduled yet,
    // it also hides the empty rows box.
    redraw();
}

// Sorts a copy by position in weekDays and leaves mSchedule in the order of the taps. Tapping
// Friday (4) and then Monday (0) stores Friday, Monday but returns Monday, Friday. A name not in
// weekDays has index -1 and would come before Monday.
QList<DayScheduleModel> PcScribeDetailsGettingScreen::shownRows() const {
    QList<DayScheduleModel> rows = mSchedule;
    std::stable_sort(rows.begin(), rows.end(), [this](const DayScheduleModel &a, const DayScheduleModel &b) {
        return weekDays.indexOf(a.day) < weekDays.indexOf(b.day);
    });
    return rows;
}

// Works as a toggle. A row is added only when the day has none, so there is at most one row per
// day, which is what lets pick find a row by its day alone.
void PcScribeDetailsGettingScreen::tapDay(const QString &day) {
    const bool selected = std::any_of(mSchedule.cbegin(), mSchedule.cend(),
                                      [&day](const DayScheduleModel &row) { return row.day == day; });
    if (selected) {
        // Edited times go with the row: tapping the day again later starts from the default hours.
        mSchedule.removeIf([&day](const DayScheduleModel &row) { return row.day == day; });
    } else {
        mSchedule.append(DayScheduleModel{day, DateTimeFormats::toTime(QStringLiteral("9:0")),
                                          DateTimeFormats::toTime(QStringLiteral("17:0"))});
    }
    redraw();
}

// A range can be changed but not cleared. Tapping the chosen chip again makes Qt uncheck it while
// the value stays the same, so redraw must run even then to check it again.
void PcScribeDetailsGettingScreen::tapPatients(const QString &range) {
    if (mPatientsPerDay != range)
        mPatientsPerDay = range;
    redraw();
}

void PcScribeDetailsGettingScreen::pickStart(const QString &day) {
    detached(pick(QPointer<PcScribeDetailsGettingScreen>(this), day, true), "schedule start time");
}

void PcScribeDetailsGettingScreen::pickEnd(const QString &day) {
    detached(pick(QPointer<PcScribeDetailsGettingScreen>(this), day, false), "schedule end time");
}

// Static, with its parameters taken by value, so the coroutine frame holds its own day and a
// QPointer that turns null when the page is destroyed. A member coroutine would keep a bare this
// across the wait.
QCoro::Task<void> PcScribeDetailsGettingScreen::pick(QPointer<PcScribeDetailsGettingScreen> self, QString day,
                                                     bool start) {
    if (!self || !self->mPicker)
        co_return;
    // Stays invalid when the day has no row, in which case no picker is opened.
    QTime initial;
    for (const DayScheduleModel &row : self->mSchedule) {
        if (row.day == day)
            initial = asTime(start ? row.start : row.end);
    }
    if (!initial.isValid())
        co_return;
    // The local copy keeps the function and its captures alive during the wait, even if
    // setTimePicker replaces mPicker or the page goes away. The page is the context rather than
    // the tapped box, since a redraw may replace that box meanwhile.
    const TimePicker picker = self->mPicker;
    const std::optional<QTime> chosen = co_await picker(self.data(), initial);
    // The page has to be checked again after the wait, before any member is touched. An empty
    // answer means the picker was dismissed, and the row keeps its time.
    if (!self || !chosen)
        co_return;
    // The row may have gone while the picker was open; then the time has nowhere to go.
    for (DayScheduleModel &row : self->mSchedule) {
        if (row.day == day)
            (start ? row.start : row.end) = TimeOfDay{chosen->hour(), chosen->minute()};
    }
    self->redraw();
}

// Returns null for a name that isn't in weekDays; indexOf gives -1 there.
QPushButton *PcScribeDetailsGettingScreen::dayChip(const QString &day) const {
    const qsizetype index = weekDays.indexOf(day);
    return index < 0 ? nullptr : mDayChips.value(index);
}

QPushButton *PcScribeDetailsGettingScreen::patientsChip(const QString &range) const {
    const qsizetype index = patientRanges().indexOf(range);
    return index < 0 ? nullptr : mPatientChips.value(index);
}

// Carries state one way, from the data to the widgets, so whatever changes mSchedule or
// mPatientsPerDay must call it afterwards.
void PcScribeDetailsGettingScreen::redraw() {
    for (qsizetype i = 0; i < weekDays.size(); ++i) {
        const QString &day = weekDays[i];
        mDayChips[i]->setChecked(std::any_of(mSchedule.cbegin(), mSchedule.cend(),
                                             [&day](const DayScheduleModel &row) { return row.day == day; }));
    }
    for (qsizetype i = 0; i < patientRanges().size(); ++i)
        mPatientChips[i]->setChecked(mPatientsPerDay == patientRanges()[i]);

    // takeAt hands over the layout item but not its widget, so each is disposed of separately; it
    // returns null once the layout is empty. Until the deferred deletion runs, an old row and its
    // replacement share the same object name.
    while (QLayoutItem *item = mRows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The row may be the sender of the tap being handled: out of sight now, deleted later.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const DayScheduleModel &row : shownRows())
        mRows->addWidget(sheduleContainer(row));
    mRowsBox->setVisible(!mSchedule.isEmpty());
}

QWidget *PcScribeDetailsGettingScreen::sheduleContainer(const DayScheduleModel &row) {
    auto *box = new ColorBox(Qt::NoBrush, 10, mRowsBox);
    box->setObjectName(QStringLiteral("row_") + row.day);
    box->setBorder(theme_roles::color(theme_roles::Color::Primary), 1);
    box->setFixedHeight(50);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(0);
    auto *day = walk_parts::text(row.day, 14, QFont::DemiBold, "accentText", box);
    // The same width for each day name lines up the start times from row to row.
    day->setFixedWidth(100);
    line->addWidget(day);
    // The handlers need their own copy: row refers to an element of the temporary list that redraw
    // loops over, which is gone by the time of a tap.
    const QString name = row.day;
    line->addWidget(timeShower(
        row.start, [this, name] { pickStart(name); }, QStringLiteral("start")));
    line->addWidget(walk_parts::text(QStringLiteral("   to   "), 14, QFont::Normal, "text", box));
    line->addWidget(timeShower(
        row.end, [this, name] { pickEnd(name); }, QStringLiteral("end")));
    line->addStretch(1);
    return box;
}

// The box is made without a parent and gets one when the caller adds it to the row's layout. The
// names "start" and "end" recur in each row, so look them up within one row.
QWidget *PcScribeDetailsGettingScreen::timeShower(const TimeOfDay &time, std::function<void()> onTap,
                                                  const QString &name) {
    auto *box = new TapArea(std::move(onTap), nullptr);
    box->setObjectName(name);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(10, 4, 10, 4);
    line->setSpacing(6);
    auto *text = walk_parts::text(TimeRelatedExtension::toTimeOfDay(time), 14, QFont::Normal, "text", box);
    text->setObjectName(QStringLiteral("time"));
    line->addWidget(text);
    line->addWidget(walk_glyphs::label(walk_glyphs::Glyph::Clock, QColor(0xFF6B7280), 16, box));
    return box;
}
