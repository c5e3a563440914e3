#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the provider picked: the file names and full paths, in the same order (one file today).
struct FilePickResult {
    QStringList names;
    QStringList paths;

    QString path() const { return paths.value(0); }
};

// Lets the provider pick one audio file (m4a, mp3, wav) or one image (jpg, png).
class FilePickerServices {
public:
    // Shows an open dialog with the given caption and name filter ("Audio (*.m4a *.mp3 *.wav)")
    // and returns the chosen paths; empty when cancelled.
    using Dialog = std::function<QStringList(const QString &caption, const QString &filter)>;

    // Without a dialog the default one is used: the toolkit's file-open dialog, which the view
    // layer sets at start-up (the services know no widgets).
    explicit FilePickerServices(Dialog dialog = {});
    void setDialog(Dialog dialog);
    static void setDefaultDialog(Dialog dialog);

    // None when the dialog was cancelled, or the choice is not an existing file with one of the
    // offered extensions, or anything failed. Never throws.
    [[nodiscard]] QCoro::Task<std::optional<FilePickResult>> selectFiles(bool isAudio);

    static QStringList extensions(bool isAudio);
    static QString filter(bool isAudio);

private:
    std::optional<FilePickResult> pick(bool isAudio);

    Dialog mDialog;
};
