#pragma once

#include "base/settings/schedule_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ApiServices;
class LocalDatas;
class GradientButton;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ScheduleBloc;

// The provider's weekly availability: a chip per weekday, one row of start and end time per chosen
// day, and "SAVE", which stores the whole week.
class ScheduleScreen : public QWidget {
    Q_OBJECT
public:
    ScheduleScreen(ApiServices &api, const LocalDatas &local, QWidget *parent = nullptr);

    static inline const QString emptiedText = QStringLiteral("SAVE removes the stored schedule.");
    static inline const QString notEmptiedText =
        QStringLiteral("The schedule was not emptied: the server still holds the days below.");

    inline static const QStringList weekdays{QStringLiteral("Monday"),    QStringLiteral("Tuesday"),
                                             QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                             QStringLiteral("Friday"),    QStringLiteral("Saturday"),
                                             QStringLiteral("Sunday")};

    // The rows in weekday order; a day not spelled as in the list sorts first.
    static void sortRows(QList<ScheduleModel> &rows);
    // The row ends on the next day (its end is before its start).
    static bool runsOvernight(const ScheduleModel &row);

    ScheduleBloc *bloc() const { return mBloc; }
    const QList<ScheduleModel> &schedules() const { return mSchedules; }
    QList<QPushButton *> chips() const { return mChips; }
    // The row's start (false) or end (true) time box.
    QPushButton *timeBox(int row, bool end) const;
    QToolButton *clearButton(int row) const;
    QLabel *dayLabel(int row) const;
    // The row's hint that it ends the next day; null when it ends the same day.
    QLabel *overnightHint(int row) const;
    GradientButton *saveButton() const { return mSave; }
    QLabel *emptyLabel() const { return mEmpty; }
    QLabel *problemLabel() const { return mProblem; }
    QLabel *noticeLabel() const { return mNotice; }
    QLabel *emptiedHint() const { return mEmptiedHint; }

    // Sets a row's time as the picker would.
    void setTime(int row, bool end, QTime time);
    void save();

private:
    void render();
    void redraw();
    void chipTapped(int index);
    void askToRemove(const QString &day, int row);
    [[nodiscard]] QCoro::Task<> pick(int row, bool end);
    QWidget *sheduleContainer(int row);

    ScheduleBloc *mBloc;
    QList<ScheduleModel> mSchedules;
    QList<QPushButton *> mChips;
    QList<QWidget *> mRowWidgets;
    QWidget *mEditor;
    QWidget *mLoader;
    QVBoxLayout *mRows;
    QLabel *mEmpty;
    QLabel *mProblem;
    QLabel *mNotice;
    QWidget *mSaveRow;
    GradientButton *mSave;
    QLabel *mEmptiedHint;
    // How many rows the server held at the last load.
    int mStoredRows = 0;
    // The last SAVE sent an empty week.
    bool mSentEmpty = false;
};
