#pragma once

#include "base/visits/upload_audio_model.h"

#include <QList>
#include <QStringList>
#include <QWidget>

// The recordings waiting in the pending-upload queue, one read-only card each, in queue order,
// then the recordings kept in the client's folder that no entry names, each with the offer to
// queue it as a new visit. Shows the lists it was given; it does not follow later changes.
class PendingUploadScreen : public QWidget {
    Q_OBJECT
public:
    explicit PendingUploadScreen(QList<UploadAudioModel> uploads, QStringList unqueued = {},
                                 QWidget *parent = nullptr);

    const QList<UploadAudioModel> &uploads() const { return mUploads; }
    const QStringList &unqueued() const { return mUnqueued; }

    // An entry's day ("yyyy-MM-dd" as stored) in the client's date form; other text as it is.
    static QString shownDate(const QString &stored);

    inline static const QString unqueuedText =
        QStringLiteral("Not in the upload queue. It is kept until it is uploaded.");

private:
    QWidget *buildCard(const UploadAudioModel &entry);
    QWidget *buildUnqueuedCard(const QString &path);

    QList<UploadAudioModel> mUploads;
    QStringList mUnqueued;
};
