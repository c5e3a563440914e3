// The print preview page: the pager as pages arrive, the print button, a document that cannot be
// made, printing through a printer, and the pages as they look at the design size and full HD.

#include "base/common/picture_reader.h"
#include "services/common/file_picker_services.h"
#include "services/common/local_datas.h"
#include "services/print/pdf_font_provider.h"
#include "services/print/print_helper.h"
#include "services/server/dio_services.h"
#include "state/settings/pdf_gen_bloc.h"
#include "support/pictures.h"
#include "support/reply_forms.h"
#include "support/service_fixture.h"
#include "support/settings_fixture.h"
#include "views/common/theme_datas.h"
#include "views/common/widgets.h"
#include "views/notes/print_screen.h"
#include "views/settings/print_settings/form_screen.h"
#include "views/settings/print_settings/print_settings_screen.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace test_support;
// Runs the print preview page and the print settings form against a fake API server held by one
// shared fixture, with no real printer involved. The server's handler reads the test object's
// members at each request, so a test sets the served settings, the stored logo or the reply to a
// save first and then builds the screen. The state those members hold is put back before each test
// row. Pages reach the preview either from a rasteriser that the test steps by hand or from the
// real one, and PDFs are judged by the text or pixels read back from them. The declaration here
// lets a scripted reply travel as a column of test data.
Q_DECLARE_METATYPE(test_support::ScriptedReply)

namespace {

// Opens the document and hands pages over only when the test says so, noting what was asked for.
class StepRasterizer : public PageRasterizer {
public:
    using PageRasterizer::PageRasterizer;
    // Emits nothing, so the screen stays where the document is handed over but its page count is
    // unknown until the test calls open(). An empty PDF leaves started false, which makes a wait
    // on it time out.
    void start(QByteArray pdf) override { started = !pdf.isEmpty(); }
    // Repeats are kept and so is the order: the pager test compares the whole list, and its step
    // "d" answers the last entry.
    void request(int index) override { requested << index; }
    void open(int pages) { Q_EMIT opened(pages); }
    // The image is blank for each index, so a test tells pages apart by the index the screen
    // reports, not by looking at them. 595 by 842 is A4 in points.
    void deliver(int index) {
        QImage page(595, 842, QImage::Format_RGB32);
        page.fill(Qt::white);
        Q_EMIT pageReady(index, page);
    }
    bool started = false;
    QList<int> requested;
};

// Goes through a file named read.pdf that the next call in the same folder overwrites, and takes
// the text from the tool's standard output (the "-" argument). pdftotext ends each page with a
// form feed, so callers count '\f' to count pages. If the file cannot be opened or the tool does
// not run, the result is empty and the caller's text checks fail.
QString pdfToText(const QByteArray &pdf, const QString &folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("read.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    // Closed before the tool starts, as buffered bytes would otherwise be missing from the file it
    // reads.
    file.close();
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Paragraphs are numbered from 1, so the last one names the length: longNote(60) ends with
// "Observation 60 of the visit", which a test can look for to see that the text was not cut. The
// visit date also feeds the proposed file name.
Soap longNote(int lines) {
    Soap s;
    s.displayVisitDt = QStringLiteral("03/04/2026");
    QString html;
    for (int i = 1; i <= lines; ++i)
        html += QStringLiteral("<p>Observation %1 of the visit</p>").arg(i);
    s.subjective_note = html;
    s.plan_note = QStringLiteral("<ol><li>Rest</li><li>Ice</li></ol>");
    return s;
}

// The footer logo brings its own quotes because without logos it must be a bare null, while the
// header logo sits between quotes in the literal and becomes an empty string. "centre" and "Brush
// Script" are values the form has no choice for, there to show how it treats them.
QByteArray settingsReply(const QByteArray &origin, bool withLogos) {
    const QByteArray header = withLogos ? origin + "/files/header.png" : QByteArray();
    const QByteArray footer = withLogos ? "\"" + origin + "/files/footer.png\"" : QByteArray("null");
    return R"({"status":"success","data":{"company_name":"Northwind Care","company_font_size":"18",)"
           R"("company_font_style":"Open Sans","practice_name":"Elm Street Practice",)"
           R"("practice_font_size":"14","practice_font_style":"Brush Script","header_alignment":"centre",)"
           R"("header_logo":")" +
           header + R"(","has_footer":"1","footer_logo":)" + footer +
           R"(,"footer_content":"Closed on Sundays",)"
           R"("footer_font_size":"11","footer_font_style":"Lato","footer_alignment":"right"}})";
}
} // namespace

