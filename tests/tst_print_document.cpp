// The printed note: its text read back from the PDF, its geometry from the layout layer, the font
// table and the font provider's fallback, and the header and footer from the print settings.

#include "services/common/local_datas.h"
#include "services/print/note_document.h"
#include "services/print/pdf_font_provider.h"
#include "services/print/pdf_layout.h"
#include "services/print/pdf_raster.h"
#include "services/print/pdf_text_maps.h"
#include "services/print/print_helper.h"
#include "support/glyph_cover.h"
#include "support/pictures.h"
#include "support/service_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QNetworkReply>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace test_support;
using namespace pdf_layout;

using test_support::inkDifference;
using test_support::pngOfZeros;

namespace {

// Where the setup script's font packages put their files.
QString installedFace(const QString &name) {
    // The search goes down through the whole font tree, because packages keep their files in
    // subfolders of their own, and stops at the first match. An empty result means the face is not
    // installed: the font server then answers 404, and tests that need the real face skip
    // themselves.
    QDirIterator it(QStringLiteral("/usr/share/fonts"), {name + QStringLiteral(".ttf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// The picture is one flat colour, encoded in memory. Size and colour are what let a test tell one
// logo from the other: the header's is 140 by 70 in the default dark blue, the footer's 70 by 70
// in dark red.
QByteArray pngLogo(int w, int h, QColor color = Qt::darkBlue) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The PDF goes through a file because the text is read by the external tool pdftotext, which needs
// a path; the last argument, a dash, sends its text to standard output. The file is overwritten by
// the next call. A file that cannot be opened, or a tool that is missing or takes longer than 20
// seconds, gives an empty string, which callers see as a text of no pages.
QString pdfText(const QByteArray &pdf, const QString &folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("note.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    // Closing flushes what is still buffered. Without it the other process could read a file cut
    // short.
    file.close();
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!tool.waitForFinished(20000))
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The faces a PDF embeds, by name.
QStringList faces(const QByteArray &pdf) {
    // The names are pulled out of the raw bytes, read as Latin-1 so that each byte becomes one
    // character and binary parts of the file do no harm. Duplicates go and the rest is sorted, so
    // two documents with the same faces compare equal whatever the order of their objects.
    QStringList out;
    static const QRegularExpression baseFont(QStringLiteral("/BaseFont\\s*/([^\\s/<>\\[\\]]+)"));
    for (auto it = baseFont.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        out << it.next().captured(1);
    out.removeDuplicates();
    out.sort();
    return out;
}

// The empty text of a failed read holds no form feed and counts as 0 pages, so a test that expects
// a page number fails here and not in some later search.
int pageCount(const QString &text) {
    // pdftotext ends every page with a form feed.
    return int(text.count(QLatin1Char('\f')));
}

// Title and specialty are optional because the closing lines treat a missing one in different
// ways: without a title the line starts with the name, while without a specialty a line of a lone
// comma remains. Name and practice are fixed, so tests can look for them literally.
UserInfo profile(std::optional<QString> title, std::optional<QString> specialty) {
    UserInfo u;
    u.title = std::move(title);
    u.provider_name = QStringLiteral("Ada Quill");
    u.specialty_name = std::move(specialty);
    u.practice_name = QStringLiteral("Harbour Clinic");
    return u;
}

// The sections differ on purpose. The subjective note has bold text inside a sentence, the plan is
// an ordered list, and the objective note holds blanks alone, which makes it the empty section
// that keeps its title but gets no divider.
Soap note() {
    Soap s;
    s.displayVisitDt = QStringLiteral("03/04/2026");
    s.visitsummary_note = QStringLiteral("<p>Summary of the knee visit.</p>");
    s.subjective_note = QStringLiteral("<p>Knee pain for <strong>two weeks</strong>.</p>");
    s.plan_note = QStringLiteral("<ol><li>Rest</li><li>Ice</li></ol>");
    s.objective_note = QStringLiteral("   ");
    s.patient_instruction = QStringLiteral("<p>Call if the swelling grows.</p>");
    return s;
}

} // namespace

// Two local servers stand behind the tests: one plays the API with its print settings and logo
// files, the other the origin of the fonts. A typical test sets mSettings, builds a Frame, then
// checks either the text read back from the written PDF or the items placed by the layout. Qt Test
// runs the slots in the order they are declared, and the last one closes both servers, so new
// tests belong before it.
class TestPrintDocument : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> mFonts;
    // Holds the fake API, its services and the HTTP client that the documents are built with. The
    // font provider is tied to this client too, so a test that attaches another one has to give
    // this one back.
    std::unique_ptr<ServiceFixture> mFx;
    // Holds the note.pdf that pdfText writes and reads again; it is removed along with the test
    // object.
    QTemporaryDir mOut;
    // Counts what the font server was asked since the start of the run and is not reset between
    // rows, so a test notes the value beforehand and compares differences.
    int mFontRequests = 0;
    // File names asked of the font server, such as "Lato-Regular.ttf", in order of arrival. A test
    // clears the list before the print it wants to watch.
    QStringList mFontNames;
    std::optional<QByteArray> mSettings; // the "data" of getPrintSettings; none = refused
    // Replies by request path, looked up when a request arrives. A test can therefore swap a logo
    // without setting the handler again, but must put the old reply back for the tests after it.
    QHash<QByteArray, ScriptedReply> mFiles;

    // The handler reads mSettings and mFiles at the time of the request, so setting it once is
    // enough for the whole run and a test changes the answers through those members alone.
    void scriptApi() {
        mFx->api.setHandler([this](const RecordedRequest &r) -> std::optional<ScriptedReply> {
            if (r.query.contains("actionVal=getPrintSettings")) {
                if (!mSettings)
                    return ScriptedReply::json(R"({"status":"error","message":"none"})");
                // The settings are spliced into the reply as they stand, so mSettings has to be
                // valid JSON by itself.
                return ScriptedReply::json(R"({"status":"success","data":)" + *mSettings + "}");
            }
            if (mFiles.contains(r.path))
                return mFiles.value(r.path);
            // No value means that this handler has no reply of its own for the request.
            return std::nullopt;
        });
    }

    // Builds the settings as the API would send them. The three font styles differ, so one print
    // asks for several faces, and the sizes 14, 13 and 11 differ, so a mix-up of company, practice
    // and footer shows. Other tests replace parts of this text by literal match; a change to the
    // wording here has to be made there as well.
    QByteArray settingsJson(const QString &headerAlign, const QString &footerAlign, bool footerLogo,
                            const QString &companySize = QStringLiteral("14")) {
        const QString header = mFx->api.origin() + QStringLiteral("/files/header.png");
        const QString footer = mFx->api.origin() + QStringLiteral("/files/footer.png");
        // The logo of the footer has no quotes around its marker, unlike its neighbours, because
        // the value may be a bare JSON null; the quotes come with the address when there is one.
        // Passing the five values in one call to arg fills the markers in a single pass, so a
        // percent sign inside a value would not be taken for another marker.
        return QStringLiteral(
                   R"({"company_name":"Northwind Care","company_font_size":"%1",)"
                   R"("company_font_style":"Open Sans","practice_name":"Elm Street Practice",)"
                   R"("practice_font_size":"13","practice_font_style":"Lato",)"
                   R"("header_alignment":"%2","header_logo":"%3","has_footer":"1",)"
                   R"("footer_logo":%4,"footer_content":"Closed on Sundays",)"
                   R"("footer_font_size":"11","footer_font_style":"Handjet","footer_alignment":"%5"})")
            .arg(companySize, headerAlign, header,
                 footerLogo ? QStringLiteral("\"%1\"").arg(footer) : QStringLiteral("null"), footerAlign)
            .toUtf8();
    }

    // Runs the event loop until the coroutine has ended, so the requests for settings, logos and
    // faces are over when the frame is returned. Counts taken straight after a build are therefore
    // complete.
    Frame build(const QString &patient, const Soap &soap, const QStringList &titles,
                std::optional<UserInfo> u) {
        return QCoro::waitFor(note_document::printPagetoDoc(mFx->apiServices(), mFx->dio(),
                                                            {patient, soap, titles, std::move(u)}));
    }

    // The laid-out pages for an A4 writer that stays alive while the test reads them.
    struct Laid {
        // The order of the members matters. They are destroyed from last to first, so the writer
        // goes before the buffer it writes to, and the buffer before the bytes it fills.
        QByteArray bytes;
        std::unique_ptr<QBuffer> buffer;
        std::unique_ptr<QPdfWriter> writer;
        QList<Page> pages;
    };
    // The result lives on the heap because the buffer keeps the address of the bytes member;
    // moving the struct itself would leave it pointing at the old place.
    static std::unique_ptr<Laid> laidOut(const Frame &frame) {
        auto laid = std::make_unique<Laid>();
        laid->buffer = std::make_unique<QBuffer>(&laid->bytes);
        laid->buffer->open(QIODevice::WriteOnly);
        laid->writer = std::make_unique<QPdfWriter>(laid->buffer.get());
        // At 72 dots per inch one device unit is one point, so the rectangles of the layout can be
        // compared directly with sizes in points, such as the 70 point logo box.
        laid->writer->setResolution(72);
        setUpA4(*laid->writer);
        // The layout gets the writer as its device. Tests that measure text with QFontMetricsF
        // pass the same writer, since metrics taken against the screen could differ from those the
        // layout used.
        laid->pages = layout(frame, laid->writer.get(), a4ContentSize());
        return laid;
    }

private Q_SLOTS:
    // The font origin is put into the environment before the fixture is made, so whatever the
    // fixture sets up already finds it. Afterwards both the cache folder and the provider's memory
    // are emptied; a face left by an earlier run would otherwise be used without a request and
    // upset the counts.
    void initTestCase() {
        mFonts = std::make_unique<FakeServer>();
        mFonts->setHandler([this](const RecordedRequest &r) -> std::optional<ScriptedReply> {
            ++mFontRequests;
            // Takes the last piece of the path: "/fonts/OpenSans-Regular.ttf" gives
            // "OpenSans-Regular.ttf". The name is noted before it is known whether the face can be
            // served, so refused requests are listed too.
            const QString name = QString::fromUtf8(r.path).section(QLatin1Char('/'), -1);
            mFontNames << name;
            if (name == QLatin1String("Garbage-Regular.ttf"))
                return ScriptedReply::text("this is no font");
            // Dropping the four characters of ".ttf" gives back the face name that installedFace
            // looks up.
            const QString file = installedFace(name.chopped(4));
            QFile f(file);
            // A face that is not on this machine is refused with 404, which is also how the rows
            // for refused faces get their answer.
            if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
                return ScriptedReply::withStatus(404);
            ScriptedReply reply = ScriptedReply::text(f.readAll());
            reply.contentType = "font/ttf";
            return reply;
        });
        qputenv("KLVR_FONT_ORIGIN", mFonts->origin().toUtf8());
        mFx = std::make_unique<ServiceFixture>();
        QDir(PdfFontProvider::cacheFolder()).removeRecursively();
        PdfFontProvider::instance().forget();
        scriptApi();
        // The logo replies are made as text replies carrying the PNG bytes; the content type is
        // corrected on the entry in the hash afterwards.
        mFiles.insert("/files/header.png", ScriptedReply::text(pngLogo(140, 70)));
        mFiles["/files/header.png"].contentType = "image/png";
        mFiles.insert("/files/footer.png", ScriptedReply::text(pngLogo(70, 70, Qt::darkRed)));
        mFiles["/files/footer.png"].contentType = "image/png";
    }
    // The fixture goes first because its client is the one that fetches from the font server.
    void cleanupTestCase() {
        mFx.reset();
        mFonts.reset();
    }
    // Qt Test calls this before each test function and again before each data row. With no
    // settings the API refuses getPrintSettings, so a test that wants header names, a footer text
    // or logos has to set mSettings itself.
    void init() {
        mSettings.reset();
        mFx->api.clearRequests();
        // Rows serve other pictures at the same addresses, as new settings would after a save.
        PrintHelper::forgetLogos();
    }

    // A print asks for the print settings once; a second print fetches neither its logos nor its
    // faces again, until the settings are saved anew.
    void printsFetchOnlyWhatTheyLack_data() {
        QTest::addColumn<bool>("savedBetween");
        QTest::newRow("two prints") << false;
        QTest::newRow("settings saved between") << true;
    }
    // The first print fills the memory of logos and faces, the second shows what was kept.
    // Counting starts over between the two, so the numbers after the second build belong to that
    // build alone.
    void printsFetchOnlyWhatTheyLack() {
        QFETCH(bool, savedBetween);
        mSettings = settingsJson("left", "left", true);
        // Counts requests whose target contains the given text, so "/files/" covers both logos at
        // once.
        const auto asked = [this](const char *what) {
            int n = 0;
            for (const RecordedRequest &r : mFx->api.requests())
                n += r.target.contains(what) ? 1 : 0;
            return n;
        };
        build("Robin Hart", note(), {"Plan"}, profile("Dr.", "Orthopaedics"));
        QCOMPARE(asked("getPrintSettings"), 1);
        QCOMPARE(asked("/files/"), 2);
        mFx->api.clearRequests();
        mFontNames.clear();
        if (savedBetween)
            PrintHelper::forgetLogos();
        const Frame again = build("Robin Hart", note(), {"Plan"}, profile("Dr.", "Orthopaedics"));
        QCOMPARE(asked("getPrintSettings"), 1);
        // Forgetting the logos stands for saving the settings: both are fetched again, 2 requests
        // in place of 0. The settings themselves are asked for once per print in either row.
        QCOMPARE(asked("/files/"), savedBetween ? 2 : 0);
        // Only the faces that could not be had are asked for again.
        for (const QString &name : std::as_const(mFontNames))
            QVERIFY2(installedFace(name.chopped(4)).isEmpty(), qPrintable(name));
        // Counting requests alone would also pass if the second document had lost its logos. The
        // layout has to show both pictures, which proves that they were taken from memory.
        int images = 0;
        const std::unique_ptr<Laid> laid = laidOut(again);
        for (const Placed &p : laid->pages[0].items)
            images += p.kind == Placed::Kind::Image ? 1 : 0;
        QCOMPARE(images, 2);
    }

    // The logos come through the client the document is handed, the faces through the one the
    // font provider was given: here a client of the test's own in each place, not the fixture's.
    void fetchesGoThroughTheClientsGiven() {
        mSettings = settingsJson("left", "left", true);
        // The paths a client's replies were for, noted as each ends (the replies go soon after).
        const auto watch = [](DioServices &dio, QStringList &paths) {
            QObject::connect(&dio.dio(), &QNetworkAccessManager::finished, &dio.dio(),
                             [&paths](QNetworkReply *reply) { paths << reply->url().path(); });
        };
        DioServices handed;
        QStringList handedPaths;
        watch(handed, handedPaths);
        const Frame frame = QCoro::waitFor(note_document::printPagetoDoc(
            mFx->apiServices(), handed, {"Robin Hart", note(), {"Plan"}, profile("Dr.", "Orthopaedics")}));
        // The two downloads may end in either order, so the paths are sorted before they are
        // compared.
        handedPaths.sort();
        QCOMPARE(handedPaths, (QStringList{"/files/footer.png", "/files/header.png"}));
        int images = 0;
        const std::unique_ptr<Laid> laid = laidOut(frame);
        for (const Placed &p : laid->pages[0].items)
            images += p.kind == Placed::Kind::Image ? 1 : 0;
        QCOMPARE(images, 2);

        // This skip ends the test early, but the part about the logos has been checked by now;
        // what follows needs a real font file to serve.
        if (installedFace(QStringLiteral("OpenSans-Regular")).isEmpty())
            QSKIP("the font packages of scripts/setup are not installed");
        // The provider is one instance for the whole process, while the client attached below ends
        // with this function. The destructor attaches the fixture's client again on every way out,
        // including the early return of a failed QVERIFY or QCOMPARE; otherwise later tests would
        // fetch through a client that is gone.
        struct GiveBack {
            DioServices &dio;
            ~GiveBack() { PdfFontProvider::instance().attach(&dio); }
        } giveBack{mFx->dio()};
        DioServices fonts;
        QStringList fontPaths;
        watch(fonts, fontPaths);
        // The spy watches the fixture's client during the fetch. Its count of 0 shows that the
        // face did not come through the old client after the new one was attached.
        QSignalSpy fixtureDone(&mFx->dio().dio(), &QNetworkAccessManager::finished);
        PdfFontProvider::instance().attach(&fonts);
        // Memory and cache folder are both emptied, since a face found in either would be returned
        // without a request and leave fontPaths empty.
        PdfFontProvider::instance().forget();
        QDir(PdfFontProvider::cacheFolder()).removeRecursively();
        QVERIFY(QCoro::waitFor(PdfFontProvider::instance().face(QStringLiteral("OpenSans-Regular"))).fetched);
        QCOMPARE(fontPaths, QStringList{"/fonts/OpenSans-Regular.ttf"});
        QCOMPARE(fixtureDone.size(), 0);
    }

    // The left value is a style name as the settings hold it, the right one the face file it
    // stands for. A style that is not in the table gives Roboto-Regular.
    void fontTableNamesTheFace_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("face");
        QTest::newRow("roboto condensed") << "Roboto Condensed"
                                          << "RobotoCondensed-Regular";
        // Handjet maps to its Light face, where the other known styles map to Regular, so the face
        // name cannot simply be made by adding a suffix to the style.
        QTest::newRow("handjet") << "Handjet"
                                 << "Handjet-Light";
        QTest::newRow("open sans") << "Open Sans"
                                   << "OpenSans-Regular";
        QTest::newRow("jetbrains") << "JetBrains Mono"
                                   << "JetBrainsMono-Regular";
        QTest::newRow("abril") << "Abril Fatface"
                               << "AbrilFatface-Regular";
        QTest::newRow("nunito") << "Nunito Sans"
                                << "NunitoSans-Regular";
        QTest::newRow("lato") << "Lato"
                              << "Lato-Regular";
        QTest::newRow("merriweather") << "Merriweather"
                                      << "Merriweather-Regular";
        QTest::newRow("montserrat") << "Montserrat"
                                    << "Montserrat-Regular";
        // The comparison is exact: "open sans" and " Lato" are names the table does not have,
        // although they differ from known ones by letter case or a leading blank alone.
        QTest::newRow("letter case counts") << "open sans"
                                            << "Roboto-Regular";
        QTest::newRow("blanks count") << " Lato"
                                      << "Roboto-Regular";
        QTest::newRow("empty") << ""
                               << "Roboto-Regular";
        QTest::newRow("unknown") << "Comic Sans"
                                 << "Roboto-Regular";
    }
    // The table is checked twice, once directly and once through getPdfFont. The face name in the
    // result is the one asked for even when the fetch failed and the font itself became Helvetica,
    // so this test does not depend on which fonts are installed.
    void fontTableNamesTheFace() {
        QFETCH(QString, style);
        QFETCH(QString, face);
        QCOMPARE(common_print_settings_screen::pdfFaceName(style), face);
        QCOMPARE(QCoro::waitFor(common_print_settings_screen::getPdfFont(style)).face, face);
    }

    // A face the origin serves is registered under its own family; one it refuses, or that is no
    // font, becomes Helvetica in the weight the face's name gives, and is asked for again by the
    // next document (a moment offline must not last until the client restarts).
    void fontProviderFallsBackToHelvetica_data() {
        // For the served rows the weight column is filled in but not compared; it matters for the
        // fallback, where the suffix of the face name decides: Light, Black and Bold give their
        // own weights, and Regular or no known suffix gives Normal.
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::newRow("served") << "OpenSans-Regular" << true << "Open Sans" << int(QFont::Normal);
        QTest::newRow("served too") << "JetBrainsMono-Regular" << true << "JetBrains Mono"
                                    << int(QFont::Normal);
        // This row counts on Handjet not being installed on the machine. If it were, the server
        // would serve the file and the face would come back as fetched.
        QTest::newRow("refused") << "Handjet-Light" << false << "Helvetica" << int(QFont::Light);
        QTest::newRow("refused heading face") << "Nowhere-Black" << false << "Helvetica" << int(QFont::Black);
        QTest::newRow("refused bold") << "Nowhere-Bold" << false << "Helvetica" << int(QFont::Bold);
        QTest::newRow("not a font") << "Garbage-Regular" << false << "Helvetica" << int(QFont::Normal);
        // A name with a slash is no face name. The test below expects 0 requests for it, so it has
        // to be turned down before an address is made from it.
        QTest::newRow("no face name") << "../etc/passwd" << false << "Helvetica" << int(QFont::Normal);
    }
    void fontProviderFallsBackToHelvetica() {
        QFETCH(QString, face);
        QFETCH(bool, fetched);
        QFETCH(QString, family);
        QFETCH(int, weight);
        if (fetched && installedFace(face).isEmpty())
            QSKIP("the font packages of scripts/setup are not installed");
        // Both places a face could be kept in are emptied for each row, so the first call has to
        // ask the server.
        PdfFontProvider::instance().forget();
        QDir(PdfFontProvider::cacheFolder()).removeRecursively();
        const int before = mFontRequests;
        const PdfFont font = QCoro::waitFor(PdfFontProvider::instance().face(face));
        QCOMPARE(font.fetched, fetched);
        QCOMPARE(font.font.family(), family);
        if (!fetched) {
            QCOMPARE(int(font.font.weight()), weight);
            // The fallback weight has to survive the change to another size, because the document
            // takes its fonts at a given size through at().
            QCOMPARE(int(font.at(15).weight()), weight);
        }
        // A served face leaves its file in the cache folder; a refused one or one that is no font
        // leaves nothing there, or the failure would outlast the moment it happened in.
        QCOMPARE(QFile::exists(QDir(PdfFontProvider::cacheFolder()).filePath(face + ".ttf")), fetched);
        const int asked = mFontRequests - before;
        QCOMPARE(asked, face.contains(QLatin1Char('/')) ? 0 : 1);
        QCOMPARE(QCoro::waitFor(PdfFontProvider::instance().face(face)).fetched, fetched);
        // The second call tells memory from fallback. For a served face the total stays at 1
        // request; for a refused one it becomes 2, since a failure is not remembered; for the name
        // with a slash it is twice 0.
        QCOMPARE(mFontRequests - before, fetched ? asked : 2 * asked);
        if (fetched) {
            // A new process takes it from the cache folder without asking.
            PdfFontProvider::instance().forget();
            QVERIFY(QCoro::waitFor(PdfFontProvider::instance().face(face)).fetched);
            QCOMPARE(mFontRequests - before, asked);
        }
    }

    // A size counts from 6 to 72, both included, with blanks around it ignored. What lies outside
    // is not moved to the nearest bound but replaced by the fallback: "1e6" reads as a million and
    // gives 12, not 72.
    void fontSizesAreReadWithinBounds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        QTest::newRow("whole") << "14" << 14.0;
        QTest::newRow("blanks") << " 16 " << 16.0;
        QTest::newRow("decimal") << "12.5" << 12.5;
        QTest::newRow("null") << "null" << 12.0;
        QTest::newRow("empty") << "" << 12.0;
        QTest::newRow("nan") << "nan" << 12.0;
        QTest::newRow("infinite") << "inf" << 12.0;
        QTest::newRow("too small") << "5" << 12.0;
        QTest::newRow("least") << "6" << 6.0;
        QTest::newRow("most") << "72" << 72.0;
        QTest::newRow("too large") << "1e6" << 12.0;
        QTest::newRow("negative") << "-14" << 12.0;
    }
    void fontSizesAreReadWithinBounds() {
        QFETCH(QString, text);
        QFETCH(double, size);
        // The second argument is the fallback of the caller. Here it is 12; in the document the
        // practice name and the footer text use 15.
        QCOMPARE(PrintHelper::fontSize(text, 12), size);
    }

    // A logo address counts when it is absolute, has a host and uses http or https. The other rows
    // each break one of these conditions: another scheme, no scheme at all, or a scheme with an
    // empty host.
    void logoAddressesMustBeWebAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("fetchable");
        QTest::newRow("https") << "https://cdn.test/logo.png" << true;
        QTest::newRow("http") << "http://127.0.0.1:9/logo.png" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "/logo.png" << false;
        QTest::newRow("no host") << "http:///logo.png" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("empty") << "" << false;
    }
    void logoAddressesMustBeWebAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, fetchable);
        QCOMPARE(PrintHelper::isFetchable(url), fetchable);
    }

