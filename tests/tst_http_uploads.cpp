// The multipart uploads: part order, names and file names, the optional files, the failures they
// raise, and that each is sent once.

#include "base/account/user_info.h"
#include "base/settings/pdf_preference.h"
#include "services/server/http_services.h"
#include "services/server/transport.h"
#include "support/fake_server.h"
#include "support/service_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace test_support;

namespace {

using Part = QPair<QByteArray, QByteArray>; // name, data

// Gives back the full path of the written file. The file is closed when it goes out of scope, so
// an upload that opens the path next finds all the bytes. An existing file of that name is
// overwritten, which upload() relies on when a test calls it twice. A file that cannot be opened
// ends the whole run.
QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

// The text parts in order, as name and value; file parts are checked on their own.
QList<Part> textParts(const QList<MultipartPart> &parts) {
    // Order and duplicates are kept as sent, so comparing with a literal list also catches a field
    // that is missing, extra, repeated or moved.
    QList<Part> out;
    for (const MultipartPart &part : parts)
        if (!part.hasFilename)
            out.append({part.name, part.data});
    return out;
}

// File parts are included here, so this list also shows where a file stands among the fields.
QList<QByteArray> partNames(const QList<MultipartPart> &parts) {
    QList<QByteArray> out;
    for (const MultipartPart &part : parts)
        out.append(part.name);
    return out;
}

// Gives the first part of that name, or null when there is none. The pointer leads into the
// caller's list, so that list must be a named variable that stays alive and unchanged while the
// pointer is used.
const MultipartPart *partNamed(const QList<MultipartPart> &parts, const QByteArray &name) {
    for (const MultipartPart &part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

// The values hold spaces, an ampersand and a plus sign, which would come out changed if a field
// were URL-encoded on its way into the form.
SaveUserInfo sampleProfileForm() {
    SaveUserInfo info;
    info.txtProvTitle = QStringLiteral("Dr.");
    info.txtProvName = QStringLiteral("Ada Lovelace");
    info.txtProvSpecialtyId = QStringLiteral("7");
    info.txtProvSpecialtyName = QStringLiteral("Cardiology");
    info.txtPracticeName = QStringLiteral("Heart & Co");
    info.txtProvSign = QStringLiteral("A. L.");
    info.txtProvEmail = QStringLiteral("ada@example.org");
    info.txtProvPhone = QStringLiteral("5550100");
    info.txtProvCountryCode = QStringLiteral("+1");
    info.txtAddress1 = QStringLiteral("1 Main St");
    // An empty field still has to be sent. profileForm() reads each JSON value as a string, so
    // toJson() must give a string for this one too: reading a JSON null that way would throw.
    info.txtAddress2 = QString();
    info.txtCity = QStringLiteral("Springfield");
    info.txtState = QStringLiteral("IL");
    info.txtZipcode = QStringLiteral("62701");
    return info;
}

// The three font sizes (18, 14, 10) and the three styles differ from each other, so a value sent
// under the wrong field name shows up in printSettings().
PdfPreference samplePrintSettings() {
    PdfPreference p;
    p.company_name = QStringLiteral("Heart & Co");
    p.company_font_size = QStringLiteral("18");
    p.company_font_style = QStringLiteral("bold");
    p.practice_name = QStringLiteral("Cardiology Clinic");
    p.practice_font_size = QStringLiteral("14");
    p.practice_font_style = QStringLiteral("italic");
    p.header_alignment = QStringLiteral("center");
    p.has_footer = QStringLiteral("1"); // the record's own flag does not decide "hasFooter"
    p.footer_content = QStringLiteral("Call us");
    p.footer_font_size = QStringLiteral("10");
    p.footer_font_style = QStringLiteral("normal");
    p.footer_alignment = QStringLiteral("left");
    return p;
}

// Port 0 lets the system pick a free port. Once the probe is closed nothing listens there, so a
// connection to it is refused at once instead of waiting for a timeout.
quint16 refusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Each test scripts the fake server's next reply, runs one upload through settle(), which hands
// back either the value or the error raised, and then reads what the server recorded. The fixture
// is shared by all tests, and the tests count requests from zero, so they depend on init() running
// before each of them and before each data row.
class TestHttpUploads : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;

    // Only the ticket and profile uploads are given their address by the caller. The addendum and
    // print settings uploads build their own, and their tests compare the target with a literal.
    QString apiUrl(const char *action, const char *module) const {
        return fx->api.origin() + QStringLiteral("/KelvoraAiNotes/api/?actionVal=%1&moduleVal=%2")
                                      .arg(QLatin1String(action), QLatin1String(module));
    }

    // Sends one of the four uploads, each with a file, to the fake server.
    Attempt<UploadReply> upload(const QString &which) {
        // The file is larger than a few bytes but its content does not matter here; the tests that
        // call this look at how often a request is sent and how it ends.
        const QString file = writeFile(fx->folder(), QStringLiteral("part.wav"), QByteArray(5000, 'w'));
        // The ticket and profile uploads take finished headers, so the word Bearer is written
        // here. The other two take the bare token and put "Bearer " in front of it themselves.
        const HttpServices::Headers auth{{"Authorization", "Bearer tok-9"}};
        if (which == QLatin1String("ticket"))
            return settle(HttpServices::createTicketUpload({{"subject", "x"}}, auth, file,
                                                           apiUrl("createTicket", "DictavoNotes")));
        if (which == QLatin1String("profile"))
            return settle(HttpServices::httpuploadProfileFormData(
                auth, file, sampleProfileForm(), apiUrl("saveUserBasicInfoNew", "DictavoNotes")));
        if (which == QLatin1String("addendum"))
            return settle(HttpServices::uploadAddendumAudioFile(
                QStringLiteral("1"), QStringLiteral("d"), QStringLiteral("l"), file, QStringLiteral("5 KB"),
                QStringLiteral("tok-9")));
        // Any other name ends up here, with the file as header logo and no footer logo. A new
        // upload therefore needs its own branch above, as well as a row in fourUploads() and in
        // the redirect test's data.
        return settle(HttpServices::savePrintSettings(std::nullopt, file, QStringLiteral("tok-9"),
                                                      samplePrintSettings()));
    }

    // The names must match the strings upload() compares with. Both the connection and the
    // deadline tests take their rows from here, and read them through the column "which".
    static void fourUploads() {
        QTest::addColumn<QString>("which");
        for (const char *which : {"ticket", "profile", "addendum", "print settings"})
            QTest::newRow(which) << QString::fromLatin1(which);
    }

    // A body that cannot be parsed gives a warning and an empty list, so the caller's next
    // comparison fails and the log says why. The list is returned by value; callers keep it in a
    // variable because references and pointers to its parts are used later.
    QList<MultipartPart> sentParts() const {
        const auto parts = parseMultipart(fx->api.lastRequest());
        if (!parts)
            qWarning("the body is not a well-formed multipart form");
        return parts.value_or(QList<MultipartPart>());
    }

private Q_SLOTS:
    void initTestCase() { fx = std::make_unique<ServiceFixture>(); }
    void cleanupTestCase() { fx.reset(); }
    // Runs before each data row too, so a failure scripted by one row or test does not reach the
    // next.
    void init() {
        fx->resetSession();
        fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
    }

    // The name is what follows the last separator of either kind. In "/mnt/share\scans\lab.pdf" a
    // cut at the last slash alone would leave "share\scans\lab.pdf", and in "C:\temp/out.jpeg" a
    // cut at the last backslash alone would leave "temp/out.jpeg". A path with no separator is its
    // own name.
    void fileNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("slashes") << "/home/p/rec/visit.wav"
                                 << "visit.wav";
        QTest::newRow("backslashes") << "C:\\Users\\Dr Ada\\Pictures\\me.png"
                                     << "me.png";
        QTest::newRow("both, backslash last") << "/mnt/share\\scans\\lab.pdf"
                                              << "lab.pdf";
        QTest::newRow("both, slash last") << "C:\\temp/out.jpeg"
                                          << "out.jpeg";
        QTest::newRow("bare name") << "note.txt"
                                   << "note.txt";
    }
    void fileNames() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(HttpServices::fileNameOf(path), name);
    }