// One object serves all the tests, so what a test changes in it lasts until init() runs again. The
// fixture pointer is empty until initTestCase(), and the helpers that reach through it cannot be
// used earlier.
class TestPrintScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    // Lives as long as the test object, so files such as read.pdf, printed.pdf and logo.png are
    // written over by later rows rather than gathered.
    QTemporaryDir out;
    // Set when a screen asks the factory for its rasteriser, and not deleted by the tests: it is
    // made with the parent the screen passes in. Use it while that screen is alive.
    StepRasterizer *stepper = nullptr;
    // The body served for getPrintSettings. store() rewrites it, and tests replace it before they
    // build a form.
    QByteArray settings;
    // The stored header logo's bytes; a plain blue PNG when empty.
    QByteArray storedHeaderLogo;
    // Answers a save independently of whether the save is kept, so a test can pair an error reply
    // with settings that did change, or a success with settings that did not.
    ScriptedReply saveReply;
    // The server keeps a save: the settings it then serves are the ones sent.
    bool saveStores = false;

    // Part names on the wire are not all the keys of the stored settings: "parctice_font_size"
    // goes to "practice_font_size" and "hasFooter" to "has_footer". A part that was not sent is
    // stored as an empty string. The logo addresses stay as they were, except that a save without
    // a footer logo sets that one to null.
    void store(const RecordedRequest &r) {
        const QMap<QByteArray, QByteArray> parts = partsOf(r);
        Json stored = Json::parse(settings.toStdString());
        // A reference into the parsed document, so that the writes below end up in the text dumped
        // at the end.
        Json &data = stored["data"];
        // Left is the name of the part in the request, right the key in the served settings. A
        // field the form starts to send needs a row here, or the read-back shows its old value and
        // the save does not count as kept.
        static const std::pair<const char *, const char *> names[] = {
            {"company_name", "company_name"},
            {"company_font_size", "company_font_size"},
            {"company_font_style", "company_font_style"},
            {"parctice_font_size", "practice_font_size"},
            {"practice_font_style", "practice_font_style"},
            {"Header_alignment", "header_alignment"},
            {"footer_content", "footer_content"},
            {"footer_font_size", "footer_font_size"},
            {"footer_font_style", "footer_font_style"},
            {"footer_alignment", "footer_alignment"},
            {"practice_name", "practice_name"},
        };
        for (const auto &[part, key] : names)
            data[key] = parts.value(part).toStdString();
        data["has_footer"] = parts.value("hasFooter").toStdString();
        if (!parts.contains("footer_logo"))
            data["footer_logo"] = nullptr;
        // Served from the next getPrintSettings on, which is how the form finds its own values
        // when it reads back after a save.
        settings = QByteArray::fromStdString(stored.dump());
    }

    // A real, decodable picture of 120 by 60 pixels in one colour. The buffer writes straight into
    // the byte array, which is therefore filled by the time it is returned.
    static QByteArray png(QColor color) {
        QImage image(120, 60, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // The logo addresses carry the fake server's origin, so the fixture has to exist before this
    // is called.
    QByteArray storedSettings(bool withLogos) const {
        return settingsReply(fx->api.origin().toUtf8(), withLogos);
    }
    // Picks the saves out of the request log in the order they arrived. init() empties that log,
    // so the count covers the current row alone.
    QList<RecordedRequest> saves() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : fx->apiRequests())
            if (r.query.contains("actionVal=savePrintSettings"))
                out << r;
        return out;
    }
    static QMap<QByteArray, QByteArray> partsOf(const RecordedRequest &r) {
        QMap<QByteArray, QByteArray> out;
        for (const MultipartPart &part : parseMultipart(r).value_or(QList<MultipartPart>()))
            out.insert(part.name, part.hasFilename ? QByteArray("<file>") : part.data);
        return out;
    }

    // emplace() replaces the whole profile, so a first name or signature set by an earlier test is
    // gone. These values show up in the sample page's closing lines, such as "Orthopaedics," and
    // "Harbour Clinic".
    void signIn() {
        fx->local().userInfo.emplace();
        fx->local().userInfo->title = QStringLiteral("Dr.");
        fx->local().userInfo->provider_name = QStringLiteral("Ada Quill");
        fx->local().userInfo->specialty_name = QStringLiteral("Orthopaedics");
        fx->local().userInfo->practice_name = QStringLiteral("Harbour Clinic");
    }
    // Call it before building the screen, which gets its rasteriser from the factory. Each call of
    // the factory moves the pointer to the newest rasteriser.
    void useStepper() {
        PrintScreen::setRasterizerFactory([this](QObject *parent) {
            stepper = new StepRasterizer(parent);
            return stepper;
        });
    }
    // Does nothing unless KLVR_SCREENSHOT_DIR is set, so an ordinary run writes no pictures. A
    // failed save marks the test as failed, but QVERIFY leaves just this helper and the caller
    // goes on.
    void shoot(QWidget *window, const QString &name) {
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        // Saving an image does not create missing folders, so the folder is made first.
        QDir().mkpath(dir);
        QVERIFY(window->grab().save(QDir(dir).filePath(name)));
    }

