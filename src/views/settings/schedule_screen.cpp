/*
 * Lets a provider view and edit one week of working hours as weekday chips and rows of start and
 * end times. The bloc delivers the stored week through stateChanged; render copies it into
 * mSchedules, the working copy that chips, time boxes and remove buttons change, and save sends
 * that copy back whole. Each change to the rows must be followed by redraw, because the handlers
 * of a row hold its position in the sorted list. mStoredRows and mSentEmpty carry what the server
 * held and what was sent from one state to the next.
 */
#include "views/settings/schedule_screen.h"

#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "state/settings/schedule_bloc.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/settings/settings_widgets.h"
#include "views/visits/visit_form_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QString deleteTitle(const QString &day) {
    return QStringLiteral("Are you sure you want to \n delete ") + day + QStringLiteral("'s schedule?");
}

} // namespace

ScheduleScreen::ScheduleScreen(ApiServices &api, const LocalDatas &local, QWidget *parent)
    : QWidget(parent), mBloc(new ScheduleBloc(api, local, this)) {
    setObjectName(QStringLiteral("scheduleScreen"));
    // render switches this stack: the loader goes in first, at index 0, and the editor's scroll
    // area second, at index 1, the number render uses.
    auto *stack = new QStackedLayout(this);
    mLoader = new LoaderWidget(8, this);
    stack->addWidget(mLoader);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    theme_roles::setRole(scroll, "clearScroll");
    mEditor = new QWidget(scroll);
    auto *column = new QVBoxLayout(mEditor);
    column->setContentsMargins(25, 35, 25, 25);
    column->setSpacing(0);

    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(5);
    // Chips follow the order of weekdays, so mChips[i] stands for weekdays[i]; redraw and
    // chipTapped rely on that match.
    for (int i = 0; i < weekdays.size(); ++i) {
        auto *chip = new QPushButton(weekdays[i], mEditor);
        chip->setObjectName(QStringLiteral("chip") + weekdays[i]);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        theme_roles::setRole(chip, "outlineButton");
        connect(chip, &QPushButton::clicked, this, [this, i] { chipTapped(i); });
        chipRow->addWidget(chip);
        mChips << chip;
    }
    chipRow->addStretch(1);
    column->addLayout(chipRow);
    column->addSpacing(12);

    mNotice = settings_widgets::text(QString(), 14, mEditor);
    mNotice->setObjectName(QStringLiteral("notice"));
    theme_roles::setRole(mNotice, "errorText");
    mNotice->hide();
    column->addWidget(mNotice);
    column->addSpacing(8);

    mEmpty = settings_widgets::text(QStringLiteral("Currently No Schedule"), 16, mEditor, true);
    mEmpty->setObjectName(QStringLiteral("empty"));
    mEmpty->setAlignment(Qt::AlignCenter);
    mEmpty->setWordWrap(false);
    mEmpty->setFixedSize(700, 400);
    theme_roles::setRole(mEmpty, "text");
    column->addWidget(mEmpty);
    mRows = new QVBoxLayout;
    mRows->setSpacing(0);
    column->addLayout(mRows);
    column->addSpacing(20);

    mProblem = settings_widgets::text(QString(), 14, mEditor);
    mProblem->setObjectName(QStringLiteral("problem"));
    mProblem->setFixedWidth(800);
    theme_roles::setRole(mProblem, "errorText");
    mProblem->hide();
    column->addWidget(mProblem);
    mSaveRow = new QWidget(mEditor);
    mSaveRow->setFixedWidth(800);
    auto *saveRow = new QHBoxLayout(mSaveRow);
    saveRow->setContentsMargins(0, 8, 0, 0);
    mEmptiedHint = settings_widgets::text(emptiedText, 14, mSaveRow);
    mEmptiedHint->setObjectName(QStringLiteral("emptiedHint"));
    theme_roles::setRole(mEmptiedHint, "text");
    mEmptiedHint->hide();
    saveRow->addWidget(mEmptiedHint);
    saveRow->addStretch(1);
    mSave = settings_widgets::saveButton([this] { save(); }, mSaveRow);
    mSave->setObjectName(QStringLiteral("save"));
    saveRow->addWidget(mSave);
    column->addWidget(mSaveRow);
    column->addStretch(1);
    scroll->setWidget(mEditor);
    stack->addWidget(scroll);

    connect(mBloc, &BlocBase::stateChanged, this, &ScheduleScreen::render);
    mBloc->add(ScheduleBloc::GetDocSchedule{});
    // stateChanged reports later changes only, so the state the bloc is in now is drawn by hand.
    render();
}