    // A downloaded logo is decoded only when its header claims a size within the bound: a small
    // file that would fill the memory is left out, like a logo that is no picture.
    void logosAreBoundedBeforeDecoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("decoded"); // invalid for none
        QTest::newRow("a logo") << pngLogo(140, 70) << QSize(140, 70);
        // Orientation 6 means the stored picture is to be turned by a quarter, so 140 by 70 has to
        // come out as 70 by 140.
        QTest::newRow("a phone photo stands upright")
            << test_support::jpegWithOrientation(QSize(140, 70), 6) << QSize(70, 140);
        // The rows mark the bound from both sides. 4096 by 4096 is 16,777,216 pixels and passes;
        // 5000 by 4000 is 20,000,000 and does not; 20000 by 2 is just 40,000 pixels but is refused
        // for its long side, so a count of pixels alone would not be enough.
        QTest::newRow("as large as allowed") << pngOfZeros(4096, 4096) << QSize(4096, 4096);
        QTest::newRow("a few kilobytes that decode to 20 million pixels")
            << pngOfZeros(5000, 4000) << QSize();
        QTest::newRow("a side too long") << pngOfZeros(20000, 2) << QSize();
        QTest::newRow("not a picture") << QByteArray("<html></html>") << QSize();
    }
    void logosAreBoundedBeforeDecoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, decoded);
        // Makes sure that the files themselves are small, so a refusal is due to the size the
        // header claims and not to the length of the download.
        QVERIFY(bytes.size() < 200 * 1024);
        ScriptedReply file = ScriptedReply::text(bytes);
        file.contentType = "image/png";
        mFiles.insert("/files/bounded.png", file);
        const QImage logo = QCoro::waitFor(PrintHelper::fetchLogo(
            mFx->dio(), mFx->api.url("/files/bounded.png").toString(), QStringLiteral("bounded")));
        // The reply is taken out before the comparisons, because a failed one returns from the
        // function at once and would leave it in place for later tests.
        mFiles.remove("/files/bounded.png");
        // An invalid QSize in the row stands for no picture, and the fetch reports that as a null
        // image, not as an error.
        QCOMPARE(logo.isNull(), !decoded.isValid());
        if (decoded.isValid())
            QCOMPARE(logo.size(), decoded);
    }

    // The text read back from the PDF, as a table over notes and settings.
    void noteReadsBackFromThePdf_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<bool>("withTitle");
        QTest::addColumn<bool>("withSpecialty");
        QTest::addColumn<QStringList>("inOrder");
        QTest::addColumn<QStringList>("absent");
        // Title and name run together without a blank, "Dr." and "Ada Quill" giving "Dr.Ada
        // Quill,". The practice name is the one closing line without a comma.
        const QStringList closing{"Regards,", "Dr.Ada Quill,", "Orthopaedics,", "Harbour Clinic"};
        // The titles are ticked in the reverse of the order they print in, which shows that the
        // list selects sections but does not arrange them.
        QTest::newRow("fixed order whatever the ticking")
            << QStringList{"Patient Instruction", "Visit Summary"} << true << true << true
            << (QStringList{"Northwind Care", "Elm Street Practice", "Robin Hart", "03/04/2026",
                            "Visit Summary", "Summary of the knee visit.", "Patient Instruction",
                            "Call if the swelling grows."} +
                closing + QStringList{"Closed on Sundays"})
            << QStringList{"Subjective", "Knee pain"};
        // Objective holds nothing but blanks here, yet its title is expected between the others.
        // The words in bold must join the rest of their sentence without a gap or a break.
        QTest::newRow("every section, list and bold")
            << QStringList{"Plan", "Subjective", "Objective", "Visit Summary"} << true << true << true
            << (QStringList{"Visit Summary", "Subjective", "Knee pain for two weeks.", "Objective", "Plan",
                            "1.", "Rest", "2.", "Ice"} +
                closing)
            << QStringList{"Patient Instruction"};
        QTest::newRow("no settings: no names, no footer text")
            << QStringList{"Plan"} << false << true << true
            << (QStringList{"Robin Hart", "Plan", "Rest"} + closing)
            << QStringList{"Northwind Care", "Elm Street Practice", "Closed on Sundays"};
        QTest::newRow("no title: the name starts the line")
            << QStringList{"Plan"} << true << false << true
            << QStringList{"Regards,", "Ada Quill,", "Orthopaedics,", "Harbour Clinic"} << QStringList{"Dr."};
        // With no specialty the line is not dropped; its comma remains by itself, between the name
        // and the practice.
        QTest::newRow("no specialty: a line of a comma")
            << QStringList{"Plan"} << true << true << false
            << QStringList{"Regards,", "Dr.Ada Quill,", "\n,\n", "Harbour Clinic"}
            << QStringList{"Orthopaedics"};
    }
    void noteReadsBackFromThePdf() {
        QFETCH(QStringList, titles);
        QFETCH(bool, withSettings);
        QFETCH(bool, withTitle);
        QFETCH(bool, withSpecialty);
        QFETCH(QStringList, inOrder);
        QFETCH(QStringList, absent);
        if (withSettings)
            mSettings = settingsJson("left", "right", false);
        // In the row without settings mSettings stays unset, so the API answers with an error and
        // the document has to be made without names, footer text or logos.
        const Frame frame =
            build("Robin Hart", note(), titles,
                  profile(withTitle ? std::optional<QString>("Dr.") : std::nullopt,
                          withSpecialty ? std::optional<QString>("Orthopaedics") : std::nullopt));
        QString text = pdfText(writePdf(frame), mOut.path());
        QCOMPARE(pageCount(text), 1);
        // Lines trimmed, so that a line holding only a comma reads "\n,\n".
        QStringList lines;
        for (const QString &line : text.split(QLatin1Char('\n')))
            lines << line.trimmed();
        text = lines.join(QLatin1Char('\n'));
        // The search moves on behind each match, so the pieces must appear in this order and no
        // stretch of text is used twice. After "Visit Summary" is found at n, the next search
        // starts at n + 13.
        qsizetype at = 0;
        for (const QString &piece : inOrder) {
            const qsizetype found = text.indexOf(piece, at);
            QVERIFY2(found >= 0,
                     qPrintable(QStringLiteral("missing or out of order: ") + piece + "\n" + text));
            at = found + piece.size();
        }
        // The unwanted pieces are looked for in the whole text, wherever they might stand.
        for (const QString &piece : absent)
            QVERIFY2(!text.contains(piece), qPrintable(piece));
    }

    // A name in any script prints with a glyph for every character, emoji in outlines, and reads
    // back from the PDF as it was written: no box, no blank, no look-alike character in its place.
    // Letters that join in their script are drawn joined, and Latin letters never become one
    // ligature glyph, which the PDF would give no text.
    void everyNamePrintsAndReadsBack_data() {
        // The read column is what the PDF must give back, which differs from the name in the emoji
        // row; joined says whether the script draws its letters connected, and so unlike the same
        // letters standing alone.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("joined");
        QTest::newRow("Chinese") << QStringLiteral("\u738B\u4F1F") << QStringLiteral("\u738B\u4F1F") << false;
        QTest::newRow("Japanese, with ideographs a radical looks like")
            << QStringLiteral("\u5C71\u7530\u592A\u90CE \u3084\u307E\u3060")
            << QStringLiteral("\u5C71\u7530\u592A\u90CE \u3084\u307E\u3060") << false;
        QTest::newRow("Korean") << QStringLiteral("\uAE40\uBBFC\uC900")
                                << QStringLiteral("\uAE40\uBBFC\uC900") << false;
        QTest::newRow("accented") << QStringLiteral("Jos\u00E9 M\u00FCller")
                                  << QStringLiteral("Jos\u00E9 M\u00FCller") << false;
        QTest::newRow("Latin letters a face would ligate")
            << QStringLiteral("Effie Griffin") << QStringLiteral("Effie Griffin") << false;
        // Read back as written: the text maps name the letters, not their joined forms.
        QTest::newRow("Arabic")
            << QStringLiteral("\u062E\u0627\u0644\u062F \u0627\u0644\u0639\u0645\u0631\u064A")
            << QStringLiteral("\u062E\u0627\u0644\u062F \u0627\u0644\u0639\u0645\u0631\u064A") << true;
        // The writer gives characters outside the basic plane no text: the emoji prints, unread.
        QTest::newRow("with an emoji")
            << QStringLiteral("Ana \U0001F642 Lee") << QStringLiteral("Ana") << false;
    }
    void everyNamePrintsAndReadsBack() {
        QFETCH(QString, name);
        QFETCH(QString, read);
        QFETCH(bool, joined);
        const Frame frame = build(name, note(), {"Plan"}, profile("Dr.", "Orthopaedics"));
        const std::unique_ptr<Laid> laid = laidOut(frame);
        bool found = false;
        for (const Placed &p : laid->pages.first().items) {
            if (p.kind != Placed::Kind::Text || !p.text.contains(name))
                continue;
            // Without this flag the test would pass when no placed text held the name, since the
            // glyph checks in the loop would not have run.
            found = true;
            // The helper returns the characters for which the font has no glyph, so the expected
            // value is an empty string and a failure names the characters that are missing.
            QCOMPARE(test_support::uncoveredCharacters(p.font, p.text, true), QString());
            // Joined letters take other shapes than they have alone, so for Arabic this has to be
            // false. For the other names it has to be true: in "Effie Griffin" a ligature for
            // "ffi" would make it false.
            QCOMPARE(test_support::drawnAsIfAlone(p.font, name), !joined);
        }
        QVERIFY(found);
        const QString text = pdfText(writePdf(frame), mOut.path());
        QVERIFY2(text.contains(read), qPrintable(text));
    }

    // Text prints in the face its font resolves to, whether its family is installed or stands in
    // for one that is not (Helvetica): the face for emoji is only the fallback.
    void textPrintsInItsOwnFace_data() {
        QTest::addColumn<QString>("family");
        QTest::newRow("a family with a stand-in") << "Helvetica";
        QTest::newRow("an installed family") << "DejaVu Sans";
        QTest::newRow("a family nothing stands in for") << "No Such Family Anywhere";
    }
    void textPrintsInItsOwnFace() {
        QFETCH(QString, family);
        QFont font(family);
        font.setStyleHint(QFont::SansSerif);
        // QFontInfo tells which family the system really uses for a requested one. The name may
        // carry a suffix in square brackets, which is cut off so that the families compare by name
        // alone.
        const QString own = QFontInfo(font).family().section(QStringLiteral(" ["), 0, 0);
        // If the family resolved to the emoji face from the start, the next comparison could not
        // show that readableFont leaves the text's own face in front.
        QVERIFY(own != QLatin1String(outlineEmojiFamily));
        QCOMPARE(QFontInfo(readableFont(font)).family().section(QStringLiteral(" ["), 0, 0), own);
        if (family == QLatin1String("Helvetica"))
            QCOMPARE(QFontInfo(defaultFont(12)).family().section(QStringLiteral(" ["), 0, 0), own);
    }

    // A text map's code that is a compatibility form of one character stands for that character.
    void textMapsNameTheCharacterMeant_data() {
        // The codes are those a PDF may name for a glyph. Radicals and positional Arabic forms
        // look like ordinary characters but would not be found by a search for them, so they map
        // to the character meant, and ordinary characters map to themselves.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("meant");
        QTest::newRow("Kangxi radical mountain") << 0x2F2D << 0x5C71;
        QTest::newRow("Kangxi radical field") << 0x2F65 << 0x7530;
        QTest::newRow("Arabic initial meem") << 0xFEE3 << 0x0645;
        QTest::newRow("an ideograph") << 0x5C71 << 0x5C71;
        QTest::newRow("a Latin letter") << 0x41 << 0x41;
        // This form stands for two letters, and one code cannot name both, so it has to come back
        // unchanged.
        QTest::newRow("lam-alef, two letters") << 0xFEFB << 0xFEFB;
    }
    void textMapsNameTheCharacterMeant() {
        QFETCH(int, code);
        QFETCH(int, meant);
        QCOMPARE(int(pdf_text_maps::standsFor(char16_t(code))), meant);
    }

    // The line after "Regards," as the PDF reads back: a stored name that already carries the
    // title keeps it once, whatever the title's case, dot or spacing; otherwise title and name run
    // together.
    void closingLineNamesTheTitleOnce_data() {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        // Most rows share this title. In the first ones the name brings the title along, with
        // differences in case, dot or blank, and is printed as stored; the title is put in front
        // when the name does not begin with it.
        const auto dr = std::optional<QString>(QStringLiteral("Dr."));
        QTest::newRow("title in the name") << dr << "Dr. Avery Demo"
                                           << "Dr. Avery Demo,";
        QTest::newRow("name in lower case") << dr << "dr. avery demo"
                                            << "dr. avery demo,";
        QTest::newRow("name without the dot") << dr << "Dr Avery Demo"
                                              << "Dr Avery Demo,";
        QTest::newRow("name without a blank") << dr << "DR.Avery Demo"
                                              << "DR.Avery Demo,";
        QTest::newRow("title with a blank") << std::optional<QString>("Dr ") << "Dr. Avery Demo"
                                            << "Dr. Avery Demo,";
        QTest::newRow("title in lower case") << std::optional<QString>("dr.") << "Dr Avery Demo"
                                             << "Dr Avery Demo,";
        QTest::newRow("plain name") << dr << "Avery Demo"
                                    << "Dr.Avery Demo,";
        // "Drew" begins with the letters of the title but does not carry it, so a mere comparison
        // of the first two letters would wrongly leave the title out.
        QTest::newRow("name starting like the title") << dr << "Drew Hale"
                                                      << "Dr.Drew Hale,";
        QTest::newRow("another title in the name") << std::optional<QString>("Mr.") << "Dr. Avery Demo"
                                                   << "Mr.Dr. Avery Demo,";
        QTest::newRow("no title") << std::optional<QString>() << "Dr. Avery Demo"
                                  << "Dr. Avery Demo,";
        // An empty title has to act like a missing one, and must not count as a title that each
        // name already begins with or add anything in front.
        QTest::newRow("empty title") << std::optional<QString>("") << "Avery Demo"
                                     << "Avery Demo,";
    }
    void closingLineNamesTheTitleOnce() {
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, name);
        QFETCH(QString, line);
        UserInfo u = profile(title, QStringLiteral("Orthopaedics"));
        u.provider_name = name;
        const Frame frame = build("Robin Hart", note(), {"Plan"}, u);
        const QString text = pdfText(writePdf(frame), mOut.path());
        QStringList lines;
        // Blank lines are dropped, so the entry right after "Regards," is the name line whatever
        // spacing pdftotext puts between them.
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                lines << l.trimmed();
        const qsizetype regards = lines.indexOf(QStringLiteral("Regards,"));
        // Checks that two more lines follow before they are read by index; a list shorter than
        // that would end the test run with an assertion instead of a readable failure.
        QVERIFY2(regards >= 0 && regards + 2 < lines.size(), qPrintable(text));
        QCOMPARE(lines.at(regards + 1), line);
        QCOMPARE(lines.at(regards + 2), QStringLiteral("Orthopaedics,"));
    }

    // List items read back with their markers: a bullet for an unordered list at any depth, the
    // item's number for an ordered one, each in the item's own face (the markers bring no face of
    // their own into the PDF).
    void listMarkersReadBack_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("lines");
        // The bullet is given by its code so that the expected text does not depend on the
        // encoding of this source file.
        const QString bullet(QChar(0x2022));
        QTest::newRow("bullets") << "<ul><li>Rest</li><li>Ice</li></ul>"
                                 << QStringList{bullet + " Rest", bullet + " Ice"};
        QTest::newRow("numbers") << "<ol><li>Rest</li><li>Ice</li><li>Heat</li></ol>"
                                 << QStringList{"1. Rest", "2. Ice", "3. Heat"};
        QTest::newRow("bullets in numbers")
            << "<ol><li>Rest<ul><li>Knee up</li><li>No stairs</li></ul></li><li>Ice</li></ol>"
            << QStringList{"1. Rest", bullet + " Knee up", bullet + " No stairs", "2. Ice"};
        QTest::newRow("numbers in bullets")
            << "<ul><li>Rest<ol><li>Day one</li><li>Day two</li></ol></li><li>Ice</li></ul>"
            << QStringList{bullet + " Rest", "1. Day one", "2. Day two", bullet + " Ice"};
        QTest::newRow("bullets in bullets")
            << "<ul><li>Rest<ul><li>Knee up<ul><li>On a pillow</li></ul></li></ul></li></ul>"
            << QStringList{bullet + " Rest", bullet + " Knee up", bullet + " On a pillow"};
        QTest::newRow("after a paragraph")
            << "<p>Plan for the week:</p><ul><li>Rest</li></ul><p>Then review.</p>"
            << QStringList{"Plan for the week:", bullet + " Rest", "Then review."};
        // The first number comes from the start attribute, so the items read 3 and 4, not 1 and 2.
        QTest::newRow("a list going on at 3")
            << "<p>Then:</p><ol start=\"3\"><li>Aspirin</li><li>Statin</li></ol>"
            << QStringList{"Then:", "3. Aspirin", "4. Statin"};
        // The items and paragraphs here are left open, and the nested list sits in an item of its
        // own. That item must not get a number or an empty line: after "2. Lisinopril" comes the
        // bullet, and the next list goes on with 3.
        QTest::newRow("going on after a nested list, as LibreOffice writes it")
            << "<ol><li><p>Metformin</p><li><p>Lisinopril</p><ul><li><p>morning</p></ul></ol>"
               "<ol start=\"3\"><li><p>Aspirin</p></ol>"
            << QStringList{"1. Metformin", "2. Lisinopril", bullet + " morning", "3. Aspirin"};
    }
    void listMarkersReadBack() {
        QFETCH(QString, html);
        QFETCH(QStringList, lines);
        Soap s;
        s.plan_note = html;
        const QByteArray pdf = writePdf(build("Robin Hart", s, {"Plan"}, profile("Dr.", "Orthopaedics")));
        const QString text = pdfText(pdf, mOut.path());
        QStringList read;
        // The tool pads its lines with blanks to imitate the layout, so runs of blanks are reduced
        // to one: an indented "1.    Rest" becomes "1. Rest".
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                read << line.simplified();
        // The section title marks where the list begins. The comparison then takes just as many
        // lines as the row expects, which leaves the closing lines out.
        const qsizetype plan = read.indexOf(QStringLiteral("Plan"));
        QVERIFY2(plan >= 0, qPrintable(text));
        QCOMPARE(read.mid(plan + 1, lines.size()), lines);

        // The same items as plain paragraphs use the same faces.
        QString plain = html;
        // Turning the items into paragraphs keeps the words and removes the markers. If a marker
        // were drawn in a face of its own, the list's PDF would name a face that this one lacks.
        plain.replace(QRegularExpression(QStringLiteral("</?[uo]l>")), QString());
        plain.replace(QStringLiteral("<li>"), QStringLiteral("<p>"));
        plain.replace(QStringLiteral("</li>"), QStringLiteral("</p>"));
        s.plan_note = plain;
        const QByteArray plainPdf =
            writePdf(build("Robin Hart", s, {"Plan"}, profile("Dr.", "Orthopaedics")));
        QCOMPARE(faces(pdf), faces(plainPdf));
    }

    // A picture in a section is scaled into the page's body: never wider than the text, never
    // over the header or footer, never off the paper; the text after it is printed, and no page is
    // left without body.
    void picturesStayInThePageBody_data() {
        // Besides the pictures, the row gives the number of pages expected, which catches both a
        // picture pushed off the paper and a blank page left in front of one.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("pages");
        QTest::newRow("1000 by 800, as pasted") << QSize(1000, 800) << QByteArray("PNG") << 1 << 2;
        QTest::newRow("a 1200 by 900 photo") << QSize(1200, 900) << QByteArray("JPEG") << 1 << 2;
        QTest::newRow("a tall scan") << QSize(900, 2400) << QByteArray("PNG") << 1 << 2;
        QTest::newRow("three photos") << QSize(1200, 900) << QByteArray("JPEG") << 3 << 3;
    }
    void picturesStayInThePageBody() {
        QFETCH(QSize, picture);
        QFETCH(QByteArray, format);
        QFETCH(int, pictures);
        QFETCH(int, pages);
        mSettings = settingsJson("left", "left", true);
        QImage image(picture, QImage::Format_RGB32);
        // The two logos are dark blue and dark red, so this colour marks the pictures of the
        // section when the pages are searched pixel by pixel.
        image.fill(QColor(0, 160, 160));
        const QString tag =
            QStringLiteral("<img src=\"%1\">").arg(test_support::dataAddress(image, format.constData()));
        Soap s;
        // There is text before the first picture and behind each one, so a picture that swallowed
        // or covered what follows it would show as a missing line.
        QString html = QStringLiteral("<p>Before image</p>");
        for (int i = 1; i <= pictures; ++i)
            html += QStringLiteral("<p>%1</p><p>After image %2</p>").arg(tag).arg(i);
        s.subjective_note = html;
        s.plan_note = QStringLiteral("<p>Rest the knee.</p>");
        const Frame frame = build("Robin Hart", s, {"Subjective", "Plan"}, profile("Dr.", "Orthopaedics"));
        const QByteArray pdf = writePdf(frame);
        const QString text = pdfText(pdf, mOut.path());
        QVERIFY2(pageCount(text) == pages, qPrintable(text));
        QVERIFY(text.contains("Before image"));
        for (int i = 1; i <= pictures; ++i)
            QVERIFY2(text.contains(QStringLiteral("After image %1").arg(i)), qPrintable(text));
        QVERIFY(text.contains("Rest the knee.") && text.contains("Harbour Clinic"));
        const std::unique_ptr<Laid> laid = laidOut(frame);
        QCOMPARE(laid->pages.size(), pages);
        for (const Page &page : laid->pages) {
            bool body = false;
            for (const Placed &p : page.items)
                if (p.kind == Placed::Kind::RichText) {
                    // The rectangle is drawn in by half a point on each side, so that rounding in
                    // the layout does not count as leaving the body.
                    QVERIFY(page.body.contains(p.rect.adjusted(0.5, 0.5, -0.5, -0.5)));
                    // From and to bound the slice of the text document shown on this page. A slice
                    // taller than its rectangle would run over what lies below, even with the
                    // rectangle itself inside the body.
                    QVERIFY(p.to - p.from <= p.rect.height() + 0.5);
                    body = true;
                }
            QVERIFY(body);
        }
        // On paper: the picture's colour inside the body, none in the header's or footer's band or
        // beyond the text's width.
        const QList<QImage> sheets = pdf_raster::renderAll(pdf);
        QCOMPARE(sheets.size(), pages);
        int inked = 0;
        for (qsizetype n = 0; n < sheets.size(); ++n) {
            const QImage &sheet = sheets[n];
            // Layout coordinates start at the corner of the content area, those of the rendered
            // sheet at the corner of the paper, so the body is shifted by the margin before the
            // two are compared.
            const QRectF body = laid->pages[n].body.translated(pageMargin, pageMargin);
            // Looking at every second pixel in both directions reads a quarter of the sheet, which
            // is enough for areas of this size and saves time.
            for (int y = 0; y < sheet.height(); y += 2)
                for (int x = 0; x < sheet.width(); x += 2) {
                    const QColor c = sheet.pixelColor(x, y);
                    // The tolerance of 40 per channel takes in the slight colour changes from JPEG
                    // and from smoothing at the edges.
                    if (qAbs(c.red() - 0) > 40 || qAbs(c.green() - 160) > 40 || qAbs(c.blue() - 160) > 40)
                        continue;
                    QVERIFY2(body.adjusted(-1, -1, 1, 1).contains(QPointF(x, y)),
                             qPrintable(QStringLiteral("page %1 at %2,%3").arg(n + 1).arg(x).arg(y)));
                    ++inked;
                }
        }
        // More than 1000 hits per picture at one pixel in four means an area above some 4000
        // pixels each, so a picture that was lost or shrunk to a speck fails here.
        QVERIFY(inked > 1000 * pictures);
    }

    // Text before a picture too wide to stand beside it prints at the height of text, the picture
    // on the line after it: no blank of the picture's height where the picture seems to belong.
    void textBesideAPictureKeepsItsHeight_data() {
        QTest::addColumn<QString>("section"); // %1: the picture
        QTest::newRow("text, then the picture") << "<p>See the photo: %1</p><p>After</p>";
        QTest::newRow("text on both sides") << "<p>Before %1 after.</p>";
        QTest::newRow("two pictures after text") << "<p>Two views: %1%1</p>";
    }
    void textBesideAPictureKeepsItsHeight() {
        QFETCH(QString, section);
        mSettings = settingsJson("left", "left", true);
        QImage image(1000, 600, QImage::Format_RGB32);
        image.fill(QColor(0, 160, 160));
        Soap s;
        s.subjective_note =
            section.arg(QStringLiteral("<img src=\"%1\">").arg(test_support::dataAddress(image, "PNG")));
        const Frame frame = build("Robin Hart", s, {"Subjective"}, profile("Dr.", "Orthopaedics"));
        const std::unique_ptr<Laid> laid = laidOut(frame);
        // A single section is ticked, so the rich text on the pages belongs to it. The shared
        // pointer keeps its document for the walk through the lines below.
        std::shared_ptr<QTextDocument> printed;
        for (const Page &page : laid->pages)
            for (const Placed &p : page.items)
                if (p.kind == Placed::Kind::RichText)
                    printed = p.document;
        QVERIFY(printed);
        int lines = 0;
        // Lines are measured after the layout has run, as they will print. A line without a
        // picture may be at most twice as high as its font asks for; a picture left on the same
        // line would stretch it to the picture's height, while lines that hold a picture are
        // exempt.
        for (QTextBlock block = printed->begin(); block.isValid(); block = block.next())
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                const QTextLine line = block.layout()->lineAt(i);
                const QString text = block.text().mid(line.textStart(), line.textLength());
                const QFontMetricsF metrics(block.charFormat().font(), laid->writer.get());
                QVERIFY2(text.contains(QChar::ObjectReplacementCharacter) ||
                             line.height() <= 2 * metrics.lineSpacing(),
                         qPrintable(text));
                ++lines;
            }
        // Text and picture must stand on separate lines, so fewer than two means the picture was
        // not moved down, or that nothing was measured.
        QVERIFY(lines >= 2);
        const QString text = pdfText(writePdf(frame), mOut.path());
        // Splits the row's own HTML at tags, picture markers, colons and full stops to get the
        // words to look for: the first row gives "See the photo" and "After".
        for (const QString &word : section.split(QRegularExpression(QStringLiteral("<[^>]*>|%1|:|\\."))))
            QVERIFY2(word.trimmed().isEmpty() || text.contains(word.trimmed()), qPrintable(word));
    }

    // The name line holds the patient's name and the visit date whole, whatever the name's length:
    // a long name wraps, the date keeps its width inside the margin.
    void nameLineKeepsTheDateWhole_data() {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("a short name") << "Robin Hart" << false;
        QTest::newRow("a long double-barrelled name")
            << "Mar\u00eda-Jos\u00e9 Fern\u00e1ndez-Castellanos de la Vega-Rodr\u00edguez y "
               "Montenegro-Saavedra Oyarzabal"
            << true;
        // There is no blank to break at, so the name has to be broken inside the word instead of
        // running into the date.
        QTest::newRow("a name of one long word") << QString(90, QLatin1Char('W')) << true;
    }
    void nameLineKeepsTheDateWhole() {
        QFETCH(QString, patient);
        QFETCH(bool, wraps);
        Soap s = note();
        s.displayVisitDt = QStringLiteral("12/18/2026");
        const Frame frame = build(patient, s, {"Plan"}, profile("Dr.", "Orthopaedics"));
        const std::unique_ptr<Laid> laid = laidOut(frame);
        const Page &page = laid->pages[0];
        std::optional<Placed> name;
        std::optional<Placed> date;
        // The date is recognised by its exact text and the name by its first eight characters,
        // which is enough to tell it from the other texts on the page.
        for (const Placed &p : page.items) {
            if (p.kind == Placed::Kind::Text && p.text == QStringLiteral("12/18/2026"))
                date = p;
            else if (p.kind == Placed::Kind::Text && p.text.contains(patient.left(8)))
                name = p;
        }
        QVERIFY(name && date);
        const qreal width = a4ContentSize().width();
        const QFontMetricsF metrics(date->font, laid->writer.get());
        // The rectangle must be at least as wide as the date measured in its own font; a narrower
        // one would wrap or cut it. The half point allows for rounding.
        QVERIFY(date->rect.width() + 0.5 >= metrics.horizontalAdvance(date->text));
        QVERIFY(date->rect.right() <= width + 0.5);
        QVERIFY(name->rect.right() <= date->rect.left() + 0.5);
        QVERIFY(name->rect.right() <= width + 0.5);
        // One line of text is about one font height and two lines are about two, so 1.5 separates
        // a name that wrapped from one that did not.
        QCOMPARE(name->rect.height() > 1.5 * QFontMetricsF(name->font, laid->writer.get()).height(), wraps);
        // The PDF holds the date whole.
        const QString text = pdfText(writePdf(frame), mOut.path());
        QVERIFY2(text.contains("12/18/2026"), qPrintable(text));
    }

    // A long section runs on to the next page, split between its lines: every line once, in
    // order, the header and footer on both pages.
    void longSectionContinuesOnTheNextPage() {
        mSettings = settingsJson("left", "left", false);
        QStringList lines;
        for (int i = 1; i <= 70; ++i)
            lines << QStringLiteral("Finding line %1").arg(i, 2, 10, QLatin1Char('0'));
        const QString html =
            QStringLiteral("<p>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
        Soap s;
        s.subjective_note = html;
        s.plan_note = QStringLiteral("<p>Follow up in a week.</p>");
        const Frame frame = build("Robin Hart", s, {"Plan", "Subjective"}, profile("Dr.", "Orthopaedics"));
        const QString text = pdfText(writePdf(frame), mOut.path());
        const int count = pageCount(text);
        QVERIFY2(count >= 2, qPrintable(text));
        // The last page ends with a form feed too, so the split leaves an empty piece at the end,
        // which is cut off here.
        const QStringList pages = text.split(QLatin1Char('\f')).mid(0, count);
        QVERIFY(pages.first().contains("Finding line 01"));
        QVERIFY(!pages.first().contains("Finding line 70"));
        QVERIFY(pages.last().contains("Follow up in a week."));
        // Positions must rise from line to line, which shows the order. Starting at 0 is safe for
        // the first line because the header stands before it.
        int last = 0;
        for (int i = 1; i <= 70; ++i) {
            const QString line = QStringLiteral("Finding line %1").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY2(text.count(line) == 1, qPrintable(line + "\n" + text));
            const int at = int(text.indexOf(line));
            QVERIFY(at > last);
            last = at;
        }
        for (const QString &page : pages) {
            QVERIFY(page.contains("Northwind Care"));
            QVERIFY(page.contains("Closed on Sundays"));
        }
        // The split is inside the section: the second page's body starts with its lines.
        const std::unique_ptr<Laid> laid = laidOut(frame);
        // The pages of the layout and those of the written PDF are two separate runs and have to
        // agree in number.
        QCOMPARE(laid->pages.size(), count);
        for (const Page &page : laid->pages)
            for (const Placed &p : page.items)
                if (p.kind == Placed::Kind::RichText)
                    QVERIFY(page.body.contains(p.rect.adjusted(0.5, 0.5, -0.5, -0.5)));
    }

    // Written on a worker thread, the document reads the same as written here, and its text
    // documents are back on this thread when the bytes are: the print button paints them here.
    void writtenOffThreadReadsTheSame() {
        mSettings = settingsJson("left", "left", false);
        Soap s;
        QString html;
        for (int i = 1; i <= 90; ++i)
            html += QStringLiteral("<p>Finding line %1</p>").arg(i);
        s.subjective_note = html;
        s.plan_note = QStringLiteral("<ol><li>Rest</li><li>Ice</li></ol>");
        const Frame frame = build("Robin Hart", s, {"Plan", "Subjective"}, profile("Dr.", "Orthopaedics"));
        // The same frame is written twice, first on this thread and then through the worker, so a
        // difference in the text can come from the threads alone.
        const QString here = pdfText(writePdf(frame, QStringLiteral("Robin Hart")), mOut.path());
        QFuture<QByteArray> future = pdf_layout::writePdfOffThread(frame, QStringLiteral("Robin Hart"));
        future.waitForFinished();
        QCOMPARE(pdfText(future.result(), mOut.path()), here);
        QVERIFY(pageCount(here) >= 2);
        QList<QTextDocument *> documents;
        // Collects plain pointers to the text documents of the body; the frame still holds them.
        // Two are expected, one for each ticked section that has text.
        for (const ElementPtr &element : frame.body)
            element->documents(documents);
        QCOMPARE(documents.size(), 2);
        for (QTextDocument *document : documents) {
            // The document and its layout are separate objects with a thread each, so both are
            // checked; one left behind on the worker would be trouble when the button paints them
            // here.
            QCOMPARE(document->thread(), QThread::currentThread());
            QCOMPARE(document->documentLayout()->thread(), QThread::currentThread());
        }
    }

    // The first page laid out alone is the whole layout's first page, and its image, made before
    // the document is written, is that page of the PDF as the rasteriser makes it: logos, name
    // line, headings, list markers and text where the PDF has them, and not the second page.
    // Handing the image over changes nothing in the document.
    void firstPageImageIsThePdfsFirstPage() {
        mSettings = settingsJson("left", "right", true);
        Soap s;
        s.plan_note = QStringLiteral("<ol><li>Rest</li><li>Ice</li></ol><ul><li>Review</li></ul>");
        QString html;
        for (int i = 1; i <= 120; ++i)
            html += QStringLiteral("<p>Finding line %1 with <strong>strong</strong> words</p>").arg(i);
        s.subjective_note = html;
        const Frame frame = build("Robin Hart", s, {"Plan", "Subjective"}, profile("Dr.", "Orthopaedics"));
        const std::unique_ptr<Laid> laid = laidOut(frame);
        // With at least three pages, stopping after the first one leaves real work undone, and
        // there is a second page to compare the image with further down.
        QVERIFY(laid->pages.size() >= 3);
        // The last argument limits the layout to one page. Its items must match those of the full
        // layout in number, kind, place and text, or the early image would show something else
        // than the document.
        const QList<Page> first = layout(frame, laid->writer.get(), a4ContentSize(), 1);
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0].items.size(), laid->pages[0].items.size());
        for (qsizetype i = 0; i < first[0].items.size(); ++i) {
            const Placed &alone = first[0].items[i];
            const Placed &whole = laid->pages[0].items[i];
            QCOMPARE(alone.kind, whole.kind);
            QCOMPARE(alone.rect, whole.rect);
            QCOMPARE(alone.text, whole.text);
        }

        QList<QImage> handed;
        // The callback is given the image of the first page while the PDF is being written.
        // Collecting the images in a list also shows that it is called exactly once.
        const QByteArray pdf =
            writePdf(frame, QStringLiteral("Robin Hart"), [&](QImage image) { handed << image; });
        QCOMPARE(handed.size(), 1);
        // The text must equal that of a document written without the callback.
        QCOMPARE(pdfText(pdf, mOut.path()),
                 pdfText(writePdf(frame, QStringLiteral("Robin Hart")), mOut.path()));
        const QList<QImage> rasterised = pdf_raster::renderAll(pdf, 2);
        QCOMPARE(rasterised.size(), 2);
        // The pixel comparison below needs two images of the same size, so this comes first.
        QCOMPARE(handed[0].size(), rasterised[0].size());
        const double same = inkDifference(handed[0], rasterised[0]);
        // The comparison with the second page shows that the measure can tell pages apart; without
        // it a function that returned 0 for any pair would pass.
        const double other = inkDifference(handed[0], rasterised[1]);
        // The two renderers part on a fraction of a percent of the pixels (about 0.2 % here); two
        // pages of one note on several percent (about 7 %).
        QVERIFY2(same < 0.01, qPrintable(QString::number(same)));
        QVERIFY2(other > 0.03, qPrintable(QString::number(other)));
    }

    // Wherever the page breaks fall, a section heading never ends a page (its page holds at least
    // the first line of its section), it stands apart from the block above and reads heavier than
    // the text; the closing lines never stand alone at the top of a page. A last section of one
    // line goes along with the closing lines, and its heading with it.
    void headingsAndClosingKeepWithTheirLines_data() {
        QTest::addColumn<QString>("plan");
        QTest::newRow("last section of three lines")
            << QStringLiteral("<p>Rest the knee.<br>Ice twice a day.<br>Review in a week.</p>");
        QTest::newRow("last section of one line") << QStringLiteral("<p>Rest the knee.</p>");
    }
    void headingsAndClosingKeepWithTheirLines() {
        QFETCH(QString, plan);
        const UserInfo provider = profile("Dr.", "Orthopaedics");
        int breaksSeen = 0;
        // Growing the first section one line at a time moves the page break past the heading and
        // the closing lines step by step, so 46 layouts try the awkward places one after the
        // other.
        for (int count = 30; count <= 75; ++count) {
            QStringList lines;
            for (int i = 1; i <= count; ++i)
                lines << QStringLiteral("Finding line %1").arg(i);
            Soap s;
            s.subjective_note =
                QStringLiteral("<p>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
            s.plan_note = plan;
            Frame frame;
            // The body is built alone, without header, footer or settings, so the many rounds need
            // no print settings or logos from the API.
            frame.body =
                QCoro::waitFor(note_document::body({"Robin Hart", s, {"Subjective", "Plan"}, provider}));
            const std::unique_ptr<Laid> laid = laidOut(frame);
            breaksSeen += int(laid->pages.size()) - 1;
            for (int p = 0; p < laid->pages.size(); ++p) {
                QList<Placed> body;
                // Keeps what lies in the body and is more than half a point high, so an item of no
                // height cannot pass for the line that must follow a heading.
                for (const Placed &item : laid->pages[p].items)
                    if (laid->pages[p].body.contains(item.rect.center()) && item.rect.height() > 0.5)
                        body << item;
                QVERIFY(!body.isEmpty());
                for (int i = 0; i < body.size(); ++i) {
                    const Placed &item = body[i];
                    // A heading is a text item that is exactly one of the two ticked titles; the
                    // section text itself is rich text and does not match.
                    const bool heading =
                        item.kind == Placed::Kind::Text &&
                        (item.text == QLatin1String("Subjective") || item.text == QLatin1String("Plan"));
                    const QString where =
                        QStringLiteral("%1 lines, page %2: %3").arg(count).arg(p + 1).arg(item.text);
                    if (heading) {
                        // Its rule is not its section: a line of text follows on the page.
                        QVERIFY2(std::any_of(
                                     body.cbegin() + i + 1, body.cend(),
                                     [](const Placed &after) { return after.kind != Placed::Kind::Divider; }),
                                 qPrintable(where + " ends the page"));
                        QVERIFY2(item.font.weight() >= QFont::Bold, qPrintable(where));
                        // The gap of 8 points is asked of the second heading when something stands
                        // above it on the page. At the top of a page there is no block to keep
                        // away from.
                        if (i > 0 && item.text == QLatin1String("Plan"))
                            QVERIFY2(item.rect.top() - body[i - 1].rect.bottom() >= 8, qPrintable(where));
                    }
                    // The closing lines are one item that begins with "Regards,". Being the first
                    // item of a page would mean that they had been carried over alone.
                    if (item.kind == Placed::Kind::Text && item.text.startsWith(QLatin1String("Regards,")))
                        QVERIFY2(i > 0, qPrintable(where + " alone on its page"));
                }
            }
        }
        // The loop did cross pages, at every place the breaks could fall.
        QVERIFY(breaksSeen > 20);
    }

    // An empty section keeps its title but has no divider; a filled one has its divider between
    // title and text.
    void emptySectionHasNoDivider() {
        const Frame frame =
            build("Robin Hart", note(), {"Objective", "Plan"}, profile("Dr.", "Orthopaedics"));
        const std::unique_ptr<Laid> laid = laidOut(frame);
        QCOMPARE(laid->pages.size(), 1);
        // Turns the body of the page into a list of words in the order the items were placed, so
        // one comparison covers the titles, the dividers and the order.
        QStringList kinds;
        for (const Placed &p : laid->pages[0].items) {
            // The header and footer have dividers of their own, which would be mistaken for those
            // of the sections.
            if (!laid->pages[0].body.contains(p.rect.center()))
                continue;
            if (p.kind == Placed::Kind::Divider)
                kinds << "divider";
            else if (p.kind == Placed::Kind::Text)
                kinds << p.text.section(QLatin1Char('\n'), 0, 0);
            else if (p.kind == Placed::Kind::RichText)
                kinds << "content:" + p.text;
        }
        // The empty section still places a content item with no text, but has no divider before
        // it. The list shows as "Rest" and "Ice" without numbers, since markers are drawn and are
        // not part of the item's text.
        QCOMPARE(kinds, (QStringList{"Robin Hart", "03/04/2026", "Objective", "content:", "Plan", "divider",
                                     "content:Rest\nIce", "Regards,"}));
    }

    // Alignment and logo places from the layout's geometry.
    void headerAndFooterGeometry_data() {
        // The alignment words are compared exactly: "Right" and "middle" match none of the known
        // ones and are centred. The header's gap of 10 beside the logo falls away for the exact
        // word "center" alone, so a header centred by an unknown word keeps it.
        QTest::addColumn<QString>("headerAlign");
        QTest::addColumn<QString>("footerAlign");
        QTest::addColumn<bool>("footerLogo");
        QTest::addColumn<QString>("namesAt");  // left, right, centre of the space beside the logo
        QTest::addColumn<double>("logoGap");   // from the logo box to the names' space
        QTest::addColumn<QString>("footerAt"); // left, right, centre of its space
        QTest::newRow("left") << "left"
                              << "left" << false << "left" << 10.0 << "left";
        QTest::newRow("right") << "right"
                               << "right" << false << "right" << 10.0 << "right";
        QTest::newRow("center") << "center"
                                << "center" << true << "centre" << 0.0 << "centre";
        QTest::newRow("other words centre") << "Right"
                                            << "middle" << true << "centre" << 10.0 << "centre";
    }
    void headerAndFooterGeometry() {
        QFETCH(QString, headerAlign);
        QFETCH(QString, footerAlign);
        QFETCH(bool, footerLogo);
        QFETCH(QString, namesAt);
        QFETCH(double, logoGap);
        QFETCH(QString, footerAt);
        mSettings = settingsJson(headerAlign, footerAlign, footerLogo);
        const Frame frame = build("Robin Hart", note(), {"Plan"}, profile("Dr.", "Orthopaedics"));
        const std::unique_ptr<Laid> laid = laidOut(frame);
        const Page &page = laid->pages[0];
        const qreal width = a4ContentSize().width();
        // Returns the first item of a kind whose centre lies in the given band; an empty text
        // matches whatever the item says. Testing the centre keeps an item that touches the edge
        // of the band from being lost.
        auto find = [&](Placed::Kind kind, const QString &text,
                        const QRectF &within) -> std::optional<Placed> {
            for (const Placed &p : page.items)
                if (p.kind == kind && within.contains(p.rect.center()) && (text.isEmpty() || p.text == text))
                    return p;
            return std::nullopt;
        };
        const auto logo = find(Placed::Kind::Image, {}, page.header);
        QVERIFY(logo);
        // 140 by 70 scaled into the 70 box: 70 by 35, centred in the box, the box at the left edge.
        QCOMPARE(logo->rect, QRectF(0, logo->rect.y(), 70, 35));
        // The names have the space from here to the right edge: 70 for the logo box plus the gap,
        // so 80, or 70 when centred.
        const qreal space = 70 + logoGap;
        // Names the place of a rectangle within the space from left to the right margin, half a
        // point of rounding allowed. The left edge is tested first, so a rectangle filling the
        // whole space would count as left.
        auto where = [&](const QRectF &r, qreal left) {
            if (qAbs(r.left() - left) < 0.5)
                return QStringLiteral("left");
            if (qAbs(r.right() - width) < 0.5)
                return QStringLiteral("right");
            if (qAbs(r.center().x() - (left + width) / 2) < 0.5)
                return QStringLiteral("centre");
            return QStringLiteral("elsewhere");
        };
        const auto company = find(Placed::Kind::Text, "Northwind Care", page.header);
        const auto practice = find(Placed::Kind::Text, "Elm Street Practice", page.header);
        QVERIFY(company && practice);
        QCOMPARE(where(company->rect, space), namesAt);
        QCOMPARE(where(practice->rect, space), namesAt);
        QCOMPARE(company->font.pointSizeF(), 14.0);
        QCOMPARE(practice->font.pointSizeF(), 13.0);
        QVERIFY(find(Placed::Kind::Divider, {}, page.header));

        const auto footerText = find(Placed::Kind::Text, "Closed on Sundays", page.footer);
        QVERIFY(footerText);
        QCOMPARE(footerText->font.pointSizeF(), 11.0);
        const auto footerImage = find(Placed::Kind::Image, {}, page.footer);
        QCOMPARE(bool(footerImage), footerLogo);
        // With a logo the footer text starts at 80, the 70 of the box and a gap of 10, and this
        // holds for centred text too, unlike in the header. Without a logo it has the full width
        // from 0.
        QCOMPARE(where(footerText->rect, footerLogo ? 80 : 0), footerAt);
        // The footer stands at the bottom of the content area, its divider above its text.
        const auto footerLine = find(Placed::Kind::Divider, {}, page.footer);
        QVERIFY(footerLine);
        QVERIFY(footerLine->rect.bottom() <= footerText->rect.top());
        QVERIFY(qAbs(page.footer.bottom() - a4ContentSize().height()) < 0.01);
    }

    // A size that does not read as a number: the company name at 12, the practice name at 15.
    void unreadableSizesTakeTheDefaults() {
        // The replacements match the exact wording of settingsJson; if a size changes there, they
        // find nothing and the values under test are never set. "null" and "big" are no numbers,
        // while 500 is one but lies above the bound of 72, and it too falls back to the footer's
        // 15.
        mSettings = settingsJson("left", "left", false, QStringLiteral("null"))
                        .replace(R"("practice_font_size":"13")", R"("practice_font_size":"big")")
                        .replace(R"("footer_font_size":"11")", R"("footer_font_size":"500")");
        const Frame frame = build("Robin Hart", note(), {"Plan"}, profile("Dr.", "Orthopaedics"));
        const std::unique_ptr<Laid> laid = laidOut(frame);
        QHash<QString, qreal> sizes;
        for (const Placed &p : laid->pages[0].items)
            if (p.kind == Placed::Kind::Text)
                sizes.insert(p.text, p.font.pointSizeF());
        QCOMPARE(sizes.value("Northwind Care"), 12.0);
        QCOMPARE(sizes.value("Elm Street Practice"), 15.0);
        QCOMPARE(sizes.value("Closed on Sundays"), 15.0);
    }

    // Each logo comes from its own file; a logo that is refused or is no image is left out, and
    // the header keeps its names.
    void logosDownloadApartAndFailAlone_data() {
        QTest::addColumn<int>("headerStatus");
        QTest::addColumn<QByteArray>("headerBody");
        QTest::addColumn<bool>("headerLogo");
        QTest::newRow("both images") << 200 << pngLogo(140, 70) << true;
        QTest::newRow("header refused") << 404 << pngLogo(140, 70) << false;
        QTest::newRow("header not an image") << 200 << QByteArray("<html>oops</html>") << false;
    }
    void logosDownloadApartAndFailAlone() {
        QFETCH(int, headerStatus);
        QFETCH(QByteArray, headerBody);
        QFETCH(bool, headerLogo);
        // The usual reply is kept and put back as soon as the document is built, before the first
        // check, because a failed check leaves the function at once.
        const ScriptedReply saved = mFiles.value("/files/header.png");
        ScriptedReply reply = ScriptedReply::text(headerBody, headerStatus);
        mFiles.insert("/files/header.png", reply);
        mSettings = settingsJson("left", "left", true);
        const Frame frame = build("Robin Hart", note(), {"Plan"}, profile("Dr.", "Orthopaedics"));
        mFiles.insert("/files/header.png", saved);
        const std::unique_ptr<Laid> laid = laidOut(frame);
        const Page &page = laid->pages[0];
        QList<QImage> headerImages, footerImages;
        QStringList texts;
        for (const Placed &p : page.items) {
            // Images whose centre is not in the header band count as the footer's, so a logo
            // placed in the wrong band shows up in the wrong list.
            if (p.kind == Placed::Kind::Image)
                (page.header.contains(p.rect.center()) ? headerImages : footerImages) << p.image;
            if (p.kind == Placed::Kind::Text)
                texts << p.text;
        }
        QCOMPARE(headerImages.size(), headerLogo ? 1 : 0);
        QCOMPARE(footerImages.size(), 1);
        // The footer's own picture, not the header's.
        QCOMPARE(footerImages[0].size(), QSize(70, 70));
        QCOMPARE(footerImages[0].pixelColor(1, 1), QColor(Qt::darkRed));
        // The placed item carries the picture at its full 140 by 70; the 70 point box affects its
        // rectangle, not the image.
        if (headerLogo)
            QCOMPARE(headerImages[0].size(), QSize(140, 70));
        QVERIFY(texts.contains("Northwind Care"));
        QVERIFY(texts.contains("Closed on Sundays"));
    }

    // Section HTML the safe import would empty prints as its bare text.
    void sectionTheImportCannotCarryPrintsAsText() {
        Soap s;
        // The style element is not closed, so an HTML reader takes the rest of the note for style
        // rules and would show nothing of it.
        s.plan_note = QStringLiteral("<style>Blood pressure 120/80, recheck in March");
        const Frame frame = build("Robin Hart", s, {"Plan"}, profile("Dr.", "Orthopaedics"));
        const QString text = pdfText(writePdf(frame), mOut.path());
        QVERIFY2(text.contains("Blood pressure 120/80, recheck in March"), qPrintable(text));
    }

    // The closing lines need the provider's profile, so without one the build ends in an error and
    // gives no document. The helper settle turns that error into a value that can be checked.
    void noProfileIsABuildError() {
        const auto outcome = settle(note_document::printPagetoDoc(
            mFx->apiServices(), mFx->dio(), {"Robin Hart", note(), {"Plan"}, std::nullopt}));
        QVERIFY(outcome.raised());
    }

    // Offline: no settings, no faces; the document is still made, with empty header and footer
    // rows and their dividers, and every text in Helvetica. Closes the servers: runs last.
    void offlineStillBuildsTheDocument() {
        // The servers are not opened again, which is why no test that needs a reply may follow.
        // Memory and cache folder are emptied as well, or faces from earlier tests would still be
        // found.
        mFx->api.close();
        mFonts->close();
        PdfFontProvider::instance().forget();
        QDir(PdfFontProvider::cacheFolder()).removeRecursively();
        const Frame frame =
            build("Robin Hart", note(), {"Plan", "Visit Summary"}, profile("Dr.", "Orthopaedics"));
        const std::unique_ptr<Laid> laid = laidOut(frame);
        QCOMPARE(laid->pages.size(), 1);
        const Page &page = laid->pages[0];
        // Header and footer must each keep their one divider although they have nothing to show,
        // so the counts are kept apart by band.
        int headerLines = 0, footerLines = 0, texts = 0;
        for (const Placed &p : page.items) {
            if (p.kind == Placed::Kind::Divider && page.header.contains(p.rect.center()))
                ++headerLines;
            if (p.kind == Placed::Kind::Divider && page.footer.contains(p.rect.center()))
                ++footerLines;
            if (p.kind == Placed::Kind::Text) {
                ++texts;
                // This is the family the font asks for, not the one the system puts in its place,
                // so the check does not depend on Helvetica being installed.
                QCOMPARE(p.font.family(), QStringLiteral("Helvetica"));
            }
        }
        QCOMPARE(headerLines, 1);
        QCOMPARE(footerLines, 1);
        QCOMPARE(texts, 5); // name, date, two titles, closing lines
        QVERIFY(pdfText(writePdf(frame), mOut.path()).contains("Summary of the knee visit."));
    }
};

// Provides the main function, which makes the application object before the slots run; the fonts
// and event loops used above need one. The moc output is included after the class because the
// class is declared in this source file and not in a header.
QTEST_MAIN(TestPrintDocument)
#include "tst_print_document.moc"
