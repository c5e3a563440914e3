/*
 * Turns three lists of recordings into cards stacked in one scrolling column and carries out the
 * choices made on them. The constructor builds the cards once, and the lists are not read again,
 * so a card leaves only when its own button handler removes it. Handlers start a coroutine through
 * detached(), which calls independent_threads and afterwards reaches the widgets through
 * QPointers, because the screen may be closed during the wait. Deleting goes through confirmDelete
 * first.
 */
#include "views/visits/pending_upload_screen.h"
#include "base/common/bidi_text.h"

#include "base/common/date_patterns.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/validators.h"
#include "base/common/value_extensions.h"
#include "services/common/local_datas.h"
#include "services/visits/independent_threads.h"
#include "services/visits/recording_owners.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/shell/navigator.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Returns a label without a parent; the label gets one when its row or layout is attached to a
// card.
QLabel *line(const QString &text, const QString &name) {
    auto *label = new QLabel(text);
    label->setObjectName(name);
    // The text holds patient names and the service's own words. Without this, QLabel would guess
    // the format and could render tags found in them.
    label->setTextFormat(Qt::PlainText);
    QFont font = LocalDatas::deviceFontStyle();
    font.setPixelSize(18);
    label->setFont(font);
    theme_roles::setRole(label, "text");
    return label;
}

// One card of the list, its lines to be added to `lines`. The card's top margin sits outside its
// fill.
QWidget *newCard(QWidget *screen, QVBoxLayout *&lines) {
    // The holder, not the coloured frame, is what callers get, so deleting it takes the gap above
    // the card along with the card.
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, sizes::scaledPx(15, screen), 0, 0);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("pendingUploadCard"));
    theme_roles::setRole(card, "tintPanel");
    holderLayout->addWidget(card);

    const int inset = sizes::scaledPx(12, screen);
    lines = new QVBoxLayout(card);
    lines->setContentsMargins(inset, inset, inset, inset);
    return holder;
}

// The provider's word before a recording is deleted.
[[nodiscard]] QCoro::Task<bool> confirmDelete(QPointer<QWidget> context) {
    // The screen is held weakly here, and without it there is nothing to ask over, which counts as
    // a no.
    if (!context)
        co_return false;
    const QPointer<Navigator> navigator = Navigator::of(context);
    // OK closes the dialog with true as its result, and that is the value awaited below. The
    // navigator is held weakly because the click comes at some later time.
    std::function<void()> onOk = [navigator] {
        if (navigator)
            navigator->pop(QVariant(true));
    };
    ContextExtension::AlertOptions options;
    options.okText = QStringLiteral("Delete");
    options.cancelText = QStringLiteral("Keep it");
    options.cancelIsDefault = true; // the recording goes for good
    QCoro::Task<QVariant> asked = ContextExtension::showAlertPopUp(
        context, nullptr, std::move(onOk), PendingUploadScreen::deleteQuestion, options);
    const QVariant answer = co_await std::move(asked);
    // Only an explicit true deletes. A dialog closed with no result gives an invalid QVariant,
    // which does not equal true.
    co_return answer == QVariant(true);
}

} // namespace

QString PendingUploadScreen::shownDate(const QString &stored) {
    // Stored as the server takes it; shown as every other date of the client.
    const std::optional<QDate> day = date_patterns::parseDate(stored, date_patterns::normalDate);
    // Text that does not parse is shown as stored, so an odd value stays visible instead of
    // turning into a blank.
    return day ? DateTypes::toDisplayDate(*day) : stored;
}