    void ticketWithAttachment() {
        // On this system a backslash is part of a file's name: the part still carries only the
        // text after the last separator of either kind.
        const QString path =
            writeFile(fx->folder(), QStringLiteral("C:\\Users\\Dr\\scan 1.pdf"), "%PDF-1.4 data");
        // The fields are not in alphabetical order, so a container that sorted its keys would fail
        // the order check below.
        const HttpServices::FormFields fields{{"subject", "Printer"},
                                              {"category_id", "3"},
                                              {"description", "It jams"},
                                              {"created_date", "2024-01-02 10:11:12"}};
        const QString url = apiUrl("createTicket", "DictavoNotes");
        const auto result =
            settle(HttpServices::createTicketUpload(fields, {{"Authorization", "Bearertoken-1"}}, path, url));
        QVERIFY(!result.raised());
        QCOMPARE(result.value->status, 200);
        QCOMPARE(result.value->body, QStringLiteral(R"({"status":"success"})"));

        const RecordedRequest &request = fx->api.lastRequest();
        QCOMPARE(fx->api.requests().size(), 1);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target,
                 QByteArray("/KelvoraAiNotes/api/?actionVal=createTicket&moduleVal=DictavoNotes"));
        // The caller's header goes out exactly as given: no space is put in after "Bearer".
        QCOMPARE(request.header("Authorization"), QByteArray("Bearertoken-1"));
        QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        const QList<MultipartPart> parts = sentParts();
        QCOMPARE(partNames(parts), (QList<QByteArray>{"subject", "category_id", "description", "created_date",
                                                      "attachment_file"}));
        QCOMPARE(textParts(parts), (QList<Part>{{"subject", "Printer"},
                                                {"category_id", "3"},
                                                {"description", "It jams"},
                                                {"created_date", "2024-01-02 10:11:12"}}));
        // The comparisons above leave the test on a mismatch, so the list is known to hold the
        // file part by now.
        const MultipartPart &file = parts.last();
        QVERIFY(file.hasFilename);
        QCOMPARE(file.filename, QByteArray("scan 1.pdf"));
        // The type stays the general one although the name ends in .pdf: it is not worked out from
        // the extension.
        QCOMPARE(file.contentType, QByteArray("application/octet-stream"));
        QCOMPARE(file.data, QByteArray("%PDF-1.4 data"));
        // The reply's text never reaches the log: it may echo what was written.
        QVERIFY(!fx->logText().contains(QStringLiteral("success")));
    }

    void ticketWithoutAttachment() {
        const HttpServices::FormFields fields{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}};
        // Without a file the part is left out altogether; an empty attachment_file part would make
        // five parts instead of four.
        const auto result = settle(HttpServices::createTicketUpload(fields, {}, std::nullopt,
                                                                    apiUrl("createTicket", "DictavoNotes")));
        QVERIFY(!result.raised());
        const QList<MultipartPart> parts = sentParts();
        QCOMPARE(parts.size(), 4);
        QCOMPARE(partNames(parts), (QList<QByteArray>{"a", "b", "c", "d"}));
        for (const MultipartPart &part : parts)
            QVERIFY(!part.hasFilename);
    }

    void profileForm_data() {
        QTest::addColumn<bool>("withPicture");
        QTest::newRow("with picture") << true;
        QTest::newRow("without picture") << false;
    }
    void profileForm() {
        QFETCH(bool, withPicture);
        // The length is passed because the bytes contain a zero: without it the array would end
        // there, at 6 bytes instead of 8. The file is written in both rows, so only the optional
        // argument decides whether it is sent.
        const QString picture =
            writeFile(fx->folder(), QStringLiteral("me.png"), QByteArray("\x89PNG\r\n\0\x01", 8));
        const auto result = settle(HttpServices::httpuploadProfileFormData(
            {{"Authorization", "Bearertok"}}, withPicture ? std::optional<QString>(picture) : std::nullopt,
            sampleProfileForm(), apiUrl("saveUserBasicInfoNew", "DictavoNotes")));
        QVERIFY(!result.raised());
        const QList<MultipartPart> parts = sentParts();
        // The expected fields are taken from toJson() in its own order, so the form has to follow
        // the record's JSON field by field, empty values included.
        QList<Part> expected;
        const Json json = sampleProfileForm().toJson();
        for (auto it = json.begin(); it != json.end(); ++it)
            expected.append({QByteArray::fromStdString(it.key()),
                             QByteArray::fromStdString(it.value().get<std::string>())});
        QCOMPARE(textParts(parts), expected);
        // Pins the order itself, since the list above would agree with any order toJson() gave.
        // Sorted keys, for example, would put txtAddress1 first.
        QCOMPARE(parts.first().name, QByteArray("txtProvTitle"));
        const MultipartPart *image = partNamed(parts, "imageUpload");
        QCOMPARE(image != nullptr, withPicture);
        if (image) {
            // Compares addresses within the same list, which proves that the picture comes after
            // all the text fields.
            QCOMPARE(image, &parts.last());
            QCOMPARE(image->filename, QByteArray("me.png"));
            QCOMPARE(image->data, QByteArray("\x89PNG\r\n\0\x01", 8));
        }
    }

    // 201 shows that success is not limited to 200, and 304 that a status below 400 can still be a
    // failure.
    void statusOutside2xxRaises_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("raises");
        QTest::newRow("201 is accepted") << 201 << false;
        QTest::newRow("304") << 304 << true;
        QTest::newRow("404") << 404 << true;
        QTest::newRow("500") << 500 << true;
    }
    void statusOutside2xxRaises() {
        QFETCH(int, status);
        QFETCH(bool, raises);
        // The body claims success in every row, so the status alone decides the outcome.
        fx->api.setDefaultReply(ScriptedReply::json(R"({"status":"success"})", status));
        const auto result = settle(HttpServices::httpuploadProfileFormData(
            {}, std::nullopt, sampleProfileForm(), apiUrl("saveUserBasicInfoNew", "DictavoNotes")));
        // Checked before the error is read: error holds a text only when the upload raised. For
        // status 404 that text is "Failed to upload data: 404".
        QCOMPARE(result.raised(), raises);
        if (raises)
            QCOMPARE(QString::fromStdString(*result.error),
                     QStringLiteral("Failed to upload data: %1").arg(status));
        // A refused status is final: the form is not sent again.
        QCOMPARE(fx->api.requests().size(), 1);
    }

    void profileTransportFailureRaisesUnchanged() {
        const QString url = QStringLiteral("http://127.0.0.1:%1/KelvoraAiNotes/api/").arg(refusedPort());
        const auto result =
            settle(HttpServices::httpuploadProfileFormData({}, std::nullopt, sampleProfileForm(), url));
        // A connection that was never made is reported as a transport failure and not as an HTTP
        // status, and reachedServer tells the caller that the server never saw the form.
        QVERIFY(result.transport);
        QVERIFY(!result.reachedServer);
    }

    void unreadablePictureFailsBeforeSending() {
        // The path names a file that was never created. The failure has to come before anything
        // goes out, so the server must not see even a form without its picture.
        const auto result = settle(HttpServices::httpuploadProfileFormData(
            {}, fx->folder() + QStringLiteral("/gone.png"), sampleProfileForm(),
            apiUrl("saveUserBasicInfoNew", "x")));
        QVERIFY(result.raised());
        QCOMPARE(fx->api.requests().size(), 0);
    }

    void addendum_data() {
        QTest::addColumn<bool>("withRecording");
        QTest::newRow("spoken") << true;
        QTest::newRow("written") << false;
    }
    void addendum() {
        QFETCH(bool, withRecording);
        // The recording is 16 + 70000 = 70016 bytes. The size and length fields are plain texts
        // from the caller and are sent as given, not measured from the file.
        const QByteArray audio = QByteArray("RIFF....WAVEfmt ") + QByteArray(70000, 'a');
        const QString recording = writeFile(fx->folder(), QStringLiteral("addendum.wav"), audio);
        // A written addendum has null strings for size and length. Both fields are still sent,
        // with empty values, and has_audio becomes "0" because no file was passed.
        const QString size = withRecording ? QStringLiteral("70 KB") : QString();
        const QString length = withRecording ? QStringLiteral("00:00:07") : QString();
        const auto result = settle(HttpServices::uploadAddendumAudioFile(
            QStringLiteral("991"), QStringLiteral("Patient improved"), length,
            withRecording ? std::optional<QString>(recording) : std::nullopt, size, QStringLiteral("tok-2")));
        QVERIFY(!result.raised());
        const RecordedRequest &request = fx->api.lastRequest();
        QCOMPARE(request.target,
                 QByteArray("/KelvoraAiNotes/api/?actionVal=saveAddendumAudioFile&moduleVal=Addendum"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-2"));
        const QList<MultipartPart> parts = sentParts();
        QCOMPARE(textParts(parts), (QList<Part>{{"audio_id", "991"},
                                                {"audioType", "addendum"},
                                                {"file_size", size.toUtf8()},
                                                {"description", "Patient improved"},
                                                {"audio_length", length.toUtf8()},
                                                {"has_audio", withRecording ? "1" : "0"}}));
        const MultipartPart *file = partNamed(parts, "audio_file");
        QCOMPARE(file != nullptr, withRecording);
        if (file) {
            QCOMPARE(file->filename, QByteArray("addendum.wav"));
            QCOMPARE(file->data, audio);
        }
    }

    void addendumFailureCarriesPrefix() {
        fx->api.setDefaultReply(ScriptedReply::withStatus(500));
        const auto result = settle(HttpServices::uploadAddendumAudioFile(
            QStringLiteral("1"), QString(), QString(), std::nullopt, QString(), QStringLiteral("t")));
        QVERIFY(result.raised());
        const QString text = QString::fromStdString(*result.error);
        // Only the prefix and the status are fixed for this upload; whatever stands between or
        // after them is left open.
        QVERIFY2(text.startsWith(QStringLiteral("Failed to upload data: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("500")), qPrintable(text));
    }

    void printSettings_data() {
        QTest::addColumn<bool>("withFooter");
        QTest::newRow("header and footer logos") << true;
        QTest::newRow("header logo only") << false;
    }
    void printSettings() {
        QFETCH(bool, withFooter);
        // The two logos differ in name and content, so a swap of the two arguments would be
        // noticed. The optional footer comes first in the call and the required header second.
        const QString header = writeFile(fx->folder(), QStringLiteral("pdf_header.jpeg"), "HEADERLOGO");
        const QString footer = writeFile(fx->folder(), QStringLiteral("pdf_footer.jpeg"), "FOOTERLOGO");
        const auto result =
            settle(HttpServices::savePrintSettings(withFooter ? std::optional<QString>(footer) : std::nullopt,
                                                   header, QStringLiteral("tok-3"), samplePrintSettings()));
        QVERIFY(!result.raised());
        const RecordedRequest &request = fx->api.lastRequest();
        QCOMPARE(request.target,
                 QByteArray("/KelvoraAiNotes/api/?actionVal=savePrintSettings&moduleVal=ProviderProfile"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-3"));
        const QList<MultipartPart> parts = sentParts();
        // hasFooter follows from whether a footer logo was passed: the record says "1" in both
        // rows, yet the second row expects "0". The footer texts are sent even then. Field names
        // are compared letter for letter, parctice_font_size and Header_alignment included, so a
        // change of spelling has to be made in the sender and here together.
        QCOMPARE(textParts(parts), (QList<Part>{{"hasFooter", withFooter ? "1" : "0"},
                                                {"company_name", "Heart & Co"},
                                                {"company_font_size", "18"},
                                                {"company_font_style", "bold"},
                                                {"parctice_font_size", "14"},
                                                {"practice_font_style", "italic"},
                                                {"Header_alignment", "center"},
                                                {"footer_content", "Call us"},
                                                {"footer_font_size", "10"},
                                                {"footer_font_style", "normal"},
                                                {"footer_alignment", "left"},
                                                {"practice_name", "Cardiology Clinic"}}));
        // Each file part is folded into one string, such as
        // "header_logo=pdf_header.jpeg:HEADERLOGO", so a single comparison covers field name, file
        // name, content and order.
        QList<QByteArray> files;
        for (const MultipartPart &part : parts)
            if (part.hasFilename)
                files.append(part.name + '=' + part.filename + ':' + part.data);
        QList<QByteArray> expected{"header_logo=pdf_header.jpeg:HEADERLOGO"};
        // The footer logo follows the header logo in the form, the reverse of the order in the
        // call.
        if (withFooter)
            expected.append("footer_logo=pdf_footer.jpeg:FOOTERLOGO");
        QCOMPARE(files, expected);
    }

    // Both rows must carry the same prefix, so a logo that cannot be read is worded like a refusal
    // by the server, and only the rest of the text tells them apart.
    void printSettingsFailures_data() {
        QTest::addColumn<bool>("missingLogo");
        QTest::addColumn<QString>("holds");
        QTest::newRow("500") << false << "Failed to upload print data: 500";
        QTest::newRow("header logo unreadable") << true << "cannot read";
    }
    void printSettingsFailures() {
        QFETCH(bool, missingLogo);
        QFETCH(QString, holds);
        fx->api.setDefaultReply(ScriptedReply::withStatus(500));
        const QString header = missingLogo ? fx->folder() + QStringLiteral("/none.jpeg")
                                           : writeFile(fx->folder(), QStringLiteral("h.jpeg"), "H");
        const auto result = settle(HttpServices::savePrintSettings(std::nullopt, header, QStringLiteral("t"),
                                                                   samplePrintSettings()));
        QVERIFY(result.raised());
        const QString text = QString::fromStdString(*result.error);
        QVERIFY2(text.startsWith(QStringLiteral("Failed to upload print data: ")), qPrintable(text));
        QVERIFY2(text.contains(holds), qPrintable(text));
        // The missing logo stops the upload before it is sent, so the scripted 500 only plays a
        // part in the other row.
        QCOMPARE(fx->api.requests().size(), missingLogo ? 0 : 1);
    }

    void uploadIsSentOnceWhenTheConnectionBreaks() {
        fx->api.setDefaultReply(ScriptedReply::broken(ScriptedReply::Failure::CloseWithoutAnswer));
        // The server records the request and then closes without answering. The sender cannot tell
        // whether the ticket was created, so a second request could create it twice.
        const auto result = settle(HttpServices::createTicketUpload({{"subject", "x"}}, {}, std::nullopt,
                                                                    apiUrl("createTicket", "DictavoNotes")));
        QVERIFY(result.raised());
        QCOMPARE(fx->api.requests().size(), 1);
    }

    void largeFileStreamsWhole() {
        // The size is 3145728 + 17 = 3145745 bytes, so the body does not end on the edge of a
        // power-of-two buffer and a lost last piece would be noticed.
        QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The bytes run 0, 131, 11, ... and repeat every 251 places. As 251 is not a power of two,
        // blocks of a usual buffer size differ from their neighbours, and a block that was swapped
        // or sent twice shows up.
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char((i * 131) % 251);
        const QString path = writeFile(fx->folder(), QStringLiteral("long.wav"), big);
        const auto result = settle(HttpServices::uploadAddendumAudioFile(
            QStringLiteral("5"), QStringLiteral("d"), QStringLiteral("l"), path, QStringLiteral("3 MB"),
            QStringLiteral("t")));
        QVERIFY(!result.raised());
        const QList<MultipartPart> parts = sentParts();
        const MultipartPart *file = partNamed(parts, "audio_file");
        QVERIFY(file);
        // The size goes first, so a body cut short is reported with both lengths.
        QCOMPARE(file->data.size(), big.size());
        QVERIFY(file->data == big);
    }

    void quotesInAFileNameStayInside() {
        // A plain quote would end the quoted file name in the part's header early, leaving only
        // the a. It is sent as %22 instead, so a"b.wav arrives as a%22b.wav.
        const QString path = writeFile(fx->folder(), QStringLiteral("a\"b.wav"), "x");
        const auto result =
            settle(HttpServices::createTicketUpload({}, {}, path, apiUrl("createTicket", "x")));
        QVERIFY(!result.raised());
        const QList<MultipartPart> parts = sentParts();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().name, QByteArray("attachment_file"));
        QCOMPARE(parts.first().filename, QByteArray("a%22b.wav"));
    }

    // The token never travels to the host a redirect names, and the redirect is a failure.
    void noUploadFollowsARedirect_data() {
        // The two statuses behave differently in clients that follow them: after 302 a POST is
        // commonly turned into a GET, while 307 repeats the method and the body, which would hand
        // over the file as well. Four uploads with two statuses give eight rows.
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("status");
        for (const char *which : {"ticket", "profile", "addendum", "print settings"})
            for (const int status : {302, 307})
                QTest::addRow("%s, %d", which, status) << QString::fromLatin1(which) << status;
    }
    void noUploadFollowsARedirect() {
        QFETCH(QString, which);
        QFETCH(int, status);
        // The second server answers with success, so an upload that did follow the redirect would
        // not raise and the test would fail.
        FakeServer elsewhere;
        elsewhere.setDefaultReply(ScriptedReply::json(R"({"status":"success"})"));
        fx->api.setDefaultReply(ScriptedReply::redirect(status, elsewhere.url("/taken").toEncoded()));
        const auto result = upload(which);
        QVERIFY(result.raised());
        QVERIFY2(result.error->find(std::to_string(status)) != std::string::npos, result.error->c_str());
        QCOMPARE(fx->api.requests().size(), 1);
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    // A kept-alive connection that closes before the reply is where the stack sends a body again
    // by itself; an upload body goes once and the closing is a failure.
    void anUploadReachesTheServerOnceWhenTheConnectionResets_data() { fourUploads(); }
    void anUploadReachesTheServerOnceWhenTheConnectionResets() {
        QFETCH(QString, which);
        // The first upload opens the connection and is answered; the second finds it closing.
        QVERIFY(!upload(which).raised());
        fx->api.setDefaultReply(ScriptedReply::broken(ScriptedReply::Failure::CloseWithoutAnswer));
        const auto result = upload(which);
        QVERIFY(result.raised());
        // One request for each upload; a third would be the second body sent again.
        QCOMPARE(fx->api.requests().size(), 2);
        // Shows that the second upload really went over the kept-alive connection. On a fresh one
        // the case this test is about would not arise, and the count above would prove little.
        QCOMPARE(fx->api.requests().at(0).connection, fx->api.requests().at(1).connection);
    }

    void anUploadEndsAtItsDeadline_data() { fourUploads(); }
    void anUploadEndsAtItsDeadline() {
        QFETCH(QString, which);
        // Held until the end of the test, so that the short deadline applies to this small body
        // during the whole upload.
        const NoDeadlineFloor floor;
        // 300 bytes, one every 10 s (10 ms here): 3 s; the upload's deadline is 120 ms here.
        fx->api.setDefaultReply(
            ScriptedReply::json("{\"status\":\"success\",\"x\":\"" + QByteArray(270, 'x') + "\"}")
                .trickled(std::chrono::seconds(10)));
        QElapsedTimer clock;
        clock.start();
        const auto result = upload(which);
        // The whole reply takes about 3 s, so ending within 2 s means the upload did not wait for
        // it. Bytes keep arriving every 10 ms, so a limit on silence alone would not end it; the
        // deadline has to cover the whole exchange.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(result.raised());
        // The message names the unscaled time, 120 s, although only 120 ms pass here.
        QVERIFY2(result.error->find("no whole reply within 120 s") != std::string::npos,
                 result.error->c_str());
        QCOMPARE(fx->api.requests().size(), 1);
    }

    // The deadline grows with the body: a long recording on a slow line is not cut off.
    void theUploadDeadlineGrowsWithTheBody() {
        // An empty body gets exactly the floor. For 100 MiB at least 50 minutes are required,
        // which means the deadline must allow for a line as slow as about 34 KiB per second
        // (102400 KiB / 3000 s).
        QCOMPARE(transport::uploadDeadline(0), transport::uploadDeadlineFloor);
        QVERIFY(transport::uploadDeadline(100LL * 1024 * 1024) >= std::chrono::minutes(50));
    }
};

QTEST_MAIN(TestHttpUploads)
#include "tst_http_uploads.moc"
