#include "services/print/pdf_raster.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include <functional>

namespace {

// The page on white, one pixel per point; a null image when it cannot be drawn.
QImage renderPage(QPdfDocument &document, int index) {
    const QSize size = document.pagePointSize(index).toSize();
    const QImage rendered = document.render(index, size);
    if (rendered.isNull())
        return {};
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.drawImage(0, 0, rendered);
    }
    return page;
}

// Renders page after page, calling `deliver` with each; false when the document cannot be read.
bool renderPages(const QByteArray &pdf, const std::function<bool(int, QImage)> &deliver) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return false;
    for (int i = 0; i < document.pageCount(); ++i) {
        QImage page = renderPage(document, i);
        if (page.isNull())
            return false;
        if (!deliver(i, std::move(page)))
            return true;
    }
    return true;
}

// The open document on the rasteriser's thread.
class RasterWorker : public QObject {
public:
    // Children, so that they move to the thread with it.
    RasterWorker() : buffer(this), document(this) {}
    QBuffer buffer;
    QPdfDocument document;
    bool ready = false;
};

} // namespace

PdfPageRasterizer::PdfPageRasterizer(QObject *parent) : PageRasterizer(parent), mWorker(new RasterWorker) {
    mThread.setObjectName(QStringLiteral("pdf raster"));
    mWorker->moveToThread(&mThread);
}

PdfPageRasterizer::~PdfPageRasterizer() {
    // The running job stops before its page is handed over; what it had posted here goes with
    // this object.
    mStop->store(true);
    mThread.quit();
    mThread.wait();
    mWorker.reset();
}

void PdfPageRasterizer::start(QByteArray pdf) {
    if (!mThread.isRunning())
        mThread.start();
    // This object outlives every job (its destructor waits for the thread), and results posted to
    // it are dropped when it goes, so the job may name it.
    PdfPageRasterizer *self = this;
    std::shared_ptr<std::atomic_bool> stop = mStop;
    auto *worker = static_cast<RasterWorker *>(mWorker.get());
    QMetaObject::invokeMethod(worker, [pdf, self, stop, worker] {
        worker->document.close();
        worker->buffer.close();
        worker->buffer.setData(pdf);
        worker->buffer.open(QIODevice::ReadOnly);
        worker->document.load(&worker->buffer);
        worker->ready =
            worker->document.status() == QPdfDocument::Status::Ready && worker->document.pageCount() > 0;
        if (stop->load())
            return;
        const bool ok = worker->ready;
        const int count = ok ? worker->document.pageCount() : 0;
        QMetaObject::invokeMethod(
            self,
            [self, ok, count] {
                if (ok)
                    Q_EMIT self->opened(count);
                else
                    Q_EMIT self->failed();
            },
            Qt::QueuedConnection);
    });
}

void PdfPageRasterizer::request(int index) {
    if (!mThread.isRunning() || !mWorker)
        return;
    mWanted->store(index);
    PdfPageRasterizer *self = this;
    std::shared_ptr<std::atomic_bool> stop = mStop;
    std::shared_ptr<std::atomic_int> wanted = mWanted;
    auto *worker = static_cast<RasterWorker *>(mWorker.get());
    QMetaObject::invokeMethod(worker, [self, stop, wanted, worker, index] {
        // A later request took this one's place: its page is made instead.
        if (stop->load() || wanted->load() != index || !worker->ready || index < 0 ||
            index >= worker->document.pageCount())
            return;
        const QImage page = renderPage(worker->document, index);
        if (stop->load())
            return;
        QMetaObject::invokeMethod(
            self,
            [self, index, page] {
                if (page.isNull())
                    Q_EMIT self->failed();
                else
                    Q_EMIT self->pageReady(index, page);
            },
            Qt::QueuedConnection);
    });
}

namespace pdf_raster {
QList<QImage> renderAll(const QByteArray &pdf, int limit) {
    QList<QImage> out;
    if (!renderPages(pdf, [&](int, QImage image) {
            out.append(std::move(image));
            return limit < 0 || out.size() < limit;
        }))
        return {};
    return out;
}
} // namespace pdf_raster