PendingUploadScreen::PendingUploadScreen(QList<UploadAudioModel> uploads, QStringList unqueued,
                                         QList<UploadAudioModel> unconfirmed, QWidget *parent)
    : QWidget(parent), mUploads(std::move(uploads)), mUnqueued(std::move(unqueued)),
      mUnconfirmed(std::move(unconfirmed)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pendingUploadScroll"));
    // The column takes the width of the viewport, and with the horizontal bar off a long text has
    // to wrap to be read in full; hence the word wrap on the longer notes.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *column = new QWidget;
    auto *cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(0);
    for (const UploadAudioModel &entry : mUploads)
        cards->addWidget(buildQueuedCard(entry));
    for (const UploadAudioModel &entry : mUnconfirmed)
        cards->addWidget(buildUnconfirmedCard(entry));
    for (const QString &path : mUnqueued)
        cards->addWidget(buildUnqueuedCard(path));
    // Takes up the spare height, so that a few cards stay at the top instead of being spread over
    // the screen.
    cards->addStretch(1);
    // The layout is complete before the column is handed over, as QScrollArea requires. From here
    // the scroll area owns the column and its cards.
    scroll->setWidget(column);
}

// Builds the lines that queued and unconfirmed recordings share. A caller that passes linesOut
// gets the layout back to append its own note and buttons below them.
QWidget *PendingUploadScreen::buildCard(const UploadAudioModel &entry, QVBoxLayout **linesOut) {
    QVBoxLayout *lines = nullptr;
    QWidget *holder = newCard(this, lines);
    if (linesOut)
        *linesOut = lines;

    auto *first = new QHBoxLayout;
    // The name is isolated before it is joined to the label, since a right-to-left name could
    // otherwise reorder the text beside it.
    first->addWidget(
        line(QStringLiteral("Name : ") + bidi_text::isolated(DevDebugExtension::makeSmall(entry.patientName)),
             QStringLiteral("pendingUploadName")));
    first->addStretch(1);
    first->addWidget(line(shownDate(entry.selDate.value_or(QString())), QStringLiteral("pendingUploadDate")));
    lines->addLayout(first);
    lines->addWidget(line(QStringLiteral("Gender : ") + entry.txtGender.value_or(QString()),
                          QStringLiteral("pendingUploadGender")));
    // A missing reason and an empty one read the same. Missing gender, type or size just leave a
    // blank after their label.
    const QString reason =
        entry.reason && !entry.reason->isEmpty() ? *entry.reason : QStringLiteral("Not Mentioned");
    lines->addWidget(line(QStringLiteral("Reason : ") + reason, QStringLiteral("pendingUploadReason")));
    auto *facts = new QHBoxLayout;
    facts->addWidget(line(QStringLiteral("Type : ") + entry.txtAudioType.value_or(QString()),
                          QStringLiteral("pendingUploadType")));
    facts->addStretch(1);
    facts->addWidget(line(QStringLiteral("Size : ") + entry.fileSize.value_or(QString()),
                          QStringLiteral("pendingUploadSize")));
    lines->addLayout(facts);
    return holder;
}

namespace {
// A card's buttons: its own action, then Delete.
std::pair<QPushButton *, QPushButton *> actionRow(QVBoxLayout *lines, const QString &label,
                                                  const QString &name) {
    // Only builds and places the buttons; the caller connects them. The Delete button has the same
    // object name on each card that has one, so a lookup by name has to start from the card.
    auto *row = new QHBoxLayout;
    auto *action = new QPushButton(label);
    action->setObjectName(name);
    auto *drop = new QPushButton(QStringLiteral("Delete"));
    drop->setObjectName(QStringLiteral("pendingUploadDelete"));
    row->addWidget(action);
    row->addWidget(drop);
    row->addStretch(1);
    lines->addLayout(row);
    return {action, drop};
}
} // namespace

QString PendingUploadScreen::stateText(const UploadAudioModel &entry) {
    // Tests that a refusal is there, not that it has words: an empty one still counts as refused
    // and gets the Send now button.
    if (entry.refusal)
        return QStringLiteral(
                   "Refused by the service: %1. It is kept here and goes again with the next round "
                   "of uploads, or now with Send now.")
            .arg(*entry.refusal);
    return notSentText;
}

