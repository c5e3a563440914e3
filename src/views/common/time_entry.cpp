#include "views/common/time_entry.h"

#include <QKeyEvent>

#include <utility>

TimeEntry::TimeEntry(QTime time, QWidget *parent) : QTimeEdit(time, parent) {
    // English AM and PM whatever the system's language, as on the cards.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setDisplayFormat(displayFormat());
    setCurrentSection(HourSection);
}

QString TimeEntry::displayFormat() {
    return QStringLiteral("hh:mm AP");
}

void TimeEntry::focusInEvent(QFocusEvent *event) {
    QTimeEdit::focusInEvent(event);
    mTyped.clear();
    mMovedOn = false;
    mSection = currentSection();
    if (mSection == NoSection)
        goTo(HourSection);
    else
        setSelectedSection(mSection);
}

void TimeEntry::goTo(Section section) {
    mSection = section;
    mTyped.clear();
    setCurrentSection(section);
    setSelectedSection(section);
}

void TimeEntry::setPart(int hour, int minute) {
    const Section keep = mSection;
    setTime(QTime(hour, minute));
    // Setting the time puts the caret back: the part being typed stays chosen.
    setCurrentSection(keep);
    setSelectedSection(keep);
}

void TimeEntry::typeDigit(int digit) {
    const QTime now = time();
    const bool pm = now.hour() >= 12;
    if (mSection == HourSection) {
        mTyped += QChar(u'0' + digit);
        int typed = mTyped.toInt();
        if (typed > 23) {
            // "25": the 5 begins the hour anew.
            mTyped = QString::number(digit);
            typed = digit;
        }
        // 1 to 12 keep the half of the day shown; 0 and 13 to 23 are read on the 24-hour clock.
        const int hour = typed == 0 || typed > 12 ? typed % 24 : typed % 12 + (pm ? 12 : 0);
        setPart(hour, now.minute());
        // A first digit that no second can follow, or two digits: the hour is whole.
        if (mTyped.size() == 2 || typed > 2) {
            goTo(MinuteSection);
            mMovedOn = true;
        }
        return;
    }
    if (mSection == MinuteSection) {
        mTyped += QChar(u'0' + digit);
        int typed = mTyped.toInt();
        if (typed > 59) {
            mTyped = QString::number(digit);
            typed = digit;
        }
        setPart(now.hour(), typed);
        if (mTyped.size() == 2 || typed > 5) {
            goTo(AmPmSection);
            mMovedOn = true;
        }
    }
}

void TimeEntry::keyPressEvent(QKeyEvent *event) {
    if (currentSection() != mSection && currentSection() != NoSection) {
        // Moved by Tab or the mouse: the new part is typed afresh.
        mSection = currentSection();
        mTyped.clear();
        mMovedOn = false;
    }
    const bool movedOn = std::exchange(mMovedOn, false);
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QString text = event->text();
    if (modifiers == Qt::NoModifier && text.size() == 1 && text.front().isDigit()) {
        typeDigit(text.front().digitValue());
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) {
        const QChar letter = text.size() == 1 ? text.front().toLower() : QChar();
        if (letter == u'a' || letter == u'p') {
            setPart(time().hour() % 12 + (letter == u'p' ? 12 : 0), time().minute());
            event->accept();
            return;
        }
    }
    switch (event->key()) {
    case Qt::Key_Right:
        if (!movedOn && mSection != AmPmSection)
            goTo(mSection == HourSection ? MinuteSection : AmPmSection);
        event->accept();
        return;
    case Qt::Key_Left:
        if (mSection != HourSection)
            goTo(mSection == AmPmSection ? MinuteSection : HourSection);
        event->accept();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // The part stays whole: what is typed next begins it anew.
        mTyped.clear();
        event->accept();
        return;
    default:
        break;
    }
    mTyped.clear();
    QTimeEdit::keyPressEvent(event);
    mSection = currentSection() == NoSection ? mSection : currentSection();
}
