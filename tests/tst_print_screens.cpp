// The print preview page: the pager as pages arrive, the print button, a document that cannot be
// made, printing through a printer, and the pages as they look at the design size and full HD.

#include "Services/local_datas.h"
#include "Services/printer/pdf_fonts.h"
#include "Utils/theme_data.h"
#include "Views/print_screen.h"
#include "platform/navigator.h"
#include "routes.h"
#include "support/service_fixture.h"

#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace test_support;

namespace {

// Hands pages over only when the test says so.
class StepRasterizer : public PageRasterizer {
public:
    using PageRasterizer::PageRasterizer;
    void start(QByteArray pdf) override { started = !pdf.isEmpty(); }
    void deliver(int index) {
        QImage page(595, 842, QImage::Format_RGB32);
        page.fill(Qt::white);
        Q_EMIT pageReady(index, page);
    }
    bool started = false;
};

QString pdfToText(const QByteArray &pdf, const QString &folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("read.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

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

} // namespace

class TestPrintScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    QTemporaryDir out;
    StepRasterizer *stepper = nullptr;

    void signIn() {
        fx->local().userInfo.emplace();
        fx->local().userInfo->title = QStringLiteral("Dr.");
        fx->local().userInfo->provider_name = QStringLiteral("Ada Quill");
        fx->local().userInfo->specialty_name = QStringLiteral("Orthopaedics");
        fx->local().userInfo->practice_name = QStringLiteral("Harbour Clinic");
    }
    void useStepper() {
        PrintScreen::setRasterizerFactory([this](QObject *parent) {
            stepper = new StepRasterizer(parent);
            return stepper;
        });
    }
    void shoot(QWidget *window, const QString &name) {
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(window->grab().save(QDir(dir).filePath(name)));
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        // Faces asked of the fake API server, which has none: Helvetica everywhere.
        qputenv("KLVR_FONT_ORIGIN", fx->api.origin().toUtf8());
        fx->local().jwt = QStringLiteral("tok");
        Navigator::setRouteBuilder(&AppRoutes::generateRoute);
        fx->api.setHandler([](const RecordedRequest &r) -> std::optional<ScriptedReply> {
            if (r.query.contains("actionVal=getPrintSettings"))
                return ScriptedReply::json(
                    R"({"status":"success","data":{"company_name":"Northwind Care","company_font_size":"18",)"
                    R"("company_font_style":"Open Sans","practice_name":"Elm Street Practice",)"
                    R"("practice_font_size":"14","practice_font_style":"Lato","header_alignment":"center",)"
                    R"("header_logo":"","has_footer":"0","footer_logo":null,"footer_content":"Closed on Sundays",)"
                    R"("footer_font_size":"11","footer_font_style":"Lato","footer_alignment":"center"}})");
            return std::nullopt;
        });
    }
    void init() {
        signIn();
        stepper = nullptr;
        PrintScreen::setRasterizerFactory({});
        PrintScreen::setPrintOpener({});
    }
    void cleanupTestCase() {
        Navigator::setRouteBuilder({});
        PrintScreen::setRasterizerFactory({});
        PrintScreen::setPrintOpener({});
        fx.reset();
    }

    // The pager as pages arrive one by one: d = a page arrives, n = Next, p = Previous. After each
    // step: shown page, pages arrived, buttons shown, Previous enabled, Next enabled.
    void pagerFollowsThePages_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("states");
        QTest::newRow("one page: no pager") << "d" << QStringList{"0/1 hidden"};
        QTest::newRow("second page enables Next")
            << "d d n"
            << QStringList{"0/1 hidden", "0/2 shown prev:off next:on", "1/2 shown prev:on next:off"};
        QTest::newRow("a later page enables Next again") << "d d n d n p p p"
                                                         << QStringList{"0/1 hidden",
                                                                        "0/2 shown prev:off next:on",
                                                                        "1/2 shown prev:on next:off",
                                                                        "1/3 shown prev:on next:on",
                                                                        "2/3 shown prev:on next:off",
                                                                        "1/3 shown prev:on next:on",
                                                                        "0/3 shown prev:off next:on",
                                                                        "0/3 shown prev:off next:on"};
    }
    void pagerFollowsThePages() {
        QFETCH(QString, steps);
        QFETCH(QStringList, states);
        useStepper();
        PrintScreen screen(QStringLiteral("Robin Hart"), longNote(3), {QStringLiteral("Subjective")});
        screen.resize(1366, 700);
        screen.show();
        QVERIFY(stepper);
        auto *body = screen.findChild<QStackedWidget *>();
        QTRY_VERIFY_WITH_TIMEOUT(stepper->started, 10000);
        // Built, but no page yet: still the loader.
        QVERIFY(screen.documentBuilt());
        QCOMPARE(body->currentIndex(), 0);
        QStringList seen;
        int delivered = 0;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("d"))
                stepper->deliver(delivered++);
            else if (step == QLatin1String("n"))
                screen.nextButton()->click();
            else
                screen.previousButton()->click();
            const bool shown = screen.nextButton()->isVisible();
            QString state = QStringLiteral("%1/%2 %3")
                                .arg(screen.pageIndex())
                                .arg(screen.pageCount())
                                .arg(shown ? QStringLiteral("shown") : QStringLiteral("hidden"));
            if (shown)
                state += QStringLiteral(" prev:%1 next:%2")
                             .arg(screen.previousButton()->isEnabled() ? "on" : "off",
                                  screen.nextButton()->isEnabled() ? "on" : "off");
            seen << state;
        }
        QCOMPARE(seen, states);
        QVERIFY(body->currentWidget()->findChild<QLabel *>(QStringLiteral("pageView")));
    }

    // Before the document exists the print button does nothing; once built it hands the document
    // to the opener, and a printer painted with it holds the preview's text.
    void printButtonPrintsTheSameDocument() {
        useStepper();
        int opened = 0;
        QString printed;
        PrintScreen::setPrintOpener([&](QWidget *, const pdf_layout::Frame &document) {
            ++opened;
            QPrinter printer;
            printer.setOutputFormat(QPrinter::PdfFormat);
            const QString path = out.filePath(QStringLiteral("printed.pdf"));
            printer.setOutputFileName(path);
            QVERIFY(PrintScreen::printTo(printer, document));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            printed = pdfToText(file.readAll(), out.path());
        });
        // The settings are still on their way when the button is first pressed.
        PrintScreen screen(QStringLiteral("Robin Hart"), longNote(60),
                           {QStringLiteral("Plan"), QStringLiteral("Subjective")});
        screen.show();
        screen.printButton()->click();
        QCOMPARE(opened, 0);
        QTRY_VERIFY_WITH_TIMEOUT(screen.documentBuilt(), 10000);
        screen.printButton()->click();
        QCOMPARE(opened, 1);
        const QString previewed = pdfToText(screen.pdfBytes(), out.path());
        QVERIFY(previewed.contains(QStringLiteral("Observation 60 of the visit")));
        QVERIFY(previewed.count(QLatin1Char('\f')) >= 2);
        QCOMPARE(printed, previewed);
    }

    void printerIsProposedA4ForDocument() {
        QPrinter printer;
        PrintScreen::preparePrinter(printer);
        QCOMPARE(printer.docName(), QStringLiteral("Document"));
        QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A4);
    }

    // Without a signed-in profile nothing can be made: the page says so instead of loading for
    // ever, the print button stays inert and the back arrow is there.
    void documentThatCannotBeMadeSaysSo() {
        useStepper();
        fx->local().userInfo.reset();
        int opened = 0;
        PrintScreen::setPrintOpener([&](QWidget *, const pdf_layout::Frame &) { ++opened; });
        PrintScreen screen(QStringLiteral("Robin Hart"), longNote(2), {QStringLiteral("Plan")});
        screen.show();
        QTRY_VERIFY_WITH_TIMEOUT(screen.failed(), 10000);
        auto *body = screen.findChild<QStackedWidget *>();
        auto *label = qobject_cast<QLabel *>(body->currentWidget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("The document could not be prepared."));
        QVERIFY(!stepper->started);
        screen.printButton()->click();
        QCOMPARE(opened, 0);
        QVERIFY(screen.backButton()->isVisible());
    }

    // The real rasteriser: every page on white, one pixel per point, in order.
    void pagesAreRasterisedOnTheirThread() {
        PrintScreen screen(QStringLiteral("Robin Hart"), longNote(60), {QStringLiteral("Subjective")});
        screen.show();
        QTRY_VERIFY_WITH_TIMEOUT(screen.documentBuilt(), 10000);
        const int pages = int(pdfToText(screen.pdfBytes(), out.path()).count(QLatin1Char('\f')));
        QVERIFY(pages >= 2);
        QTRY_COMPARE_WITH_TIMEOUT(screen.pageCount(), pages, 20000);
        for (const QImage &page : screen.pages()) {
            QCOMPARE(page.size(), QSize(595, 842));
            QCOMPARE(page.pixelColor(5, 5), QColor(Qt::white));
        }
        QVERIFY(screen.nextButton()->isVisible());
    }

    // A page left while pages are still being made goes without waiting for them.
    void leavingWhileRasterising() {
        auto *screen =
            new PrintScreen(QStringLiteral("Robin Hart"), longNote(200), {QStringLiteral("Subjective")});
        screen->show();
        QTRY_VERIFY_WITH_TIMEOUT(screen->pageCount() >= 1, 20000);
        delete screen;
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
        window.navigator()->pushRemoveUntil(
            QStringLiteral("print_screen"),
            QVariant(QVariantList{QStringLiteral("Robin Hart"), QVariant::fromValue(longNote(40)),
                                  QStringList{QStringLiteral("Plan"), QStringLiteral("Subjective")}}));
        auto *screen = qobject_cast<PrintScreen *>(window.navigator()->topWidget());
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->pageCount() >= 2, 20000);
        QCoreApplication::processEvents();
        const QRect print = screen->printButton()->geometry();
        QVERIFY(screen->rect().contains(print));
        shoot(&window, QStringLiteral("print_preview_%1x%2.png").arg(size.width()).arg(size.height()));
        screen->nextButton()->click();
        shoot(&window, QStringLiteral("print_preview_page2_%1x%2.png").arg(size.width()).arg(size.height()));
    }
};

QTEST_MAIN(TestPrintScreens)
#include "tst_print_screens.moc"
