#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

class HiveServices;
class LocalDatas;

// What the provider must hear about earlier runs once the passcode has let them in: queued
// recordings the store could not read back, recordings of theirs that wait outside the upload
// queue (a queue found empty while their copies wait, or a take kept at a sign-out), recordings
// the service took but has not shown in their visit list, and each recording take of theirs that
// no visit saved, with the choice to keep it for upload or delete it. Told on the first home page
// of a session (after a sign-in or a start), in a dialog that stays until it is answered. A
// recording outside the queue or not confirmed is told of once (independent_threads::untold); a
// take left unanswered is asked about again at the next start. Another provider's recordings are
// never told of.
namespace startup_notices {

// Start-up hands in the store it opened, which kept the queue's notice: from then on the first home
// page tells what earlier runs left. A home page built without start-up (on its own, in a test)
// has no run behind it to tell of.
void arm(HiveServices &hive);

// Called as the home page is built: on the first one of the session, the notices follow once the
// page stands. Later home pages of the same session show nothing.
void showOnFirstHome(QWidget *home, const LocalDatas &session);

// "2 recordings of yours are not in the upload queue. ..."
QString outsideQueueNotice(int recordings);
// "2 recordings you saved have not shown up in your visit list. ..."
QString unconfirmedNotice(int recordings);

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
