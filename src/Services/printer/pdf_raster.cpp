#include "Services/printer/pdf_raster.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include <functional>

namespace {

// Renders page after page, calling `deliver` with each; false when the document cannot be read.
bool renderPages(const QByteArray &pdf, const std::function<bool(int, QImage)> &deliver, int *count) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return false;
    *count = document.pageCount();
    for (int i = 0; i < document.pageCount(); ++i) {
        const QSize size = document.pagePointSize(i).toSize();
        const QImage rendered = document.render(i, size);
        if (rendered.isNull())
            return false;
        QImage page(size, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.drawImage(0, 0, rendered);
        }
        if (!deliver(i, page))
            return true;
    }
    return true;
}

} // namespace

PdfPageRasterizer::PdfPageRasterizer(QObject *parent) : PageRasterizer(parent), mWorker(new QObject) {
    mThread.setObjectName(QStringLiteral("pdf raster"));
    mWorker->moveToThread(&mThread);
}

PdfPageRasterizer::~PdfPageRasterizer() {
    // The running job stops at its next page; what it had posted here goes with this object.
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
    QMetaObject::invokeMethod(mWorker.get(), [pdf, self, stop] {
        int count = 0;
        const bool ok = renderPages(
            pdf,
            [&](int index, QImage image) {
                if (stop->load())
                    return false;
                QMetaObject::invokeMethod(
                    self, [self, index, image] { Q_EMIT self->pageReady(index, image); },
                    Qt::QueuedConnection);
                return true;
            },
            &count);
        if (stop->load())
            return;
        QMetaObject::invokeMethod(
            self,
            [self, ok, count] {
                if (ok)
                    Q_EMIT self->finished(count);
                else
                    Q_EMIT self->failed();
            },
            Qt::QueuedConnection);
    });
}

namespace pdf_raster {
QList<QImage> renderAll(const QByteArray &pdf, int limit) {
    QList<QImage> out;
    int count = 0;
    if (!renderPages(
            pdf,
            [&](int, QImage image) {
                out.append(image);
                return limit < 0 || out.size() < limit;
            },
            &count))
        return {};
    return out;
}
} // namespace pdf_raster
