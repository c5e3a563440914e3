#pragma once

#include "base/common/shown_back.h"
#include "base/notes/addendum.h"
#include "state/notes/addendum_bloc.h"
#include "views/shell/unsaved_work.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ApiServices;
class DecoratedTextField;
class GradientButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace recorder {
class RecorderController;
class WaveformView;
} // namespace recorder

// The raised " Addendum" button that opens the recorder panel.
class AddendumButton : public QWidget {
    Q_OBJECT
public:
    explicit AddendumButton(std::function<void()> onPressed, QWidget *parent = nullptr);
    QPushButton *button() const { return mButton; }

private:
    QPushButton *mButton;
};

// The panel of one addendum: a spoken part recorded here (record, pause, resume, stop) and a
// written part, uploaded together with "Save Addentum". A failed upload keeps everything for
// another try; the addendum is let go, and its recording's file deleted, only once the note's
// addenda list it.
class AddendumRecorder : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    AddendumRecorder(ApiServices &api, QString audioId, QWidget *parent = nullptr);
    ~AddendumRecorder() override;

    const QString audioId;

    static inline const QString failedText = QStringLiteral("The addendum could not be uploaded.");
    static inline const QString notShownText =
        QStringLiteral("Sent. The note does not show the addendum yet; it is kept here until it does.");
    static inline const QString saveText = QStringLiteral("Save Addentum");
    // The button while the panel holds the addendum the service took and the note does not list yet.
    static inline const QString lookAgainText = QStringLiteral("Look again");
    static inline const QString workTitle = QStringLiteral("Addendum");

    // The panel's stage: "new", "recording", "paused" or "stopped".
    QString stage() const;
    bool saveEnabled() const;
    // The elapsed recording time as "HH:MM:SS", renewed at every amplitude reading.
    QString elapsedText() const { return mElapsedText; }
    bool uploading() const { return mUploading; }
    // Sent and taken, not yet listed among the note's addenda.
    bool awaitingList() const { return mAwaited.has_value() && mTaken; }
    // The panel holds, unchanged, the addendum the service took: Save looks again, sends nothing.
    bool holdsSent() const;
    // The addenda a load of the note lists, or none when the note could not be loaded: the
    // addendum is forgotten (and its recording deleted) only once a list shows it.
    void listed(const std::optional<QList<Addendum>> &addenda);
    bool holdsSomething() const;

    // For the tests' eyes.
    QPushButton *recordCard() const { return mCard; }
    QToolButton *pauseButton() const { return mPause; }
    QToolButton *resumeButton() const { return mResume; }
    QToolButton *stopButton() const { return mStop; }
    QToolButton *closeButton() const { return mClose; }
    GradientButton *saveButton() const { return mSave; }
    DecoratedTextField *textField() const { return mText; }
    QLabel *errorLabel() const { return mError; }
    // Under the Save button while there is nothing to save: why it does not take a click.
    QLabel *emptyHint() const { return mEmptyHint; }
    static constexpr const char *emptyText = "Record an addendum or type a description to save it.";
    recorder::RecorderController *controller() const { return mRecorder; }

    void start();
    void pause();
    void resume();
    void stop();
    void save();
    // The cross: straight back to the button when nothing is held, else after the unsaved-work
    // question.
    void close();

    // Held and not on its way; what the service took is not unsaved, listed or not.
    bool hasUnsavedChanges() const override { return holdsSomething() && !mUploading && !holdsSent(); }
    QString unsavedTitle() const override { return workTitle; }
    // Uploads the addendum; completes true once the service took it (a refused one keeps it all).
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    void discardUnsaved() override { reset(); }

Q_SIGNALS:
    // An upload's answer and the addenda listed after it: `accepted` when the service took it or
    // lists it.
    void uploadFinished(bool accepted);

private:
    void rebuild();
    void textChanged(const QString &text);
    void reset();
    void showProblem(const QString &text);
    // What was sent, and what a list must show: an addendum it did not list before, with this
    // description and audio.
    struct Awaited {
        QString description;
        std::optional<QString> recording;
        shown_back::Awaited record;
    };
    // The recording the panel holds, if its file is there.
    std::optional<QString> heldRecording() const;
    // Reads the note again for the addendum awaited.
    void lookAgain();
    [[nodiscard]] static QCoro::Task<> closeSettled(QPointer<AddendumRecorder> self);
    [[nodiscard]] static QCoro::Task<> upload(QPointer<AddendumRecorder> self, ApiServices &api,
                                              QString audioId, std::optional<QString> path,
                                              QString description, std::optional<qint64> seconds);

    ApiServices &mApi;
    recorder::RecorderController *mRecorder = nullptr;
    // None: nothing recorded yet; true: recording (also while paused); false: stopped.
    std::optional<bool> mRecording;
    bool mPaused = false;
    bool mSaveDisabled = true;
    bool mUploading = false;
    QString mElapsedText = QStringLiteral("00:00:00");
    QString mFile;
    std::optional<Awaited> mAwaited;
    // The service took the one awaited.
    bool mTaken = false;

    QToolButton *mClose = nullptr;
    QPushButton *mCard = nullptr;
    QStackedWidget *mCardFace = nullptr;
    recorder::WaveformView *mWave = nullptr;
    QLabel *mCardText = nullptr;
    QWidget *mControls = nullptr;
    QToolButton *mPause = nullptr;
    QToolButton *mResume = nullptr;
    QToolButton *mStop = nullptr;
    DecoratedTextField *mText = nullptr;
    GradientButton *mSave = nullptr;
    QLabel *mError = nullptr;
    QLabel *mEmptyHint = nullptr;
};

// The note view's addendum area: AddendumButton or AddendumRecorder, as its AddendumBloc says. The
// note view keeps it over the reloads of the note, so that a reload started elsewhere does not
// throw away an addendum being recorded.
class AddendumArea : public QWidget {
    Q_OBJECT
public:
    // `api` is handed on to the recorder panel, which uploads the addendum.
    AddendumArea(ApiServices &api, QString audioId, QWidget *parent = nullptr);

    AddendumBloc *bloc() const { return mBloc; }
    AddendumButton *addendumButton() const { return mButton; }
    AddendumRecorder *recorder() const { return mRecorder; }

    // The addenda of each load of the note (none when the load failed), for the panel's addendum
    // that waits to be listed.
    void addendaListed(const std::optional<QList<Addendum>> &addenda);
    // The ids of the addenda last listed.
    const QSet<QString> &listedIds() const { return mListedIds; }

private:
    void stateChanged();

    ApiServices &mApi;
    const QString mAudioId;
    QSet<QString> mListedIds;
    AddendumBloc *mBloc;
    QPointer<AddendumButton> mButton;
    QPointer<AddendumRecorder> mRecorder;
};