QWidget *PendingUploadScreen::buildQueuedCard(const UploadAudioModel &entry) {
    QVBoxLayout *lines = nullptr;
    QWidget *holder = buildCard(entry, &lines);
    QLabel *state = line(stateText(entry), QStringLiteral("pendingUploadState"));
    state->setWordWrap(true);
    lines->addWidget(state);
    if (!entry.refusal)
        return holder;
    // A refusal may have passed (a service that was down): the provider need not wait for the
    // next start.
    auto *row = new QHBoxLayout;
    auto *now = new QPushButton(QStringLiteral("Send now"));
    now->setObjectName(QStringLiteral("pendingUploadSendNow"));
    row->addWidget(now);
    row->addStretch(1);
    lines->addLayout(row);
    connect(now, &QPushButton::clicked, this, [now] {
        // Keeps a second click from starting another round while this one runs.
        now->setEnabled(false);
        // The lambda captures nothing and takes the button as a parameter. Parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // end of this statement, before the coroutine resumes. The other handlers do the same.
        auto task = [] [[nodiscard]] (QPointer<QPushButton> button) -> QCoro::Task<> {
            co_await independent_threads::startUploadOfflineAudios();
            // The button comes back whatever the round achieved, as no result is looked at here.
            if (button)
                button->setEnabled(true);
        }(QPointer<QPushButton>(now));
        detached(std::move(task), "send the pending uploads now");
    });
    return holder;
}

QWidget *PendingUploadScreen::buildUnconfirmedCard(const UploadAudioModel &entry) {
    QVBoxLayout *lines = nullptr;
    QWidget *holder = buildCard(entry, &lines);
    QLabel *note = line(unconfirmedText, QStringLiteral("pendingUploadUnconfirmed"));
    note->setWordWrap(true);
    lines->addWidget(note);
    auto [again, drop] =
        actionRow(lines, QStringLiteral("Send again"), QStringLiteral("pendingUploadSendAgain"));
    // Weak, because the card can be gone by the time a send or a deletion finishes.
    const QPointer<QWidget> card(holder);
    connect(again, &QPushButton::clicked, this, [again, drop, card, entry] {
        // Both buttons go off together, so the recording cannot be deleted from this card while it
        // is being sent.
        again->setEnabled(false);
        drop->setEnabled(false);
        auto task = [] [[nodiscard]] (UploadAudioModel taken, QPointer<QWidget> shown,
                                      QPointer<QPushButton> a, QPointer<QPushButton> d) -> QCoro::Task<> {
            const bool sent = co_await independent_threads::sendTakenAgain(taken);
            // Success removes the card and failure gives both buttons back. If the card is already
            // gone, its buttons are gone with it, so the second branch does nothing either.
            if (sent && shown)
                shown->deleteLater();
            else if (a && d) {
                a->setEnabled(true);
                d->setEnabled(true);
            }
        }(entry, card, QPointer<QPushButton>(again), QPointer<QPushButton>(drop));
        detached(std::move(task), "send a recording again");
    });
    connect(drop, &QPushButton::clicked, this, [this, card, entry] {
        auto task = [] [[nodiscard]] (QPointer<QWidget> screen, UploadAudioModel taken,
                                      QPointer<QWidget> shown) -> QCoro::Task<> {
            // Nothing is touched until the provider has said yes.
            if (!co_await confirmDelete(screen))
                co_return;
            // The deletion stands before the test of the card: once confirmed, it runs even if the
            // screen closes in the meantime. The card goes only when the deletion reports success.
            if (co_await independent_threads::deleteTakenUpload(taken) && shown)
                shown->deleteLater();
        }(QPointer<QWidget>(this), entry, card);
        detached(std::move(task), "delete a recording");
    });
    return holder;
}