// A day ranks by its place in weekdays: Friday (4) goes after Monday (0). The sort is stable, so
// two rows of the same day keep their order.
void ScheduleScreen::sortRows(QList<ScheduleModel> &rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const ScheduleModel &a, const ScheduleModel &b) {
        return weekdays.indexOf(a.day) < weekdays.indexOf(b.day);
    });
}

// 22:00 to 06:00 runs overnight. Equal times do not, as the comparison is strict.
bool ScheduleScreen::runsOvernight(const ScheduleModel &row) {
    return row.end < row.start;
}

// A state other than ScheduleLoading has to be ScheduleLoaded, since std::get throws on another
// type. A loaded state replaces mSchedules, so edits not yet saved survive only if that state
// carries them.
void ScheduleScreen::render() {
    auto *stack = static_cast<QStackedLayout *>(layout());
    // This returns before mSentEmpty is read, so the flag set by save is still there when the
    // reply arrives.
    if (mBloc->stateIs<ScheduleBloc::ScheduleLoading>()) {
        stack->setCurrentWidget(mLoader);
        return;
    }
    const auto &loaded = std::get<ScheduleBloc::ScheduleLoaded>(mBloc->state());
    // The count set next decides whether redraw keeps SAVE. With three stored days, all removed,
    // and a refused save that returns no rows, it stays max(3, 0) = 3, so the empty week can be
    // sent again.
    mSchedules = loaded.schedules;
    // A refused save comes back with the edits: what the server holds is still a schedule.
    mStoredRows =
        loaded.problem ? std::max(mStoredRows, int(loaded.schedules.size())) : int(loaded.schedules.size());
    if (loaded.unreadableDays.isEmpty()) {
        mNotice->hide();
    } else {
        mNotice->setText(QStringLiteral("The stored times of %1 could not be read, so that day is not shown.")
                             .arg(loaded.unreadableDays.join(QStringLiteral(", "))));
        mNotice->show();
    }
    // An empty week the server took but did not store: the page says so rather than show the
    // days as if nothing had been asked.
    const bool keptDays = std::exchange(mSentEmpty, false) && !loaded.problem && !loaded.schedules.isEmpty();
    // If SAVE sent an empty week and a reply without a problem still holds five rows, keptDays is
    // true and the message appears; an empty reply hides it. The exchange has already reset the
    // flag, so later loads do not repeat the message.
    if (loaded.problem || keptDays) {
        mProblem->setText(loaded.problem ? *loaded.problem : notEmptiedText);
        mProblem->show();
    } else {
        mProblem->hide();
    }
    redraw();
    stack->setCurrentIndex(1);
}

void ScheduleScreen::redraw() {
    sortRows(mSchedules);
    // Old rows vanish at once but are deleted only back in the event loop, so a button whose click
    // is still being handled is not destroyed under it. All are rebuilt because sorting, adding or
    // removing shifts the positions their handlers captured.
    for (QWidget *row : std::as_const(mRowWidgets)) {
        row->hide();
        row->deleteLater();
    }
    mRowWidgets.clear();
    for (int i = 0; i < mSchedules.size(); ++i) {
        QWidget *row = sheduleContainer(i);
        mRows->addWidget(row, 0, Qt::AlignLeft);
        mRowWidgets << row;
    }
    mEmpty->setVisible(mSchedules.isEmpty());
    // With every row removed from a stored schedule, SAVE stays: the empty week is stored too.
    const bool emptied = mSchedules.isEmpty() && mStoredRows > 0;
    // A provider with no rows and nothing stored (mStoredRows 0) gets neither the hint nor SAVE.
    mEmptiedHint->setVisible(emptied);
    mSaveRow->setVisible(!mSchedules.isEmpty() || emptied);
    for (int i = 0; i < mChips.size(); ++i) {
        // Case is ignored here but not in sortRows: a stored "monday" sorts first and still marks
        // the Monday chip.
        const bool selected =
            std::any_of(mSchedules.begin(), mSchedules.end(), [&](const ScheduleModel &row) {
                return row.day.compare(weekdays[i], Qt::CaseInsensitive) == 0;
            });
        mChips[i]->setChecked(selected);
    }
}

