#pragma once

#include "views/shell/navigator.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

// A page or panel that holds input the provider has not saved yet. The navigator asks it before the
// page goes (Esc, a back arrow, another visit chosen, sign-out, the window closed), through the one
// question of unsaved_work::ask: save, discard or keep editing.
class UnsavedWork {
public:
    virtual ~UnsavedWork();

    virtual bool hasUnsavedChanges() const = 0;
    // The name the question gives the work: "Visit Summary", "Profile" ...
    virtual QString unsavedTitle() const = 0;
    // Completes with true once the work is kept safely; false leaves the page as it is, with its
    // text, and says why itself.
    [[nodiscard]] virtual QCoro::Task<bool> saveUnsaved() = 0;
    // Forgets the unsaved input; the page shows what is saved again.
    virtual void discardUnsaved() = 0;
};

namespace unsaved_work {

enum class Choice { Save, Discard, KeepEditing };

// Why the work would go: the provider leaves it (a page closed, sign-out, the window closed), or
// the service has ended the session. Then the question says so and offers no save, which the
// service would refuse: the provider stays to copy what they typed, or lets it go for the sign-in.
enum class Asking { Leaving, SessionExpired };

// "You have unsaved changes in Visit Summary."
QString question(const QString &title);
// "Your session has expired. You have unsaved changes in Visit Summary."
QString expiredQuestion(const QString &title);

// The one question: Save / Discard / Keep editing (with SessionExpired: Keep editing / Discard and
// sign in). Esc and a press beside it keep editing, and so does a context with no window to ask in.
[[nodiscard]] QCoro::Task<Choice> ask(QPointer<QWidget> context, QString title,
                                      Asking asking = Asking::Leaving);

// The holders inside root (root included) that have unsaved changes, in the order of the widget tree.
QList<QWidget *> unsavedIn(const QWidget *root);
bool anyUnsaved(const QWidget *root);

// Asks about each holder with unsaved changes inside root, one question at a time, and saves or
// discards as chosen. Completes with true when nothing unsaved stands in the way any more; false when
// the provider keeps editing or a save failed (the page stays). A second call while a question is
// open completes with false at once, so the provider is never asked twice at the same time.
[[nodiscard]] QCoro::Task<bool> settle(QPointer<QWidget> root, Asking asking = Asking::Leaving);
bool settling();

// The visit recordings inside root that no visit has saved yet: one under way or paused, or one
// stopped and waiting on the patient form. Other recordings (an addendum's) answer as unsaved work.
QStringList openVisitTakes(const QWidget *root);
// "A recording has not been saved yet. Close KLVR anyway? ..."
QString closeWithTakesQuestion(int takes);
// Before the window closes: when such recordings stand, asks whether to close (each is kept for
// upload and waits in Pending Uploads) or to stay (everything stays as it is). True when the window
// may close. A press beside the question or Esc stays.
[[nodiscard]] QCoro::Task<bool> settleOpenTakes(QPointer<QWidget> root);

// The outcome of a save that reports later, through finish(); false when `reporter` is destroyed
// before it reports, so that no one waits for an answer that cannot come.
class PendingSave {
public:
    explicit PendingSave(QObject *reporter);
    void finish(bool saved) const { mCompletion->complete(saved); }
    [[nodiscard]] QCoro::Task<bool> outcome() const;

private:
    std::shared_ptr<navigator_detail::RouteCompletion> mCompletion;
};

// A save that has its answer already (nothing to send, or it cannot be sent).
[[nodiscard]] QCoro::Task<bool> saved(bool result);

} // namespace unsaved_work
