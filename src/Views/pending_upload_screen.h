#pragma once

#include "Models/upload_audio_model/upload_audio_model.h"

#include <QList>
#include <QWidget>

// The recordings waiting in the pending-upload queue, one read-only card each, in queue order.
// Shows the list it was given; it does not follow later changes of the queue.
class PendingUploadScreen : public QWidget {
    Q_OBJECT
public:
    explicit PendingUploadScreen(QList<UploadAudioModel> uploads, QWidget *parent = nullptr);

    const QList<UploadAudioModel> &uploads() const { return mUploads; }

private:
    QWidget *buildCard(const UploadAudioModel &entry);

    QList<UploadAudioModel> mUploads;
};