// Builds the row at this position and leaves placing it to redraw. The object names "day",
// "start", "end", "overnight" and "clear" are the keys by which dayLabel, timeBox, overnightHint
// and clearButton find the parts, so both sides must change together.
QWidget *ScheduleScreen::sheduleContainer(int index) {
    const ScheduleModel &entry = mSchedules[index];
    auto *strip = new QFrame(mEditor);
    strip->setObjectName(QStringLiteral("row%1").arg(index));
    theme_roles::setRole(strip, "roundTintPanel");
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setFixedWidth(800);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 8, 8, 8);
    auto *day = widgets::plainLabel(DevDebugExtension::capitalize(entry.day), strip);
    day->setObjectName(QStringLiteral("day"));
    day->setFixedWidth(200);
    day->setFont(theme_roles::font(16, QFont::DemiBold));
    theme_roles::setRole(day, "text");
    row->addWidget(day);
    for (const bool end : {false, true}) {
        auto *box = new QPushButton(TimeRelatedExtension::toTimeOfDay(end ? entry.end : entry.start), strip);
        box->setObjectName(end ? QStringLiteral("end") : QStringLiteral("start"));
        box->setCursor(Qt::PointingHandCursor);
        box->setFont(theme_roles::font(14, QFont::Medium));
        theme_roles::setRole(box, "searchCard");
        connect(box, &QPushButton::clicked, this,
                [this, index, end] { detached(pick(index, end), "schedule time"); });
        row->addWidget(box);
        if (!end) {
            auto *to = new QLabel(QStringLiteral("   to   "), strip);
            theme_roles::setRole(to, "text");
            row->addWidget(to);
        }
    }
    // An end before the start is the next day's: a night shift.
    if (runsOvernight(entry)) {
        auto *overnight = widgets::plainLabel(QStringLiteral("  ends the next day"), strip);
        overnight->setObjectName(QStringLiteral("overnight"));
        overnight->setFont(theme_roles::font(13, QFont::Normal));
        theme_roles::setRole(overnight, "text");
        row->addWidget(overnight);
    }
    row->addStretch(1);
    auto *clear = new QToolButton(strip);
    clear->setObjectName(QStringLiteral("clear"));
    theme_roles::setRole(clear, "bareTool");
    clear->setIcon(icons::icon(icons::IconName::Close, theme_roles::color(theme_roles::Color::Error),
                               QSize(22, 22), this));
    clear->setIconSize(QSize(22, 22));
    clear->setToolTip(QStringLiteral("Remove"));
    const QString stored = entry.day;
    connect(clear, &QToolButton::clicked, this, [this, stored, index] { askToRemove(stored, index); });
    row->addWidget(clear);
    auto *outer = new QWidget(mEditor);
    auto *margin = new QVBoxLayout(outer);
    margin->setContentsMargins(10, 10, 10, 10);
    margin->addWidget(strip);
    return outer;
}

void ScheduleScreen::chipTapped(int index) {
    const QString day = weekdays[index];
    const bool selected = std::any_of(mSchedules.begin(), mSchedules.end(), [&](const ScheduleModel &row) {
        return row.day.compare(day, Qt::CaseInsensitive) == 0;
    });
    if (!selected) {
        mSchedules.append(ScheduleModel{day, QTime(9, 0), QTime(17, 0)});
        redraw();
        return;
    }
    // Qt unchecks a checkable button before it emits clicked, so the mark is put back here; redraw
    // clears it after a confirmed removal.
    mChips[index]->setChecked(true); // stays selected until a removal happens
    askToRemove(day, -1);
}

