#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

// Turns the pages of a PDF document into images at 72 dots per inch (one pixel per point), one
// page at a time as they are asked for. The screens take any rasteriser, so that tests can hand
// pages over at their own pace.
class PageRasterizer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens the bytes: the page count arrives through opened, or failed when they cannot be read.
    virtual void start(QByteArray pdf) = 0;
    // Asks for one page's image, which arrives through pageReady. A page asked for while an
    // earlier request still waits takes its place: only the page last asked for is made.
    virtual void request(int index) = 0;

Q_SIGNALS:
    void opened(int pageCount);
    void pageReady(int index, QImage image);
    void failed();
};

// QtPdf on a thread of its own, which keeps the document open between requests; each page is drawn
// on white (the renderer leaves the paper transparent). Nothing it makes is kept: the page goes to
// whoever asked. Requests still waiting when the rasteriser goes are dropped.
class PdfPageRasterizer : public PageRasterizer {
    Q_OBJECT
public:
    explicit PdfPageRasterizer(QObject *parent = nullptr);
    ~PdfPageRasterizer() override;
    void start(QByteArray pdf) override;
    void request(int index) override;

private:
    QThread mThread;
    // Lives on the thread, holds the open document and runs the jobs there.
    std::unique_ptr<QObject> mWorker;
    std::shared_ptr<std::atomic_bool> mStop = std::make_shared<std::atomic_bool>(false);
    // The page last asked for; a job for another page is skipped.
    std::shared_ptr<std::atomic_int> mWanted = std::make_shared<std::atomic_int>(-1);
};

namespace pdf_raster {
// The pages of the document (the first `limit` of them when it is not negative), on the calling
// thread; empty when it cannot be read.
QList<QImage> renderAll(const QByteArray &pdf, int limit = -1);
} // namespace pdf_raster