private Q_SLOTS:
    // Runs once, before the first init(). The fixture comes first because the lines after it reach
    // through it.
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        // The settings and ticket form routes are handed what start-up registers beside the services.
        test_support::registerSettingsHolders();
        // Faces asked of the fake API server, which has none: Helvetica everywhere.
        qputenv("KLVR_FONT_ORIGIN", fx->api.origin().toUtf8());
        fx->local().jwt = QStringLiteral("tok");
        // The screenshot tests open their pages by route name, which works through this builder.
        Navigator::setRouteBuilder(&AppRoutes::generateRoute);
        // Captures the test object and looks at its members at the time of each request, so
        // changing settings, saveReply or storedHeaderLogo takes effect without a new handler.
        fx->api.setHandler([this](const RecordedRequest &r) -> std::optional<ScriptedReply> {
            if (r.query.contains("actionVal=getPrintSettings"))
                return ScriptedReply::json(settings);
            // The settings are changed before the reply goes out, so the read-back that follows
            // the answer already finds them.
            if (r.query.contains("actionVal=savePrintSettings")) {
                if (saveStores)
                    store(r);
                return saveReply;
            }
            if (r.path == "/files/header.png" || r.path == "/files/footer.png") {
                // Header and footer differ in colour, and just the header can be swapped for other
                // bytes through storedHeaderLogo.
                const bool header = r.path == "/files/header.png";
                ScriptedReply reply = ScriptedReply::text(header && !storedHeaderLogo.isEmpty()
                                                              ? storedHeaderLogo
                                                              : png(header ? Qt::darkBlue : Qt::darkRed));
                // Claimed for whatever bytes are served, including the cut-short JPEG that one
                // test stores as the header logo.
                reply.contentType = "image/png";
                return reply;
            }
            return std::nullopt;
        });
    }
    // QTest calls this before each data row as well as before each plain test, so a row whose save
    // was kept does not change what the next row loads.
    void init() {
        settings = storedSettings(true);
        storedHeaderLogo.clear();
        saveReply = ScriptedReply::json(R"({"status":"success","message":"Print settings saved"})");
        saveStores = false;
        fx->api.clearRequests();
        signIn();
        // The old pointer belongs to a screen that is gone. Cleared, it also lets a test check
        // that its own screen really asked for a rasteriser.
        stepper = nullptr;
        // An empty factory brings back the real rasteriser, which the tests that do not call
        // useStepper() depend on.
        PrintScreen::setRasterizerFactory({});
        // The openers set by tests capture local variables by reference, so one left in place
        // would write to variables that no longer exist.
        PrintScreen::setPrintOpener({});
    }
    // The hooks are static and outlive this object, while the factory's lambda holds a pointer to
    // it, so they are emptied here. The fixture goes last.
    void cleanupTestCase() {
        Navigator::setRouteBuilder({});
        PrintScreen::setRasterizerFactory({});
        PrintScreen::setPrintOpener({});
        fx.reset();
    }

    // The pager over a document of known length: the first page is on screen before the
    // rasteriser opens the document, every other page is made when it comes into view:
    // d = the page last asked for arrives, sN = page N arrives unasked, n = Next, p = Previous.
    // The first state is the one once the document is open, then one after each step: page in
    // view/pages, the page whose image is shown, buttons shown, Previous enabled, Next enabled.
    // Only the pages in view are asked for, the first page again once it was left.
    void pagerFollowsThePages_data() {
        // Each row lists one state more than it has steps, because the state right after opening
        // is recorded too.
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QList<int>>("requested");
        QTest::newRow("one page: no pager") << 1 << "" << QStringList{"0/1 img:0 hidden"} << QList<int>{};
        // The page index moves at once, but the image of page 0 stays until page 1 arrives: "1/2
        // img:0", then "1/2 img:1".
        QTest::newRow("next shows the page once it comes")
            << 2 << "n d"
            << QStringList{"0/2 img:0 shown prev:off next:on", "1/2 img:0 shown prev:on next:off",
                           "1/2 img:1 shown prev:on next:off"}
            << QList<int>{1};
        // Traced: the two "n" ask for 1 and then 2; s1 brings page 1 while 2 is in view, and the
        // image stays 0; d brings 2. Going back asks for 1 a second time, since the dropped page
        // was not kept, which gives the requests 1, 2, 1.
        QTest::newRow("a page left before it came is dropped")
            << 3 << "n n s1 d p d"
            << QStringList{"0/3 img:0 shown prev:off next:on", "1/3 img:0 shown prev:on next:on",
                           "2/3 img:0 shown prev:on next:off", "2/3 img:0 shown prev:on next:off",
                           "2/3 img:2 shown prev:on next:off", "1/3 img:2 shown prev:on next:on",
                           "1/3 img:1 shown prev:on next:on"}
            << QList<int>{1, 2, 1};
        // Page 0 needs no request at the start, but on the way back it is asked for like any other
        // page, and page 1 stays on show until it arrives.
        QTest::newRow("the first page again comes from the document")
            << 2 << "n d p d"
            << QStringList{"0/2 img:0 shown prev:off next:on", "1/2 img:0 shown prev:on next:off",
                           "1/2 img:1 shown prev:on next:off", "0/2 img:1 shown prev:off next:on",
                           "0/2 img:0 shown prev:off next:on"}
            << QList<int>{1, 0};
    }
    void pagerFollowsThePages() {
        QFETCH(int, pages);
        QFETCH(QString, steps);
        QFETCH(QStringList, states);
        QFETCH(QList<int>, requested);
        useStepper();
        PrintScreen screen(fx->local(), fx->apiServices(), fx->dio(), QStringLiteral("Robin Hart"),
                           longNote(3), {QStringLiteral("Subjective")});
        screen.resize(1366, 700);
        screen.show();
        QVERIFY(stepper);
        // Reached when the finished PDF is handed to the rasteriser, which depends on the settings
        // and logos having come from the fake server, hence the generous wait.
        QTRY_VERIFY_WITH_TIMEOUT(stepper->started, 10000);
        QVERIFY(screen.documentBuilt());
        // Page 0 is on show although the rasteriser has not yet been told to open or deliver
        // anything.
        QCOMPARE(screen.shownPageIndex(), 0);
        stepper->open(pages);
        QStringList seen;
        // The empty first step matches no branch below, so the loop records the state after
        // opening without doing anything. Skipping empty parts makes an empty step string give
        // that single state.
        const QStringList all = QStringList{QString()} + steps.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &step : all) {
            // Answers the most recent request, so a "d" needs an "n" or "p" somewhere before it in
            // the row.
            if (step == QLatin1String("d"))
                stepper->deliver(stepper->requested.last());
            else if (step.startsWith(QLatin1Char('s')))
                stepper->deliver(step.mid(1).toInt());
            else if (step == QLatin1String("n"))
                screen.nextButton()->click();
            else if (step == QLatin1String("p"))
                screen.previousButton()->click();
            // Read straight after the step with no turn of the event loop between, so the screen
            // has to have updated itself within the click or the signal. The Next button's
            // visibility stands for the whole pager.
            const bool shown = screen.nextButton()->isVisible();
            QString state = QStringLiteral("%1/%2 img:%3 %4")
                                .arg(screen.pageIndex())
                                .arg(screen.pageCount())
                                .arg(screen.shownPageIndex())
                                .arg(shown ? QStringLiteral("shown") : QStringLiteral("hidden"));
            // Enabled states are left out for a hidden pager, which is why the one-page row
            // expects no more than "0/1 img:0 hidden".
            if (shown)
                state += QStringLiteral(" prev:%1 next:%2")
                             .arg(screen.previousButton()->isEnabled() ? "on" : "off",
                                  screen.nextButton()->isEnabled() ? "on" : "off");
            seen << state;
        }
        QCOMPARE(seen, states);
        QCOMPARE(stepper->requested, requested);
        // Whatever the steps were, the stack must still be on the viewer at the end, not on the
        // loader or the failure text.
        auto *body = screen.findChild<QStackedWidget *>();
        QVERIFY(body->currentWidget()->findChild<QLabel *>(QStringLiteral("pageView")));
    }

    // The first page is on screen before the document is written, in the viewer (not the
    // loader) and without a pager until the page count is known; it is that page of the PDF, so
    // the rasteriser is not asked for it.
    void firstPageComesBeforeTheDocument() {
        useStepper();
        PrintScreen screen(fx->local(), fx->apiServices(), fx->dio(), QStringLiteral("Robin Hart"),
                           longNote(60), {QStringLiteral("Plan"), QStringLiteral("Subjective")});
        screen.resize(1366, 700);
        // Fetched before the signals are connected, because the slot below asks it which of its
        // pages is current at the moment a page is shown.
        auto *body = screen.findChild<QStackedWidget *>();
        QStringList order;
        // The state is noted inside the slot, since by the time the test could look from outside
        // the document might be built. Connected before show(), so no early page is missed.
        connect(&screen, &PrintScreen::pageShown, &screen, [&](int index) {
            const bool viewer = body->currentWidget()->findChild<QLabel *>(QStringLiteral("pageView"));
            order << QStringLiteral("page %1 of %2, %3, %4, %5")
                         .arg(index)
                         .arg(screen.pageCount())
                         .arg(screen.documentBuilt() ? "built" : "building", viewer ? "viewer" : "loader",
                              screen.nextButton()->isVisible() ? "pager" : "no pager");
        });
        connect(&screen, &PrintScreen::documentReady, &screen, [&] { order << QStringLiteral("ready"); });
        screen.show();
        QTRY_VERIFY_WITH_TIMEOUT(stepper->started, 20000);
        // An exact comparison of the whole list: a second pageShown, or a ready that came first,
        // would fail here. The count is 1 until the rasteriser reports the real one.
        QCOMPARE(order, (QStringList{QStringLiteral("page 0 of 1, building, viewer, no pager"),
                                     QStringLiteral("ready")}));
        // The number comes from the test and need not match the PDF, which has two pages: the
        // pager believes what the rasteriser reports.
        stepper->open(3);
        QVERIFY(stepper->requested.isEmpty());
        QVERIFY(screen.nextButton()->isVisible() && screen.nextButton()->isEnabled());
        const QList<QImage> rasterised = pdf_raster::renderAll(screen.pdfBytes(), 2);
        QCOMPARE(rasterised.size(), 2);
        // The first page on show is compared with both rasterised pages. The second comparison
        // gives the first its meaning: if the measure could not tell two pages apart, a small
        // difference to page 0 would prove nothing.
        const double same = inkDifference(screen.shownImage(), rasterised[0]);
        const double other = inkDifference(screen.shownImage(), rasterised[1]);
        QVERIFY2(same < 0.01, qPrintable(QString::number(same)));
        QVERIFY2(other > 0.03, qPrintable(QString::number(other)));
    }

    // A page closed before its document is handed over frees its page image at once, and what
    // the writer still hands over reaches nothing.
    void closingWhileWritingFreesThePage() {
        // On the heap so that the test picks the moment of destruction, and with 400 paragraphs so
        // that the writing is still going on when the first page appears.
        auto *screen =
            new PrintScreen(fx->local(), fx->apiServices(), fx->dio(), QStringLiteral("Robin Hart"),
                            longNote(400), {QStringLiteral("Subjective")});
        // A QImage copy shares its pixels, and isDetached() is true once nobody else holds them.
        // This copy is therefore the probe that tells whether the screen has let go of its page.
        QImage kept;
        bool built = true;
        connect(screen, &PrintScreen::pageShown, screen, [&] {
            kept = screen->shownImage();
            built = screen->documentBuilt();
        });
        screen->show();
        QTRY_VERIFY_WITH_TIMEOUT(!kept.isNull(), 20000);
        QVERIFY(!built);
        // Shows that the screen still shares the image here. Without this check the one after the
        // delete could pass for an image that was never shared.
        QVERIFY(!kept.isDetached());
        delete screen;
        QVERIFY(kept.isDetached());
        // Lets the jobs still running in the global pool finish while the screen is already gone;
        // the event loop turn after it delivers whatever they queued. A late result that touched
        // the deleted screen would show up here.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        QCoreApplication::processEvents();
    }

    // Before the document exists the print button does nothing; once built it hands the document
    // to the opener, and a printer painted with it holds the preview's text.
    void printButtonPrintsTheSameDocument() {
        useStepper();
        int opened = 0;
        QString printed;
        // Takes the place of the print dialog: it prints into a PDF file and reads the text back.
        // A QVERIFY that fails in here leaves just the lambda, after which printed stays empty and
        // the last comparison fails too.
        PrintScreen::setPrintOpener([&](QWidget *, const pdf_layout::Frame &document) {
            ++opened;
            QPrinter printer;
            printer.setOutputFormat(QPrinter::PdfFormat);
            const QString path = out.filePath(QStringLiteral("printed.pdf"));
            printer.setOutputFileName(path);
            // Called without ready PDF bytes, so the printer is painted from the layout, and the
            // comparison at the end is between two separate renderings.
            QVERIFY(PrintScreen::printTo(printer, document));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            printed = pdfToText(file.readAll(), out.path());
        });
        // The settings are still on their way when the button is first pressed.
        PrintScreen screen(fx->local(), fx->apiServices(), fx->dio(), QStringLiteral("Robin Hart"),
                           longNote(60), {QStringLiteral("Plan"), QStringLiteral("Subjective")});
        screen.show();
        screen.printButton()->click();
        QCOMPARE(opened, 0);
        QTRY_VERIFY_WITH_TIMEOUT(screen.documentBuilt(), 10000);
        screen.printButton()->click();
        QCOMPARE(opened, 1);
        const QString previewed = pdfToText(screen.pdfBytes(), out.path());
        // The last paragraph is there, so the preview holds the note to its end.
        QVERIFY(previewed.contains(QStringLiteral("Observation 60 of the visit")));
        // At least two pages, so the comparison below also covers where the page breaks fall: the
        // form feeds are part of the text.
        QVERIFY(previewed.count(QLatin1Char('\f')) >= 2);
        QCOMPARE(printed, previewed);
    }

    // Printed to a PDF file, the note lands there whole or not at all: a disk that cannot hold
    // it, or a folder that cannot take it, leaves no file (an older one of that name as it was)
    // and says that the PDF could not be written, and why.
    void aPdfPrintedToFileIsWholeOrSaysWhyNot_data() {
        QTest::addColumn<QString>("folder");
        // A negative number leaves the real free space in force; zero or more is pretended to be
        // all there is.
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<bool>("olderFile");
        QTest::addColumn<QString>("why");
        QTest::newRow("written") << "" << qint64(-2) << false << "";
        QTest::newRow("written over an older file") << "" << qint64(-2) << true << "";
        // 1000 bytes are fewer than the document needs, which the test body checks by requiring a
        // PDF larger than that.
        QTest::newRow("disk full") << "" << qint64(1000) << false << "there is not enough free space";
        QTest::newRow("disk full, older file kept")
            << "" << qint64(0) << true << "there is not enough free space";
        // No reason is given because the system's wording may vary; the test then checks the
        // opening words and that some text follows them.
        QTest::newRow("no such folder") << "gone/away" << qint64(-2) << false << "";
    }
    void aPdfPrintedToFileIsWholeOrSaysWhyNot() {
        QFETCH(QString, folder);
        QFETCH(qint64, freeBytes);
        QFETCH(bool, olderFile);
        QFETCH(QString, why);
        // A row fails if space is limited or a folder is named: (“”, -2) succeeds, (“”, 0) and
        // ("gone/away", -2) fail.
        const bool fails = freeBytes >= 0 || !folder.isEmpty();
        pdf_layout::Frame document;
        document.body << pdf_layout::text(QStringLiteral("Observation of the visit"));
        const QByteArray pdf = pdf_layout::writePdf(document, QStringLiteral("Robin Hart"));
        // Keeps the "disk full" row honest: a document of 1000 bytes or fewer would fit into the
        // pretended space.
        QVERIFY(pdf.size() > 1000);
        // A new folder for each row, so the count of files at the end sees just what this row left
        // behind.
        QTemporaryDir dir;
        const QString path = dir.filePath((folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                                          QStringLiteral("note.pdf"));
        if (olderFile) {
            QFile older(path);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("older");
            // Readable by all, as the umask leaves a file.
            older.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                 QFileDevice::ReadOther);
        }
        if (freeBytes >= 0)
            DioServices::setFreeSpaceForTests(freeBytes);
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        QString failure;
        const bool printed = PrintScreen::printTo(printer, document, pdf, &failure);
        // Lifted before the first check, since a failing QCOMPARE returns from the function and
        // would leave the limit in place for the tests after it.
        DioServices::setFreeSpaceForTests(std::nullopt);
        QCOMPARE(printed, !fails);
        QFile file(path);
        if (!fails) {
            QVERIFY(failure.isEmpty());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Byte for byte the PDF passed in: printing to a file stores the document already made
            // instead of painting it again.
            QCOMPARE(file.readAll(), pdf);
            // A patient's note: its owner's alone, whatever the file it replaced allowed.
            QCOMPARE(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // The job name replaces the document name even when the target is a file.
            QCOMPARE(printer.docName(), QString::fromLatin1(PrintScreen::jobName));
            return;
        }
        QVERIFY2(failure.startsWith(QStringLiteral("The PDF could not be written: ") + why),
                 qPrintable(failure));
        // The fixed opening is 30 characters long, so more than 32 means that a reason of at least
        // three characters follows it, also where the row names none.
        QVERIFY2(failure.size() > 32, qPrintable(failure));
        if (olderFile) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("older"));
        } else {
            QVERIFY(!file.exists());
        }
        // Nothing half-written is left beside it either.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), olderFile ? 1 : 0);
    }

    // The dialog proposes the note's own file name (the patient and the visit date), never one
    // name for every note; nothing in it reads as a folder or an extension. The job the printer
    // gets is "Document", whoever the patient: a shared printer's queue shows it to all.
    void printerIsProposedA4UnderTheNotesName_data() {
        // In the expected names, slashes and colons become hyphens and dots vanish.
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("visit");
        QTest::addColumn<QString>("name");
        QTest::newRow("name and date") << "Robin Hart"
                                       << "03/04/2026"
                                       << "Robin Hart 03-04-2026";
        QTest::newRow("another patient") << "Maria Lopez"
                                         << "03/04/2026"
                                         << "Maria Lopez 03-04-2026";
        // "J.R." loses its dots and gives "JR", while "03/04/2026 10:30 AM" becomes "03-04-2026
        // 10-30 AM".
        QTest::newRow("time and dots") << "J.R. O'Neil"
                                       << "03/04/2026 10:30 AM"
                                       << "JR O'Neil 03-04-2026 10-30 AM";
        // Without dots "../../etc/passwd" is "//etc/passwd", and its slashes turn into hyphens:
        // "--etc-passwd". The empty visit adds neither a date nor a trailing space.
        QTest::newRow("a path in the name") << "../../etc/passwd"
                                            << ""
                                            << "--etc-passwd";
        // With neither patient nor date the name falls back to a fixed word, so the dialog is not
        // offered an empty one.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "Document";
    }
    void printerIsProposedA4UnderTheNotesName() {
        QFETCH(QString, patient);
        QFETCH(QString, visit);
        QFETCH(QString, name);
        Soap soap;
        if (!visit.isEmpty())
            soap.displayVisitDt = visit;
        QCOMPARE(PrintScreen::documentName(patient, soap), name);
        QPrinter printer;
        // Sets the name and the paper before the dialog would open. Printing replaces the name
        // later, so the check on the proposed one has to come before printTo().
        PrintScreen::preparePrinter(printer, PrintScreen::documentName(patient, soap));
        QCOMPARE(printer.docName(), name);
        QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A4);
        pdf_layout::Frame document;
        document.body << pdf_layout::text(QStringLiteral("Observation of the visit"));
        // Printed to a file here: a test prints on no printer of the machine.
        QTemporaryDir dir;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(name + QStringLiteral(".pdf")));
        QVERIFY(PrintScreen::printTo(printer, document));
        QCOMPARE(printer.docName(), QStringLiteral("Document"));
    }

    // Without a signed-in profile nothing can be made: the page says so instead of loading for
    // ever, the print button stays inert and the back arrow is there.
    void documentThatCannotBeMadeSaysSo() {
        useStepper();
        // Lasts for this test alone, as init() signs in again.
        fx->local().userInfo.reset();
        int opened = 0;
        PrintScreen::setPrintOpener([&](QWidget *, const pdf_layout::Frame &) { ++opened; });
        PrintScreen screen(fx->local(), fx->apiServices(), fx->dio(), QStringLiteral("Robin Hart"),
                           longNote(2), {QStringLiteral("Plan")});
        screen.show();
        QTRY_VERIFY_WITH_TIMEOUT(screen.failed(), 10000);
        auto *body = screen.findChild<QStackedWidget *>();
        // The failure text is itself a page of the stack, so the cast gives null if the loader or
        // the viewer is still current.
        auto *label = qobject_cast<QLabel *>(body->currentWidget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("The document could not be prepared."));
        // With no document made, nothing was handed to the rasteriser.
        QVERIFY(!stepper->started);
        screen.printButton()->click();
        QCOMPARE(opened, 0);
        QVERIFY(screen.backButton()->isVisible());
        // Esc takes the same way back as the arrow.
        QSignalSpy back(screen.backButton(), &QAbstractButton::clicked);
        screen.activateWindow();
        // Keyboard focus depends on an active window, so the key is sent after the window system
        // has confirmed it.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        screen.setFocus();
        // Sent to whichever widget has the focus, as a real key press would be, or to the screen
        // if none has.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &screen, Qt::Key_Escape);
        QCOMPARE(back.count(), 1);
    }

    // The real rasteriser: every page on white, one pixel per point, made when it comes into view.
    void pagesAreRasterisedOnTheirThread() {
        PrintScreen screen(fx->local(), fx->apiServices(), fx->dio(), QStringLiteral("Robin Hart"),
                           longNote(60), {QStringLiteral("Subjective")});
        screen.show();
        QTRY_VERIFY_WITH_TIMEOUT(screen.documentBuilt(), 10000);
        // The expected count comes from the PDF's own text, not from the pager that is being
        // tested.
        const int pages = int(pdfToText(screen.pdfBytes(), out.path()).count(QLatin1Char('\f')));
        QVERIFY(pages >= 2);
        QTRY_COMPARE_WITH_TIMEOUT(screen.pageCount(), pages, 20000);
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                screen.nextButton()->click();
            // Waits on the page being shown, since the page index changes with the click while the
            // image comes later from another thread.
            QTRY_COMPARE_WITH_TIMEOUT(screen.shownPageIndex(), i, 20000);
            QCOMPARE(screen.shownImage().size(), QSize(595, 842));
            // A point in the page's corner, inside the margin, where no text falls: it would not
            // be white if the page were rendered on a transparent or black ground.
            QCOMPARE(screen.shownImage().pixelColor(5, 5), QColor(Qt::white));
        }
        QVERIFY(!screen.nextButton()->isEnabled());
        QVERIFY(screen.previousButton()->isEnabled());
    }

    // A page left while pages are still being made goes without waiting for them.
    void leavingWhileRasterising() {
        // No check follows the delete: the test passes if destruction returns and nothing crashes
        // while a page is being made.
        auto *screen =
            new PrintScreen(fx->local(), fx->apiServices(), fx->dio(), QStringLiteral("Robin Hart"),
                            longNote(200), {QStringLiteral("Subjective")});
        screen->show();
        QTRY_VERIFY_WITH_TIMEOUT(screen->shownPageIndex() >= 0, 20000);
        // Paged on at once: the page asked for is still being made when the page goes.
        screen->nextButton()->click();
        delete screen;
    }

    // Loading fills the form from the stored settings, downloads both logos and asks for the
    // preview, which shows once made.
    void settingsLoadIntoTheForm() {
        QWidget *context = fx->freshContext();
        auto *screen = new PrintSettingsScreen(fx->apiServices(), fx->dio(), fx->local(), context);
        screen->resize(1366, 700);
        FormScreen *form = screen->form();
        // Attached before the event loop runs again, so the signal cannot slip past between
        // building the form and waiting for it.
        QSignalSpy loaded(form, &FormScreen::loaded);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(form->companyName()->text(), QStringLiteral("Northwind Care"));
        QCOMPARE(form->practiceName()->text(), QStringLiteral("Elm Street Practice"));
        QCOMPARE(form->footerContent()->text(), QStringLiteral("Closed on Sundays"));
        QCOMPARE(form->sizeFields()[0]->text(), QStringLiteral("18"));
        QCOMPARE(form->styleBoxes()[0]->currentText(), QStringLiteral("Open Sans"));
        // A stored name outside the list stays, to be sent back unchanged.
        QCOMPARE(form->styleBoxes()[1]->currentText(), QStringLiteral("Brush Script"));
        // "centre" is none of the three words: "Left" is ticked.
        QVERIFY(form->headerChoices()[0]->isChecked());
        // The choices stand in the order left, right, center: index 1 matches the stored "right",
        // and another test clicks index 2 and finds "center" in the request.
        QVERIFY(form->footerChoices()[1]->isChecked());
        QVERIFY(!form->headerLogoPath().isEmpty());
        QVERIFY(!form->footerLogoPath().isEmpty());
        // Two separate files, so one download does not overwrite the other.
        QVERIFY(form->headerLogoPath() != form->footerLogoPath());
        QTRY_VERIFY_WITH_TIMEOUT(screen->preview(), 20000);
        QCOMPARE(screen->preview()->pages.size(), 1);
        QCOMPARE(screen->preview()->pages.first().size(), QSize(595, 842));
    }

    // "SAVE" over every form of reply: the record on the wire; the settings are read back after any
    // answer; "Saved" only when they show what was sent. Otherwise what was typed stays in the form,
    // with why: refused, for another try; taken, as no unsaved change, and SAVE then reads back
    // again and sends nothing. Nothing is sent again by itself. No header logo sends nothing.
    void savingSaysWhatHappened_data() {
        // "taken" says that the reply accepts the save, "stored" that the settings served
        // afterwards contain it. The two are independent, and the message expected depends on
        // both.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("dropFooter");
        QTest::addColumn<bool>("dropHeader");
        QTest::addColumn<QString>("snack");
        const ScriptedReply ok =
            ScriptedReply::json(R"({"status":"success","message":"Print settings saved"})");
        for (const ReplyForm &form : replyForms()) {
            // What the server shows outweighs what it replied: a save that was stored counts as
            // "Saved" even if its reply reads as a failure. If it is not stored, an accepting
            // reply gives notShownText and a refusing one saveFailedText.
            const QString snack = form.stored  ? QStringLiteral("Saved")
                                  : form.taken ? FormScreen::notShownText
                                               : FormScreen::saveFailedText;
            QTest::newRow(form.name) << form.reply << form.taken << form.stored << false << false << snack;
        }
        QTest::newRow("kept without footer logo") << ok << true << true << true << false << "Saved";
        QTest::newRow("taken without footer logo, not kept")
            << ok << true << false << true << false << FormScreen::notShownText;
        QTest::newRow("refused") << ScriptedReply::json(R"({"status":"error","message":"Not allowed"})")
                                 << false << false << false << false << FormScreen::saveFailedText;
        // The reply and the first two flags play no part in this row, as the missing logo stops
        // the save before a request is made.
        QTest::newRow("no header logo") << ok << true << true << false << true << "Header logo is mandatory";
    }
    void savingSaysWhatHappened() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, taken);
        QFETCH(bool, stored);
        QFETCH(bool, dropFooter);
        QFETCH(bool, dropHeader);
        QFETCH(QString, snack);
        saveReply = reply;
        saveStores = stored;
        QWidget *context = fx->freshContext();
        auto *form = new FormScreen(nullptr, fx->apiServices(), fx->local(), fx->dio(), context);
        QSignalSpy loaded(form, &FormScreen::loaded);
        QVERIFY(loaded.wait(10000));
        // One text, one size and one alignment are changed, and the rest is left as loaded, so the
        // request can be checked both for edits and for values that must come back untouched.
        form->companyName()->setText(QStringLiteral("Southwind Care"));
        form->sizeFields()[2]->setText(QStringLiteral("16"));
        form->footerChoices()[2]->click();
        // The argument picks the logo: true for the header, false for the footer.
        if (dropFooter)
            form->clearLogo(false);
        if (dropHeader)
            form->clearLogo(true);
        // Taken after the first load, so the later counts measure just the read-backs.
        const int loadsBefore = int(loaded.count());
        QSignalSpy saved(form, &FormScreen::saved);
        form->saveButton()->click();
        // This path ends without the saved signal, so it has to return before the wait below.
        if (dropHeader) {
            QTRY_COMPARE(fx->snackText(), snack);
            QVERIFY(saves().isEmpty());
            return;
        }
        QVERIFY(saved.wait(10000));
        QCOMPARE(saved.size(), 1);
        // The signal carries true if the save was accepted or turned out to be stored, and false
        // if neither holds.
        QCOMPARE(saved.first().first().toBool(), taken || stored);
        QCOMPARE(fx->snackText(), snack);
        QCOMPARE(saves().size(), 1);
        const QMap<QByteArray, QByteArray> parts = partsOf(saves().first());
        QCOMPARE(parts.value("company_name"), QByteArray("Southwind Care"));
        QCOMPARE(parts.value("footer_font_size"), QByteArray("16"));
        QCOMPARE(parts.value("footer_alignment"), QByteArray("center"));
        // Sent back as stored, as no other choice was ticked.
        QCOMPARE(parts.value("Header_alignment"), QByteArray("centre"));
        QCOMPARE(parts.value("practice_font_style"), QByteArray("Brush Script"));
        // The flag follows the footer logo: with the logo cleared, "0" is sent and the file part
        // is missing.
        QCOMPARE(parts.value("hasFooter"), dropFooter ? QByteArray("0") : QByteArray("1"));
        QCOMPARE(parts.contains("footer_logo"), !dropFooter);
        QCOMPARE(parts.value("header_logo"), QByteArray("<file>"));
        // Every answer reads the settings back once (with its logos).
        QCOMPARE(loaded.count(), loadsBefore + 1);
        // The form shows what was typed: stored, or kept for another try.
        QCOMPARE(form->companyName()->text(), QStringLiteral("Southwind Care"));
        QCOMPARE(form->sizeFields()[2]->text(), QStringLiteral("16"));
        QVERIFY(form->footerChoices()[2]->isChecked());
        QCOMPARE(form->footerLogoPath().isEmpty(), dropFooter);
        QVERIFY(!form->headerLogoPath().isEmpty());
        // Of the four combinations, neither taken nor stored leaves unsaved changes; taken but not
        // stored leaves the form holding what it sent; a stored save leaves neither, whatever the
        // reply said.
        QCOMPARE(form->hasUnsavedChanges(), !taken && !stored);
        QCOMPARE(form->holdsSent(), taken && !stored);
        QCOMPARE(saves().size(), 1);
        if (!form->holdsSent())
            return;
        // SAVE again reads back and sends nothing.
        form->saveButton()->click();
        QVERIFY(saved.wait(10000));
        // The second click adds one more load, while the count of saves below stays at 1. The
        // server still shows the old values, so the form goes on holding what it sent.
        QCOMPARE(loaded.count(), loadsBefore + 2);
        QCOMPARE(saves().size(), 1);
        QVERIFY(form->holdsSent());
    }

    // Both ends of the range are allowed: 12 and 22 pass, while 9 and 23 stay visible in the field
    // with a message.
    void fontSizeFieldRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        QTest::newRow("below") << "9"
                               << "9"
                               << "Font size should between 12-22";
        QTest::newRow("above") << "23"
                               << "23"
                               << "Font size should between 12-22";
        QTest::newRow("least") << "12"
                               << "12"
                               << "";
        QTest::newRow("most") << "22"
                              << "22"
                              << "";
        // The letters do not reach the field, so the complaint is about an empty field, not about
        // the range.
        QTest::newRow("letters cannot be typed") << "ab"
                                                 << ""
                                                 << "Enter Font Size";
        // "145" stops at "14", which lies within the range, so there is no message.
        QTest::newRow("no third digit") << "145"
                                        << "14"
                                        << "";
    }
    void fontSizeFieldRules() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        // An error reply still ends in the loaded signal, but brings no stored values that could
        // get in the way.
        settings = R"({"status":"error","message":"none"})";
        auto *form = new FormScreen(nullptr, fx->apiServices(), fx->local(), fx->dio(), fx->freshContext());
        QSignalSpy loaded(form, &FormScreen::loaded);
        QVERIFY(loaded.wait(10000));
        QLineEdit *line = form->sizeFields()[0]->lineEdit();
        line->clear();
        // Sent as key presses, because setting the text from code would bypass a line edit's
        // validator.
        QTest::keyClicks(line, typed);
        QCOMPARE(line->text(), shown);
        QCOMPARE(form->sizeFields()[0]->validate(), message.isEmpty());
        QCOMPARE(form->sizeFields()[0]->errorText().value_or(QString()), message);
    }

    // The limit itself is allowed: 5 * 1024 * 1024 is 5242880 bytes, and 5242881 is refused.
    void logoOfFiveMegabytesAtMost_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("taken");
        QTest::newRow("exactly 5 MiB") << qint64(5 * 1024 * 1024) << true;
        QTest::newRow("one byte more") << qint64(5 * 1024 * 1024 + 1) << false;
    }
    void logoOfFiveMegabytesAtMost() {
        QFETCH(qint64, bytes);
        QFETCH(bool, taken);
        settings = R"({"status":"error","message":"none"})";
        const QString path = out.filePath(QStringLiteral("logo.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray data = png(Qt::darkGreen);
        // Zero bytes after the end of a PNG leave it readable, so the file stays a real picture
        // and its size alone decides.
        data.append(QByteArray(bytes - data.size(), '\0'));
        file.write(data);
        file.close();
        // Replaces the file dialog for the whole process, so the path is captured by copy and the
        // dialog is put back as soon as the pick is over.
        FilePickerServices::setDefaultDialog(
            [path](const QString &, const QString &) { return QStringList{path}; });
        auto *form = new FormScreen(nullptr, fx->apiServices(), fx->local(), fx->dio(), fx->freshContext());
        QSignalSpy loaded(form, &FormScreen::loaded);
        QVERIFY(loaded.wait(10000));
        // Runs the event loop until the pick has finished, so the path and the message can be read
        // right after it.
        QCoro::waitFor(form->pickLogo(true));
        FilePickerServices::setDefaultDialog({});
        // No logo was loaded, so the path equals the picked file just when the pick was accepted.
        QCOMPARE(form->headerLogoPath() == path, taken);
        QCOMPARE(fx->snackText(), taken ? QString() : QStringLiteral("Image size is greater than 5 mb"));
    }

    // A picked phone photo shows upright as the logo; one the preview and the printed note could not
    // draw whole is refused with the reason and the logo stays as it was. A stored logo that cannot
    // be drawn is not taken either, and the form says so.
    void logoIsTakenOnlyWhole_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        const QList<test_support::PickedPicture> pictures = test_support::pickedPictures();
        for (const test_support::PickedPicture &picture : pictures)
            QTest::newRow(qPrintable(QStringLiteral("picked ") + picture.name))
                << false << picture.bytes << picture.taken;
        // Takes the last entry of the picture list, so the cut-short JPEG has to stay at the end
        // of it.
        QTest::newRow("stored JPEG cut short") << true << pictures.last().bytes << false;
    }
    void logoIsTakenOnlyWhole() {
        QFETCH(bool, stored);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        const QString path = out.filePath(QStringLiteral("logo.jpg"));
        // A stored picture comes through the server's header logo address, a picked one from a
        // file on disk. The file object closes at the end of its block, so the bytes are on disk
        // before the pick.
        if (stored) {
            storedHeaderLogo = bytes;
        } else {
            settings = R"({"status":"error","message":"none"})";
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // In the window's own sheet, which frames the logo's box.
        ThemeDatas::apply(*qApp, true);
        // Removes the application-wide style sheet however the test ends, including a failed check
        // or an early return.
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        auto *form = new FormScreen(nullptr, fx->apiServices(), fx->local(), fx->dio(), fx->freshContext());
        form->resize(1366, 700);
        QSignalSpy loaded(form, &FormScreen::loaded);
        QVERIFY(loaded.wait(10000));
        if (stored) {
            QCOMPARE(form->headerLogoPath(), QString());
            QCOMPARE(fx->snackText(),
                     QStringLiteral("A stored logo cannot be shown. Pick the logos again, then save."));
            return;
        }
        FilePickerServices::setDefaultDialog(
            [path](const QString &, const QString &) { return QStringList{path}; });
        QCoro::waitFor(form->pickLogo(true));
        FilePickerServices::setDefaultDialog({});
        if (!taken) {
            QCOMPARE(form->headerLogoPath(), QString());
            // The expected message is worked out from the same file and the same limits, so it
            // follows the reader's own reason for each picture instead of a copied text.
            const picture_reader::Bounds bounds{PrintHelper::logoPixels, FormScreen::maxLogoBytes};
            QCOMPARE(fx->snackText(),
                     picture_reader::refusalText(picture_reader::readPicked(path, bounds), bounds));
            return;
        }
        QCOMPARE(form->headerLogoPath(), path);
        QCOMPARE(fx->snackText(), QString());
        const auto *label = form->headerLogoInput()->findChild<QLabel *>(QStringLiteral("logoImage"));
        const QImage shown = label->pixmap().toImage();
        QVERIFY2(test_support::standsUpright(shown), "the photo stands upright");
        // Shown whole, inside its box: none of its edges is cut.
        QWidget *window = form->window();
        // Widgets get their final sizes once shown, so the window has to be visible before the
        // label can be measured.
        window->show();
        const auto hidden = qScopeGuard([window] { window->hide(); });
        QTRY_VERIFY(label->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QSize drawn = label->pixmap().size();
        // The contents rectangle leaves out the frame, and a label cuts off a pixmap that is
        // larger than it. Comparing the two sizes thus tells whether an edge is lost.
        const QSize room = label->contentsRect().size();
        QVERIFY2(room.width() >= drawn.width() && room.height() >= drawn.height(),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(drawn.width())
                                .arg(drawn.height())
                                .arg(room.width())
                                .arg(room.height())));
    }

    // The sample page: the placeholder text, then the signature or "Regards," lines, sizes of 15
    // when none, the company line in the face of its style without the handwriting asset.
    void previewSamplePage_data() {
        // "present" lists the closing lines expected; its first entry is also used to check that
        // they come after the placeholder text.
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QStringList>("present");
        QTest::newRow("signature set") << "Avery Demo, MD" << QStringList{"Avery Demo, MD"};
        QTest::newRow("no signature")
            << "" << QStringList{"Regards,", "Dr.Ada,", "Orthopaedics,", "Harbour Clinic"};
    }
    void previewSamplePage() {
        QFETCH(QString, signature);
        QFETCH(QStringList, present);
        // The greeting joins title and first name without a space, giving "Dr.Ada,".
        fx->local().userInfo->f_name = QStringLiteral("Ada");
        fx->local().userInfo->provider_signature = signature;
        // The font sizes are left unset on purpose of the check further down, which expects 15
        // points for them.
        PdfGenBloc::PdfGenPDF values;
        values.headerLogo = png(Qt::darkBlue);
        values.companyName = QStringLiteral("Northwind Care");
        values.practiceName = QStringLiteral("Elm Street Practice");
        values.footerContent = QStringLiteral("Closed on Sundays");
        values.companyFontStyle = QStringLiteral("Lato");
        // With the handwriting face the company line takes it; without, the face of its style.
        const QString asset = PdfGenBloc::handwritingAsset();
        const QString hand =
            QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf");
        // Tried in the row with a signature, and just where that font file is installed; elsewhere
        // the row falls back to the face of the style.
        const bool withHand = !signature.isEmpty() && QFile::exists(hand);
        if (withHand)
            PdfGenBloc::handwritingAsset() = hand;
        const pdf_layout::Frame frame = QCoro::waitFor(PdfGenBloc::printPage(values, fx->local()));
        // The path is process-wide, so it is put back before any check can leave the function.
        PdfGenBloc::handwritingAsset() = asset;
        // The family is asked of the font provider, not written as "Lato", because the fake server
        // has no faces to give and another one stands in.
        const QString companyFamily = withHand ? QStringLiteral("JetBrains Mono")
                                               : QCoro::waitFor(PdfGenBloc::getPdfFont("Lato")).font.family();
        const QString text = pdfToText(pdf_layout::writePdf(frame), out.path());
        for (const QString &piece : present)
            QVERIFY2(text.contains(piece), qPrintable(piece + "\n" + text));
        // The common placeholder text, whole, before the closing lines.
        QCOMPARE(PdfGenBloc::sampleText().size(), 1206);
        // Line breaks and runs of spaces become single spaces, so a sentence is found even where
        // the page wraps it.
        const QString flat = text.simplified();
        const qsizetype opening = flat.indexOf(
            QStringLiteral("Lorem Ipsum is simply dummy text of the printing and typesetting industry."));
        const qsizetype ending = flat.indexOf(QStringLiteral("(injected humour and the like)."));
        QVERIFY2(opening >= 0 && ending > opening, qPrintable(text));
        QVERIFY(flat.indexOf(present.first()) > ending);
        QCOMPARE(text.count(QLatin1Char('\f')), 1);
        if (!signature.isEmpty())
            QVERIFY(!text.contains(QStringLiteral("Regards,")));
        // The PDF text says nothing about fonts, so the frame is laid out once more and its placed
        // items are inspected. At 72 dots per inch one unit is one point.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        pdf_layout::setUpA4(writer);
        const QList<pdf_layout::Page> pages = pdf_layout::layout(frame, &writer, pdf_layout::a4ContentSize());
        for (const pdf_layout::Placed &p : pages[0].items) {
            // Items of other kinds, such as the logo, have no text to compare.
            if (p.kind != pdf_layout::Placed::Kind::Text)
                continue;
            if (p.text == QLatin1String("Northwind Care"))
                QCOMPARE(p.font.family(), companyFamily);
            // Covers the company line, the practice line and the footer, each recognised by its
            // first word.
            if (p.text.startsWith(QLatin1String("Northwind")) || p.text.startsWith(QLatin1String("Elm")) ||
                p.text.startsWith(QLatin1String("Closed")))
                QCOMPARE(p.font.pointSizeF(), 15.0);
        }
        // Logo bytes that are no image: no preview.
        values.headerLogo = "not an image";
        QVERIFY(settle(PdfGenBloc::printPage(values, fx->local())).raised());
    }

    void settingsScreenshots_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    // Goes through the real window and route, so the tab, the form and its preview are laid out as
    // a user sees them at this size.
    void settingsScreenshots() {
        QFETCH(QSize, size);
        ThemeDatas::apply(*qApp, true);
        MainWindow window;
        window.resize(size);
        window.show();
        window.navigator()->pushRemoveUntil(QStringLiteral("/settings_screen"));
        QWidget *page = window.navigator()->topWidget();
        QVERIFY(page);
        QTabBar *tabs = page->findChild<QTabBar *>(QStringLiteral("settingsTabs"));
        QVERIFY(tabs);
        // Found by its title, so the test does not depend on the order of the tabs.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QLatin1String("Print Settings"))
                tabs->setCurrentIndex(i);
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<PrintSettingsScreen *>(), 10000);
        auto *screen = page->findChild<PrintSettingsScreen *>();
        // Waits for the preview, which comes after the form has loaded, so the picture does not
        // show the page half filled.
        QTRY_VERIFY_WITH_TIMEOUT(screen->preview() && screen->preview()->isVisible(), 20000);
        QCoreApplication::processEvents();
        QVERIFY(page->findChild<QToolButton *>(QStringLiteral("back")));
        // The size is part of the file name, so the two rows do not overwrite each other's
        // picture.
        shoot(&window, QStringLiteral("print_settings_%1x%2.png").arg(size.width()).arg(size.height()));
    }

    void screenshots_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void screenshots() {
        QFETCH(QSize, size);
        ThemeDatas::apply(*qApp, true);
        MainWindow window;
        window.resize(size);
        window.show();
        // The route takes its arguments as one list, in the order patient, note, section titles.
        window.navigator()->pushRemoveUntil(
            QStringLiteral("print_screen"),
            QVariant(QVariantList{QStringLiteral("Robin Hart"), QVariant::fromValue(longNote(40)),
                                  QStringList{QStringLiteral("Plan"), QStringLiteral("Subjective")}}));
        auto *screen = qobject_cast<PrintScreen *>(window.navigator()->topWidget());
        QVERIFY(screen);
        // Both conditions are needed: page 0 appears while the count is still 1, and the pager
        // exists once the document has been opened.
        QTRY_VERIFY_WITH_TIMEOUT(screen->pageCount() >= 2 && screen->shownPageIndex() == 0, 20000);
        QCoreApplication::processEvents();
        const QRect print = screen->printButton()->geometry();
        // At the smaller size the button must not be pushed out of the page.
        QVERIFY(screen->rect().contains(print));
        shoot(&window, QStringLiteral("print_preview_%1x%2.png").arg(size.width()).arg(size.height()));
        screen->nextButton()->click();
        // Waits for the second page's image, since right after the click the first one is still on
        // show.
        QTRY_COMPARE_WITH_TIMEOUT(screen->shownPageIndex(), 1, 20000);
        shoot(&window, QStringLiteral("print_preview_page2_%1x%2.png").arg(size.width()).arg(size.height()));
    }
};

// Creates the application object and runs the private slots. The include after it brings in the
// meta-object code, needed because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestPrintScreens)
#include "tst_print_screens.moc"
