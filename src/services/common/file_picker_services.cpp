/*
 * Lets the provider choose one audio or image file through an injected dialog and checks the
 * choice before handing it on. The coroutine runs pick to its end without suspending. pick takes
 * the instance's dialog or else the process-wide default, and accepts only a readable file whose
 * suffix is in the same list that built the dialog's filter. Cancelling, a missing dialog, an
 * exception and an unsuitable file all end in the same empty optional.
 */
#include "services/common/file_picker_services.h"

#include "base/common/logging.h"

#include <QFileInfo>

namespace {

// Built on first use and empty until setDefaultDialog fills it, so pick has to test for an empty
// function.
FilePickerServices::Dialog &defaultDialog() {
    static FilePickerServices::Dialog dialog;
    return dialog;
}

} // namespace

FilePickerServices::FilePickerServices(Dialog dialog) {
    setDialog(std::move(dialog));
}

void FilePickerServices::setDialog(Dialog dialog) {
    mDialog = std::move(dialog);
}

void FilePickerServices::setDefaultDialog(Dialog dialog) {
    defaultDialog() = std::move(dialog);
}

QStringList FilePickerServices::extensions(bool isAudio) {
    return isAudio ? QStringList{QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("wav")}
                   : QStringList{QStringLiteral("jpg"), QStringLiteral("png")};
}

// For images the patterns are "*.jpg" and "*.png", which gives "Images (*.jpg *.png)".
QString FilePickerServices::filter(bool isAudio) {
    QStringList patterns;
    for (const QString &extension : extensions(isAudio))
        patterns.append(QStringLiteral("*.") + extension);
    return (isAudio ? QStringLiteral("Audio (") : QStringLiteral("Images (")) +
           patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QCoro::Task<std::optional<FilePickResult>> FilePickerServices::selectFiles(bool isAudio) {
    co_return pick(isAudio);
}

std::optional<FilePickResult> FilePickerServices::pick(bool isAudio) {
    const Dialog &dialog = mDialog ? mDialog : defaultDialog();
    if (!dialog)
        return std::nullopt;
    QStringList chosen;
    try {
        chosen = dialog(isAudio ? QStringLiteral("Choose an audio file") : QStringLiteral("Choose an image"),
                        filter(isAudio));
    } catch (...) {
        qCWarning(klvrDev) << "The file picker failed";
        return std::nullopt;
    }
    if (chosen.isEmpty())
        return std::nullopt;
    // The dialog lets the user type any name: hold the choice to what was offered.
    const QStringList allowed = extensions(isAudio);
    FilePickResult result;
    // Only the first path counts, even when a dialog returns several.
    for (const QString &path : std::as_const(chosen).first(1)) {
        const QFileInfo info(path);
        // The suffix is compared in lower case, so "Scan.JPG" passes as "jpg".
        if (!info.isFile() || !info.isReadable() || !allowed.contains(info.suffix().toLower()))
            return std::nullopt;
        result.names.append(info.fileName());
        result.paths.append(info.absoluteFilePath());
    }
    // The user's own names can carry patient details: only their kind goes to the log.
    QStringList kinds;
    for (const QString &name : std::as_const(result.names))
        kinds.append(QFileInfo(name).suffix().toLower());
    qCDebug(klvrDev).noquote() << "Given files names =>" << kinds.join(QStringLiteral(", "));
    qCDebug(klvrDev).noquote() << "Given files paths =>" << result.paths.size()
                               << "file(s) outside the client";
    return result;
}
