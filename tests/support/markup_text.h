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

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QStringList>
#include <QWidget>

namespace test_support {

// The texts a widget paints, as its painter hands them to the paint engine: text shown as rich
// text reaches the engine without its tags, plain text with every character it holds.
class PaintedTexts : public QPaintDevice {
public:
    explicit PaintedTexts(QSize size) : mSize(size) {}
    ~PaintedTexts() override = default;

    static QStringList of(QWidget *widget) {
        PaintedTexts device(widget->size());
        widget->render(&device);
        return device.mEngine.texts;
    }

    QPaintEngine *paintEngine() const override { return &mEngine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return mSize.width();
        case PdmHeight:
            return mSize.height();
        case PdmWidthMM:
            return mSize.width() * 254 / 960;
        case PdmHeightMM:
            return mSize.height() * 254 / 960;
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // Shapes draw nothing; the defaults call one another in a circle.
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawEllipse(const QRect &) override {}
        void drawPoints(const QPointF *, int) override {}
        void drawPoints(const QPoint *, int) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append(item.text()); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };
    QSize mSize;
    mutable Engine mEngine;
};

} // namespace test_support
