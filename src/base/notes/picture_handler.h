#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTextObjectInterface>

class QTextDocument;

namespace rich_text {

// Lays out and paints a document's pictures: at their own size where that fits, else scaled down
// to the width the paragraph has (and to the height a printed page's body allows, when the
// document names one), never wider. On screen a scaled picture is painted from a copy made once
// at its shown size, so a repaint does not scale a large picture again.
class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    // A picture of the document by its address, decoded, and the copy last painted of it scaled.
    struct Known {
        QString name;
        QImage image;
        QImage shown;
        QSize shownSize;
    };
    QImage picture(QTextDocument *document, const QString &name);
    Known *known(const QString &name);
    QList<Known> mKnown;
};
// Set on a document while its markup is read (its pictures may not have their addresses yet):
// the handler looks none up meanwhile, and lays each out when it has its address.
inline constexpr char readingMarkupProperty[] = "klvrReadingMarkup";
// Registers the handler on the document's layout, once; called by whatever lays a note's
// document out (the section's view and editor, the printed note) before it does.
void handlePictures(QTextDocument &document);
// The tallest a picture may be laid out in the document, in the layout's units (none: 0).
void setPictureHeightLimit(QTextDocument &document, qreal height);
// Pictures of the paragraphs between the two positions that the layout moved below text of their
// own paragraph (too wide to stand beside it): Qt gives the line of text they left their height
// too, a blank where the picture seems to belong. Their positions, for a line break before each,
// which lays them out where they show anyway without the blank. The document is laid out there.
QList<int> picturesPushedDown(QTextDocument &document, int from, int to);
// Those line breaks put in all over a document no one edits or saves (a printed note's), laid out
// at its width.
void breakBeforePushedPictures(QTextDocument &document);

} // namespace rich_text
