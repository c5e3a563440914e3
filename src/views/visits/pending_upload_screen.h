#pragma once

#include "base/visits/upload_audio_model.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// The recordings waiting in the pending-upload queue, one card each, in queue order, saying whether
// the service refused it (with its words, and the offer to send it now) or it was not sent;
// then the uploads the service took but its visit list has not shown in time, each with the
// offer to send it again or delete it; then the recordings kept in the client's folder that no
// entry names, each with the offer to queue it as a new visit. Shows the lists it was given; a
// card whose choice was carried out goes.
class PendingUploadScreen : public QWidget {
    Q_OBJECT
public:
    explicit PendingUploadScreen(QList<UploadAudioModel> uploads, QStringList unqueued = {},
                                 QList<UploadAudioModel> unconfirmed = {}, QWidget *parent = nullptr);

    const QList<UploadAudioModel> &uploads() const { return mUploads; }
    const QStringList &unqueued() const { return mUnqueued; }
    const QList<UploadAudioModel> &unconfirmed() const { return mUnconfirmed; }

    // An entry's day ("yyyy-MM-dd" as stored) in the client's date form; other text as it is.
    static QString shownDate(const QString &stored);

    inline static const QString unqueuedText =
        QStringLiteral("Not in the upload queue. It is kept until it is uploaded.");
    inline static const QString unconfirmedText = QStringLiteral(
        "Sent, but not confirmed by the service: it has not shown up in your visit list. It is kept until "
        "you send it again or delete it.");
    inline static const QString notSentText =
        QStringLiteral("Not sent yet. It goes once the service can be reached.");
    // What a queued recording's card says of it: refused by the service, with its words (and the
    // offer to send it now), or not sent.
    static QString stateText(const UploadAudioModel &entry);
    inline static const QString deleteQuestion =
        QStringLiteral("Delete this recording? It cannot be recovered.");

private:
    QWidget *buildCard(const UploadAudioModel &entry, QVBoxLayout **lines = nullptr);
    QWidget *buildQueuedCard(const UploadAudioModel &entry);
    QWidget *buildUnconfirmedCard(const UploadAudioModel &entry);
    QWidget *buildUnqueuedCard(const QString &path);

    QList<UploadAudioModel> mUploads;
    QStringList mUnqueued;
    QList<UploadAudioModel> mUnconfirmed;
};
