#pragma once

#include <QTimeEdit>

// A time of day typed in, shown as the visit cards write times ("02:00 PM"): hour, minute and the
// half of the day, no seconds. What is typed is kept: a full hour moves on to the minutes by
// itself, and a Right arrow right after that does not skip them, so 16, Right, 30 gives 16:30, as
// does 1630. An hour past 12 is taken on the 24-hour clock (16 is 04 PM); 1 to 12 keep the half of
// the day shown; A and P choose it. Left and Right go from part to part; Up and Down step the part.
class TimeEntry : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimeEntry(QTime time, QWidget *parent = nullptr);

    // The form every time of day is shown in.
    static QString displayFormat();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void typeDigit(int digit);
    void goTo(Section section);
    void setPart(int hour, int minute);

    Section mSection = HourSection;
    QString mTyped;
    // The last key filled its part and moved on: a Right arrow now would skip the next part.
    bool mMovedOn = false;
};
