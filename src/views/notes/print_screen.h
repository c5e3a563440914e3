#pragma once

#include "base/notes/soap.h"
#include "services/print/note_document.h"
#include "services/print/pdf_layout.h"
#include "services/print/pdf_raster.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ApiServices;
class DioServices;
class LocalDatas;
class QLabel;
class QPrinter;
class QPushButton;
class QStackedWidget;
class QToolButton;

// "PDF View": the chosen sections of one note laid out as an A4 document with the print
// settings' header and footer, shown page by page, and handed to the system print dialog. The
// first page is painted from the document's layout as soon as that page is laid out, while the
// whole PDF is still being written off the interface thread; from then on a page is rasterised
// off that thread from the PDF when it comes into view. Only the page in view is kept as an image,
// so a long note's preview holds one page however many it has.
class PrintScreen : public QWidget {
    Q_OBJECT
public:
    // `local` gives the signed-in provider's profile for the header and is where the document's
    // messages are shown; the print settings are asked of `api`, their logos fetched by `dio`.
    PrintScreen(LocalDatas &local, ApiServices &api, DioServices &dio, QString patientName, Soap soap,
                QStringList titles, QWidget *parent = nullptr);
    ~PrintScreen() override;

    Soap soap;
    QString patientName;
    QStringList titles;

    // Makes the rasteriser of every page opened after it (tests hand pages over one by one);
    // an empty function brings back the one on its own thread.
    using RasterizerFactory = std::function<PageRasterizer *(QObject *parent)>;
    static void setRasterizerFactory(RasterizerFactory factory);
    // What the print button does with the built document: by default the system print dialog.
    // Tests replace it, so that no real dialog opens.
    using PrintOpener = std::function<void(QWidget *parent, const pdf_layout::Frame &document)>;
    static void setPrintOpener(PrintOpener opener);
    // The note's own name for files and titles: the patient's name and the visit date as a safe
    // base name ("Robin Hart 03-04-2026"), "Document" when neither gives one.
    static QString documentName(const QString &patientName, const Soap &soap);
    // A printer on A4 whose dialog proposes that name for a file (the dialog takes the file name
    // from the document's name); printTo names the job "Document" before anything is printed.
    static void preparePrinter(QPrinter &printer, const QString &name);
    // The name of every print job: a shared printer's queue shows it to everyone.
    static constexpr const char *jobName = "Document";
    // The system print dialog for a job of that name, proposing A4; a failure is said on parent.
    // `pdf` is the document as the preview shows it (written anew when empty).
    static void openSystemPrintDialog(QWidget *parent, const pdf_layout::Frame &document, const QString &name,
                                      const QByteArray &pdf = {});
    // Paints the document on the printer (the same layout as the PDF) as the job "Document",
    // whatever page format the dialog chose. A printer that prints to a PDF file gets the
    // document's PDF written there whole (readable by its owner only), or nothing: false then,
    // with `failure` saying that the PDF could not be written and why.
    static bool printTo(QPrinter &printer, const pdf_layout::Frame &document, const QByteArray &pdf = {},
                        QString *failure = nullptr);
    // Writes the PDF to `path` whole, owner-only: the bytes go to a file beside it first and take
    // its place only once all are on disk, so a failure leaves no empty or cut file (and an older
    // file of that name as it was). Gives the reason of a failure, or the empty text.
    static QString writePdfFile(const QString &path, const QByteArray &pdf);
    // "The PDF could not be written: " and the reason.
    static QString pdfWriteFailure(const QString &reason);

    static constexpr const char *failureText = "The document could not be prepared.";

    int pageIndex() const { return mPageIndex; }
    // The document's pages, known once the rasteriser has opened it; before, 1 while the first
    // page is shown ahead of the document, else 0.
    int pageCount() const { return mPageCount; }
    // The one page image kept: the page in view (or, while the one asked for is being made, the
    // page shown before it), and its index; null and -1 before the first arrives.
    const QImage &shownImage() const { return mShown; }
    int shownPageIndex() const { return mShownIndex; }
    bool documentBuilt() const { return mDocument.has_value(); }
    bool failed() const { return mFailed; }
    // The document's PDF as shown in the preview.
    QByteArray pdfBytes() const { return mPdf; }
    QPushButton *previousButton() const { return mPrevious; }
    QPushButton *nextButton() const { return mNext; }
    QToolButton *printButton() const { return mPrint; }
    QToolButton *backButton() const { return mBack; }

Q_SIGNALS:
    void documentReady();
    // The image of the page in view has arrived and is shown.
    void pageShown(int index);
    void documentFailed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] static QCoro::Task<> rasterPages(QPointer<PrintScreen> self, const LocalDatas &local,
                                                   ApiServices &api, DioServices &dio,
                                                   note_document::Input input);
    void takeFirstPage(QImage image);
    void takeDocument(pdf_layout::Frame document, QByteArray pdf);
    void takePageCount(int count);
    void takePage(int index, QImage image);
    void fail();
    void showPage();
    void step(int by);
    void print();

    LocalDatas &mLocal;
    int mPageIndex = 0;
    int mPageCount = 0;
    // Only the page in view is kept as an image; the others are made again when asked for.
    QImage mShown;
    int mShownIndex = -1;
    std::optional<pdf_layout::Frame> mDocument;
    QByteArray mPdf;
    bool mFailed = false;

    PageRasterizer *mRasterizer = nullptr;
    QToolButton *mBack = nullptr;
    QStackedWidget *mBody = nullptr;
    QWidget *mLoader = nullptr;
    QLabel *mFailure = nullptr;
    QWidget *mViewer = nullptr;
    QLabel *mPageView = nullptr;
    QPushButton *mPrevious = nullptr;
    QPushButton *mNext = nullptr;
    QToolButton *mPrint = nullptr;
};
