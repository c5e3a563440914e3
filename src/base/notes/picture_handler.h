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

} // namespace rich_text
