#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

class HiveServices;

// What the provider must hear about earlier runs once the passcode has let them in: queued
// recordings the store could not read back, and each recording take that no visit saved, with the
// choice to keep it for upload or delete it. Told once per run of the program, on the first home
// page, in a dialog that stays until it is answered; a take left unanswered is asked about again at
// the next start.
namespace startup_notices {

// Start-up hands in the store it opened, which kept the queue's notice: from then on the first home
// page tells what earlier runs left. A home page built without start-up (on its own, in a test)
// has no run behind it to tell of.
void arm(HiveServices &hive);

// Called as the home page is built: on the first one of this run, the notices follow once the page
// stands. Later home pages show nothing.
void showOnFirstHome(QWidget *home);

// One button of a notice: its label, the value it answers with, its style role.
struct Choice {
    QString label;
    QVariant value;
    const char *role = "dialogButton";
    QString objectName;
};

// A dialog with the text and the buttons, over the context's navigator. Esc and a press beside it
// answer nothing (an invalid value): the choice waits for a later time.
[[nodiscard]] QCoro::Task<QVariant> ask(QPointer<QWidget> context, QString text, QList<Choice> choices);

// The notices, in order; completes when the last is answered. Public for tests.
[[nodiscard]] QCoro::Task<> showNotices(QPointer<QWidget> home, HiveServices *hive);

namespace testing {
// Makes the next home page the first one again, with no store handed in.
void reset();
} // namespace testing

} // namespace startup_notices