void ScheduleScreen::askToRemove(const QString &day, int row) {
    // The handler may run after the screen is gone; the QPointer is null by then, where this would
    // dangle.
    QPointer<ScheduleScreen> self(this);
    auto onOk = [self, day, row] {
        if (!self)
            return;
        // A negative row, as a chip passes, removes every entry of the day. A row's own button
        // removes just that position, so a second Monday entry stays; the bound is checked because
        // the list may have shrunk meanwhile.
        if (row < 0) {
            self->mSchedules.erase(std::remove_if(self->mSchedules.begin(), self->mSchedules.end(),
                                                  [&](const ScheduleModel &entry) {
                                                      return entry.day.compare(day, Qt::CaseInsensitive) == 0;
                                                  }),
                                   self->mSchedules.end());
        } else if (row < self->mSchedules.size()) {
            self->mSchedules.removeAt(row);
        }
        self->redraw();
        ContextExtension::navigatorPop(self);
    };
    ContextExtension::AlertOptions options;
    options.cancelIsDefault = true; // the day's times go
    detached(ContextExtension::showAlertPopUp(this, nullptr, onOk, deleteTitle(day), options),
             "schedule removal");
}

QCoro::Task<> ScheduleScreen::pick(int row, bool end) {
    // The screen may be destroyed while the picker is open, so self is checked before a member is
    // touched again. Without a picked time the row stays as it was.
    const QPointer<ScheduleScreen> self(this);
    if (row >= mSchedules.size())
        co_return;
    const QTime current = end ? mSchedules[row].end : mSchedules[row].start;
    const std::optional<QTime> picked = co_await visit_form::pickTime(this, current);
    if (!self || !picked)
        co_return;
    self->setTime(row, end, *picked);
}

// A position outside the list is ignored. Seconds are dropped: 09:30:45 becomes 09:30. The redraw
// also updates the overnight hint, which appears when a 09:00 row's end moves from 17:00 to 06:00.
void ScheduleScreen::setTime(int row, bool end, QTime time) {
    if (row < 0 || row >= mSchedules.size())
        return;
    (end ? mSchedules[row].end : mSchedules[row].start) = QTime(time.hour(), time.minute());
    mProblem->hide();
    redraw();
}

void ScheduleScreen::save() {
    sortRows(mSchedules);
    mProblem->hide();
    // Set before the event is added, so that render can compare the empty week sent with what the
    // reply holds.
    mSentEmpty = mSchedules.isEmpty();
    mBloc->add(ScheduleBloc::SetDocSchedule{mSchedules});
}

// findChild searches all levels, so it reaches the box inside the strip although mRowWidgets holds
// the widget around it.
QPushButton *ScheduleScreen::timeBox(int row, bool end) const {
    if (row < 0 || row >= mRowWidgets.size())
        return nullptr;
    return mRowWidgets[row]->findChild<QPushButton *>(end ? QStringLiteral("end") : QStringLiteral("start"));
}

QToolButton *ScheduleScreen::clearButton(int row) const {
    if (row < 0 || row >= mRowWidgets.size())
        return nullptr;
    return mRowWidgets[row]->findChild<QToolButton *>(QStringLiteral("clear"));
}

QLabel *ScheduleScreen::dayLabel(int row) const {
    if (row < 0 || row >= mRowWidgets.size())
        return nullptr;
    return mRowWidgets[row]->findChild<QLabel *>(QStringLiteral("day"));
}

// Null means either no such row or a row that does not run overnight, as only overnight rows get
// this label.
QLabel *ScheduleScreen::overnightHint(int row) const {
    if (row < 0 || row >= mRowWidgets.size())
        return nullptr;
    return mRowWidgets[row]->findChild<QLabel *>(QStringLiteral("overnight"));
}
