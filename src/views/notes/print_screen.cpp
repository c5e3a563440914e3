#include "views/notes/print_screen.h"
#include "base/common/bidi_text.h"

#include "base/common/detached.h"
#include "base/common/logging.h"
#include "base/visits/file_size.h"
#include "services/common/local_datas.h"
#include "services/common/storage_services.h"
#include "services/server/dio_services.h"
#include "state/common/outcome_messages.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/page_bar.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

PrintScreen::RasterizerFactory &rasterizerFactory() {
    static PrintScreen::RasterizerFactory factory;
    return factory;
}

PrintScreen::PrintOpener &printOpener() {
    static PrintScreen::PrintOpener opener;
    return opener;
}

} // namespace

void PrintScreen::setRasterizerFactory(RasterizerFactory factory) {
    rasterizerFactory() = std::move(factory);
}

void PrintScreen::setPrintOpener(PrintOpener opener) {
    printOpener() = std::move(opener);
}

QString PrintScreen::pdfWriteFailure(const QString &reason) {
    return QStringLiteral("The PDF could not be written: %1.").arg(reason);
}

QString PrintScreen::writePdfFile(const QString &path, const QByteArray &pdf) {
    if (pdf.isEmpty())
        return QStringLiteral("the document could not be laid out");
    const qint64 free = DioServices::freeSpaceFor(path);
    if (free >= 0 && free < pdf.size())
        return QStringLiteral("there is not enough free space on the disk (%1 needed)")
            .arg(getFileSizeString(pdf.size()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A patient's note: the owner's alone, as every file the client writes (the file it replaces
    // would lend it its own permissions).
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (file.write(pdf) != pdf.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    // What the disk holds now is checked, not only what the writes said.
    if (QFileInfo(path).size() != pdf.size()) {
        QFile::remove(path);
        return QStringLiteral("the file on disk is not the whole document");
    }
    return QString();
}

bool PrintScreen::printTo(QPrinter &printer, const pdf_layout::Frame &document, const QByteArray &pdf,
                          QString *failure) {
    // Whoever can list a shared printer's queue reads the job's name: it names no patient. (The
    // note's own name stood there for the dialog, which proposes it for a file.)
    printer.setDocName(QString::fromLatin1(jobName));
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // The document's own bytes, as previewed: a printer painting into the file would leave an
        // empty one behind when the disk is full, and say nothing.
        const QString why =
            writePdfFile(printer.outputFileName(),
                         pdf.isEmpty() ? pdf_layout::writePdf(document, printer.docName()) : pdf);
        if (why.isEmpty())
            return true;
        qCInfo(klvrDev) << "the PDF could not be written";
        if (failure)
            *failure = pdfWriteFailure(why);
        return false;
    }
    // The document keeps its A4 frame in points, as in the preview.
    printer.setResolution(72);
    pdf_layout::setUpA4(printer);
    return pdf_layout::paint(document, printer);
}

QString PrintScreen::documentName(const QString &patientName, const Soap &soap) {
    QString name = bidi_text::withoutDirectionControls(patientName.simplified() + QLatin1Char(' ') +
                                                       soap.displayVisitDt.value_or(QString()).simplified());
    // Slashes of a date would read as folders; the print dialog cuts a name at its last dot as if
    // that began an extension.
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        name.replace(c, QLatin1Char('-'));
    name.remove(QLatin1Char('.'));
    return StorageServices::safeFileName(name.simplified(), QStringLiteral("Document"));
}

void PrintScreen::preparePrinter(QPrinter &printer, const QString &name) {
    printer.setDocName(name);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

void PrintScreen::openSystemPrintDialog(QWidget *parent, const pdf_layout::Frame &document,
                                        const QString &name, const QByteArray &pdf) {
    QPrinter printer;
    preparePrinter(printer, name);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Document"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString failure;
    if (printTo(printer, document, pdf, &failure))
        return;
    if (!failure.isEmpty())
        ContextExtension::toSnack(parent, failure);
    else
        qCInfo(klvrDev) << "the printer could not be painted on";
}

PrintScreen::PrintScreen(LocalDatas &local, ApiServices &api, DioServices &dio, QString patientName,
                         Soap soap, QStringList titles, QWidget *parent)
    : QWidget(parent), soap(std::move(soap)), patientName(std::move(patientName)), titles(std::move(titles)),
      mLocal(local) {
    setObjectName(QStringLiteral("printScreen"));
    theme_roles::setRole(this, "scaffold");
    setAttribute(Qt::WA_StyledBackground);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageBarOptions barOptions;
    barOptions.placement = PageBarOptions::Title::Centred;
    barOptions.margins = QMargins(8, 8, 8, 8);
    barOptions.titleName = QStringLiteral("barTitle");
    barOptions.escapeGoesBack = true;
    auto *bar = new PageBar(this, QStringLiteral("PDF View"), barOptions);
    QFont headingFont = bar->titleLabel()->font();
    headingFont.setPixelSize(20);
    headingFont.setBold(true);
    bar->titleLabel()->setFont(headingFont);
    mBack = bar->backButton();
    layout->addWidget(bar);

    mBody = new QStackedWidget(this);
    mLoader = new QWidget(mBody);
    auto *loaderLayout = new QVBoxLayout(mLoader);
    loaderLayout->addWidget(new LoaderWidget(8, mLoader), 0, Qt::AlignCenter);
    mBody->addWidget(mLoader);

    mFailure = widgets::plainLabel(QString::fromLatin1(failureText), mBody);
    mFailure->setObjectName(QStringLiteral("printFailure"));
    mFailure->setAlignment(Qt::AlignCenter);
    mBody->addWidget(mFailure);

    mViewer = new QWidget(mBody);
    auto *row = new QHBoxLayout(mViewer);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(12);
    row->addSpacing(20);
    mPrevious = new QPushButton(QStringLiteral("Previous"), mViewer);
    mPrevious->setObjectName(QStringLiteral("previous"));
    mPrevious->setCursor(Qt::PointingHandCursor);
    connect(mPrevious, &QPushButton::clicked, this, [this] { step(-1); });
    row->addWidget(mPrevious, 0, Qt::AlignVCenter);
    mPageView = new QLabel(mViewer);
    mPageView->setObjectName(QStringLiteral("pageView"));
    mPageView->setAlignment(Qt::AlignCenter);
    mPageView->setMinimumSize(1, 1);
    mPageView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    row->addWidget(mPageView, 1);
    mNext = new QPushButton(QStringLiteral("Next"), mViewer);
    mNext->setObjectName(QStringLiteral("next"));
    mNext->setCursor(Qt::PointingHandCursor);
    connect(mNext, &QPushButton::clicked, this, [this] { step(1); });
    row->addWidget(mNext, 0, Qt::AlignVCenter);
    row->addSpacing(20);
    mBody->addWidget(mViewer);
    layout->addWidget(mBody, 1);

    // The floating print button, over the bottom right corner of the page.
    mPrint = new QToolButton(this);
    mPrint->setObjectName(QStringLiteral("printButton"));
    theme_roles::setRole(mPrint, "fab");
    mPrint->setIcon(icons::icon(icons::IconName::Print, Qt::white, QSize(25, 25), this));
    mPrint->setIconSize(QSize(25, 25));
    mPrint->setFixedSize(56, 56);
    mPrint->setToolTip(QStringLiteral("Print"));
    mPrint->setCursor(Qt::PointingHandCursor);
    connect(mPrint, &QToolButton::clicked, this, [this] { print(); });
    mPrint->raise();

    const RasterizerFactory &factory = rasterizerFactory();
    mRasterizer = factory ? factory(this) : new PdfPageRasterizer(this);
    connect(mRasterizer, &PageRasterizer::opened, this, &PrintScreen::takePageCount);
    connect(mRasterizer, &PageRasterizer::pageReady, this, &PrintScreen::takePage);
    connect(mRasterizer, &PageRasterizer::failed, this, [this] {
        // A page that cannot be made later leaves the one on screen.
        if (mShown.isNull())
            fail();
    });
    showPage();

    detached(rasterPages(QPointer<PrintScreen>(this), mLocal, api, dio,
                         note_document::Input{this->patientName, this->soap, this->titles, mLocal.userInfo}),
             "print preview");
}

PrintScreen::~PrintScreen() = default;

QCoro::Task<> PrintScreen::rasterPages(QPointer<PrintScreen> self, const LocalDatas &local, ApiServices &api,
                                       DioServices &dio, note_document::Input input) {
    std::optional<pdf_layout::Frame> document;
    const QString title = documentName(input.patientName, input.soap);
    try {
        document = co_await note_document::printPagetoDoc(api, dio, std::move(input));
    } catch (const std::exception &e) {
        qCInfo(klvrDev) << "the note document could not be built:" << e.what();
    }
    if (document)
        outcome_messages::show(local, document->messages);
    if (!self)
        co_return;
    if (!document) {
        self->fail();
        co_return;
    }
    // The first page's image comes from the writing thread as soon as that page is laid out; the
    // page may be gone by then, so the image travels to this thread before the page is looked at.
    const pdf_layout::PageImageSink firstPage = [self](QImage image) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, image = std::move(image)]() mutable {
                if (self)
                    self->takeFirstPage(std::move(image));
            },
            Qt::QueuedConnection);
    };
    // The frame is the worker's until the bytes are back: only then can the print button paint it.
    const QByteArray pdf = co_await pdf_layout::writePdfOffThread(*document, title, firstPage);
    if (!self)
        co_return;
    self->takeDocument(std::move(*document), pdf);
}

void PrintScreen::takeFirstPage(QImage image) {
    // Only into an empty view of the first page: a page the rasteriser made meanwhile is as good.
    if (image.isNull() || mFailed || mPageIndex != 0 || mShownIndex >= 0)
        return;
    mPageCount = std::max(mPageCount, 1);
    takePage(0, std::move(image));
}

void PrintScreen::takeDocument(pdf_layout::Frame document, QByteArray pdf) {
    mPdf = std::move(pdf);
    if (mPdf.isEmpty()) {
        fail();
        return;
    }
    mDocument = std::move(document);
    Q_EMIT documentReady();
    mRasterizer->start(mPdf);
}

void PrintScreen::takePageCount(int count) {
    if (mFailed)
        return;
    mPageCount = count;
    mPageIndex = std::clamp(mPageIndex, 0, std::max(0, count - 1));
    // The first page painted from the layout stays: the rasteriser would make the same page.
    if (mShownIndex != mPageIndex)
        mRasterizer->request(mPageIndex);
    showPage();
}

void PrintScreen::takePage(int index, QImage image) {
    // Only the page in view is kept: one made for a page left since is dropped.
    if (index != mPageIndex || mFailed)
        return;
    mShown = std::move(image);
    mShownIndex = index;
    showPage();
    Q_EMIT pageShown(index);
}

void PrintScreen::fail() {
    mFailed = true;
    showPage();
    Q_EMIT documentFailed();
}

void PrintScreen::step(int by) {
    const int next = mPageIndex + by;
    if (next < 0 || next >= mPageCount)
        return;
    mPageIndex = next;
    // The page shown stays until the next one's image has come.
    mRasterizer->request(next);
    showPage();
}

void PrintScreen::showPage() {
    if (mFailed) {
        mBody->setCurrentWidget(mFailure);
        return;
    }
    if (mShown.isNull()) {
        mBody->setCurrentWidget(mLoader);
        return;
    }
    mBody->setCurrentWidget(mViewer);
    const bool several = mPageCount > 1;
    mPrevious->setVisible(several);
    mNext->setVisible(several);
    mPrevious->setEnabled(mPageIndex > 0);
    mNext->setEnabled(mPageIndex < mPageCount - 1);
    const QImage &page = mShown;
    const QSize room = mPageView->size();
    const qreal dpr = devicePixelRatioF();
    QPixmap shown = QPixmap::fromImage(page);
    if (page.width() > room.width() * dpr || page.height() > room.height() * dpr)
        shown = shown.scaled(room * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(dpr);
    mPageView->setPixmap(shown);
}

void PrintScreen::print() {
    if (!mDocument)
        return;
    const PrintOpener &opener = printOpener();
    if (opener)
        opener(this, *mDocument);
    else
        openSystemPrintDialog(this, *mDocument, documentName(patientName, soap), mPdf);
}

void PrintScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    mPrint->move(width() - mPrint->width() - 24, height() - mPrint->height() - 24);
    mPrint->raise();
    if (!mShown.isNull())
        showPage();
}
