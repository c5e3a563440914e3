#pragma once

// A server or user text that holds markup. Shown as rich text it loses its tags and loads the
// picture it names: a tall local file here, so that a load shows as the height of the label.

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

namespace test_support {

class MarkupText {
public:
    static constexpr int pictureHeight = 400;

    MarkupText() {
        QImage picture(8, pictureHeight, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(mDir.filePath(QStringLiteral("tall.png")));
    }

    // A name as a careless or hostile server might send it.
    QString text() const {
        return QStringLiteral("<img src=\"%1\">Ann & <b>Bo</b>")
            .arg(QUrl::fromLocalFile(mDir.filePath(QStringLiteral("tall.png"))).toString());
    }

private:
    QTemporaryDir mDir;
};

// The label shows its text as the characters it holds, and so loads nothing the text names.
inline bool showsPlain(const QLabel *label) {
    if (!label)
        return false;
    const bool plain = label->textFormat() == Qt::PlainText ||
                       (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
    return plain && label->sizeHint().height() < MarkupText::pictureHeight;
}

// A tool tip shows `text` as the characters it holds: a tip label reads it as rich text whenever it
// looks like markup, so the markup must come escaped, and no picture it names may load.
inline bool tipShowsPlain(const QString &tip, const QString &text) {
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    // A tip laid out in a table has frame marks and line ends around its text.
    QString plain = shown.toPlainText();
    plain.remove(QChar(0xFDD0)).remove(QChar(0xFDD1));
    return plain.trimmed() == text && shown.size().height() < MarkupText::pictureHeight;
}

} // namespace test_support