QWidget *PendingUploadScreen::buildUnqueuedCard(const QString &path) {
    QVBoxLayout *lines = nullptr;
    QWidget *holder = newCard(this, lines);
    const QFileInfo file(path);
    lines->addWidget(line(QStringLiteral("Recording : ") + recording_owners::shownName(path),
                          QStringLiteral("pendingUploadRecording")));
    // When the recording began, as the offer at start-up says it.
    const QDateTime began = recording_owners::startedAt(path);
    lines->addWidget(line(QStringLiteral("Recorded : ") + DateTypes::toDisplayDate(began) + QLatin1Char(' ') +
                              DateTypes::toNormalTime(began),
                          QStringLiteral("pendingUploadRecorded")));
    lines->addWidget(line(unqueuedText, QStringLiteral("pendingUploadUnqueued")));

    // Sent with the patient's details the provider gives here (none: an unknown patient).
    auto *form = new QHBoxLayout;
    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("pendingUploadPatientName"));
    name->setPlaceholderText(QStringLiteral("Patient Name"));
    auto *gender = new QComboBox;
    gender->setObjectName(QStringLiteral("pendingUploadPatientGender"));
    gender->addItems({QStringLiteral("Unspecified"), QStringLiteral("Male"), QStringLiteral("Female")});
    auto *age = new QLineEdit;
    age->setObjectName(QStringLiteral("pendingUploadPatientAge"));
    age->setPlaceholderText(QStringLiteral("Age (Optional)"));
    // The validator is a child of the field and is deleted with it.
    age->setValidator(new QIntValidator(0, 116, age));
    auto *reason = new QLineEdit;
    reason->setObjectName(QStringLiteral("pendingUploadPatientReason"));
    reason->setPlaceholderText(QStringLiteral("Reason for Visit (Optional)"));
    reason->setMaxLength(225);
    form->addWidget(name, 2);
    form->addWidget(gender, 1);
    form->addWidget(age, 1);
    form->addWidget(reason, 3);
    lines->addLayout(form);
    // Stays hidden until the Upload handler has a complaint about the name to show.
    QLabel *problem = line(QString(), QStringLiteral("pendingUploadProblem"));
    problem->hide();
    lines->addWidget(problem);

    auto [upload, drop] = actionRow(lines, QStringLiteral("Upload"), QStringLiteral("pendingUploadQueue"));
    const QPointer<QWidget> card(holder);
    connect(upload, &QPushButton::clicked, this, [upload, name, gender, age, reason, problem, path] {
        // Trimming comes first, so a name of spaces only counts as empty and skips the check, like
        // a field left blank.
        const QString typed = name->text().trimmed();
        if (!typed.isEmpty()) {
            if (const std::optional<QString> bad =
                    Validators::validateName(typed, QStringLiteral("Patient Name"))) {
                problem->setText(*bad);
                problem->show();
                // Returns before the button is disabled, so the name can be corrected and sent
                // with another click.
                return;
            }
        }
        problem->hide();
        upload->setEnabled(false);
        independent_threads::RecoveredPatient patient;
        patient.name = typed;
        // The gender goes on as the text shown, so an untouched box passes the word Unspecified.
        // An age left blank passes as an empty string.
        patient.gender = gender->currentText();
        patient.age = age->text();
        patient.reason = DevDebugExtension::capitalize(reason->text().trimmed());
        auto task = [] [[nodiscard]] (QString file, independent_threads::RecoveredPatient who,
                                      QPointer<QPushButton> button) -> QCoro::Task<> {
            const bool queued = co_await independent_threads::queueUnreferencedRecording(file, who);
            // Only a failed attempt gives the button back. After a success it stays disabled, so
            // this card cannot queue the same file twice.
            if (button && !queued)
                button->setEnabled(true);
        }(path, patient, QPointer<QPushButton>(upload));
        detached(std::move(task), "queue an unreferenced recording");
    });
    connect(drop, &QPushButton::clicked, this, [this, card, path] {
        auto task = [] [[nodiscard]] (QPointer<QWidget> screen, QString file,
                                      QPointer<QWidget> shown) -> QCoro::Task<> {
            if (!co_await confirmDelete(screen))
                co_return;
            // Unlike the deletion of an unconfirmed upload, this one is a plain call with its
            // answer at once, so the only wait here is the question.
            if (independent_threads::deleteUnreferencedRecording(file) && shown)
                shown->deleteLater();
        }(QPointer<QWidget>(this), path, card);
        detached(std::move(task), "delete a recovered recording");
    });
    return holder;
}
