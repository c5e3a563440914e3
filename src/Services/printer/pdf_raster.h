#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

// Turns a PDF document into page images at 72 dots per inch (one pixel per point), delivered one
// by one in page order. The screens take any rasteriser, so that tests can hand pages over at
// their own pace.
class PageRasterizer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts on the bytes; pages arrive through pageReady, then finished (or failed).
    virtual void start(QByteArray pdf) = 0;

Q_SIGNALS:
    void pageReady(int index, QImage image);
    void finished(int pageCount);
    void failed();
};

// QtPdf on a thread of its own; each page is drawn on white (the renderer leaves the paper
// transparent). Pages not delivered when the rasteriser goes are dropped.
class PdfPageRasterizer : public PageRasterizer {
    Q_OBJECT
public:
    explicit PdfPageRasterizer(QObject *parent = nullptr);
    ~PdfPageRasterizer() override;
    void start(QByteArray pdf) override;

private:
    QThread mThread;
    // Lives on the thread and runs the jobs there.
    std::unique_ptr<QObject> mWorker;
    std::shared_ptr<std::atomic_bool> mStop = std::make_shared<std::atomic_bool>(false);
};

namespace pdf_raster {
// The pages of the document (the first `limit` of them when it is not negative), on the calling
// thread; empty when it cannot be read.
QList<QImage> renderAll(const QByteArray &pdf, int limit = -1);
} // namespace pdf_raster
