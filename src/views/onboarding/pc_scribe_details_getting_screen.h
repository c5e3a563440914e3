#pragma once

#include "base/common/value_extensions.h"
#include "views/onboarding/walk_page.h"

#include <QList>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class WalkChoice;

// One weekday of the walk-through's schedule.
struct DayScheduleModel {
    QString day;
    TimeOfDay start;
    TimeOfDay end;
};

// Step five of the walk-through: the practice, its place, the weekly schedule and the patients
// per day. Nothing entered here leaves the page.
class PcScribeDetailsGettingScreen : public WalkPage {
    Q_OBJECT
public:
    // Asks for a time of day starting at the given one; none when dismissed.
    using TimePicker = std::function<QCoro::Task<std::optional<QTime>>(QWidget *context, QTime start)>;

    explicit PcScribeDetailsGettingScreen(QWidget *parent = nullptr);

    const QStringList weekDays;
    static const QStringList &patientRanges();

    std::optional<QString> selectedCountry() const { return mSelectedCountry; }
    std::optional<QString> selectedState() const { return mSelectedState; }
    const QList<DayScheduleModel> &schedule() const { return mSchedule; }
    std::optional<QString> patientsPerDay() const { return mPatientsPerDay; }
    // The rows as shown: Monday first.
    QList<DayScheduleModel> shownRows() const;

    void tapDay(const QString &day);
    void tapPatients(const QString &range);
    // A tap on a row's start or end box.
    void pickStart(const QString &day);
    void pickEnd(const QString &day);

    void setTimePicker(TimePicker picker) { mPicker = std::move(picker); }

    QLineEdit *practiceName() const { return mPractice; }
    WalkChoice *countryChoice() const { return mCountry; }
    WalkChoice *stateChoice() const { return mState; }
    QPushButton *dayChip(const QString &day) const;
    QPushButton *patientsChip(const QString &range) const;
    QWidget *rowsBox() const { return mRowsBox; }
    QPushButton *continueButton() const { return mContinue; }

private:
    [[nodiscard]] static QCoro::Task<void> pick(QPointer<PcScribeDetailsGettingScreen> self, QString day,
                                                bool start);
    void redraw();
    QWidget *sheduleContainer(const DayScheduleModel &row);
    QWidget *timeShower(const TimeOfDay &time, std::function<void()> onTap, const QString &name);

    std::optional<QString> mSelectedCountry;
    std::optional<QString> mSelectedState;
    QList<DayScheduleModel> mSchedule;
    std::optional<QString> mPatientsPerDay;
    TimePicker mPicker;

    QLineEdit *mPractice = nullptr;
    WalkChoice *mCountry = nullptr;
    WalkChoice *mState = nullptr;
    QList<QPushButton *> mDayChips;
    QList<QPushButton *> mPatientChips;
    QWidget *mRowsBox = nullptr;
    QVBoxLayout *mRows = nullptr;
    QPushButton *mContinue = nullptr;
};
