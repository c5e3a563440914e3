#include "base/common/delays.h"
#include "base/notes/rich_text.h"
#include "base/visits/file_size.h"
#include "services/common/local_datas.h"
#include "services/common/storage_services.h"
#include "services/server/dio_services.h"
#include "services/visits/playback.h"
#include "services/visits/recorder.h"
#include "state/notes/edit_soap_note_bloc.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "support/message_recorder.h"
#include "support/reply_forms.h"
#include "support/service_fixture.h"
#include "support/waits.h"
#include "views/common/clipboard.h"
#include "views/common/extensions.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/notes/addendum_recorder.h"
#include "views/notes/new_expandable_widget.h"
#include "views/notes/pc_soup_note.h"
#include "views/notes/rich_text_editor.h"
#include "views/notes/section_text_view.h"
#include "views/shell/navigator.h"
#include "views/shell/unsaved_work.h"

#include <QtTest>

#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrlQuery>

using namespace test_support;
Q_DECLARE_METATYPE(test_support::ScriptedReply)

namespace {

Json fullNote(const QString &audioUrl) {
    Json row = Json::object();
    row["id"] = 12;
    row["provider_id"] = "101";
    row["appointment_id"] = 881;
    row["patient_id"] = "p-3";
    row["patient_name"] = "Maria Lopez";
    row["audioFilePath"] = audioUrl.toStdString();
    row["visitsummary_note"] = "<p>Follow-up for <strong>cough</strong>.</p>";
    row["subjective_note"] =
        "<p>Cough for 3 days.</p><ul><li>No fever</li><li>Mild <em>wheeze</em></li></ul>";
    row["ros_note"] = "<p>Negative except as noted.</p>";
    row["objective_note"] = "<p>Lungs clear.\nSpO2 98%.</p>";
    row["assessment_note"] = "<p>Acute bronchitis.</p>";
    row["plan_note"] = "<ol><li>Rest</li><li>Fluids</li></ol>";
    row["medcode_note"] = "J20.9";
    row["patient_instruction"] = "<p>Return if fever.</p>";
    row["assembly_ai_content"] = "Doctor: How long? Patient: Three days.";
    return row;
}

QByteArray wrap(const char *key, const Json &payload) {
    Json body = Json::object();
    body["status"] = "success";
    body[key] = payload;
    return QByteArray::fromStdString(body.dump());
}

AppointmentDetails row(const QString &appDate, const QString &audioType = QStringLiteral("record")) {
    AppointmentDetails details;
    details.audioId = QStringLiteral("9001");
    details.audioFile = QStringLiteral("visit.webm");
    details.patient_id = QStringLiteral("p-3");
    details.patient_name = QStringLiteral("Maria Lopez");
    details.appDate = appDate;
    details.start_time = QStringLiteral("08:30 AM");
    details.audioType = audioType;
    return details;
}

// A WAV as the client records it (44.1 kHz, mono, 16 bit) of the given length: a tone, so that
// no run of bytes repeats the header.
QByteArray recordedWav(std::chrono::seconds length) {
    const quint32 rate = 44100;
    const quint32 dataBytes = quint32(length.count()) * rate * 2;
    QByteArray wav;
    wav.reserve(44 + qsizetype(dataBytes));
    const auto put32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    const auto put16 = [&wav](quint16 v) {
        wav.append(char(v & 0xff));
        wav.append(char(v >> 8));
    };
    wav.append("RIFF");
    put32(36 + dataBytes);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(dataBytes);
    wav.resize(44 + qsizetype(dataBytes));
    auto *samples = reinterpret_cast<qint16 *>(wav.data() + 44);
    for (quint32 i = 0; i < dataBytes / 2; ++i)
        samples[i] = qint16((i % 100) * 300 - 15000);
    return wav;
}

QString today(int plusDays = 0) {
    return QDate::currentDate().addDays(plusDays).toString(QStringLiteral("MM/dd/yyyy"));
}

} // namespace

// The note pane of a completed visit and its section cards, against a fake server.
class TestNoteView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<QWidget> window;
    playback::FakePlaybackEngine *engine = nullptr;

    // What the fake server answers.
    enum class NoteReply { Full, None, Fails };
    NoteReply noteReply = NoteReply::Full;
    // The note's answer while noteReply is Fails.
    ScriptedReply noteFault = ScriptedReply::withStatus(500);
    bool saveAccepted = true;
    bool saveBreaks = false;
    // When set, the section save's answer; whether the server keeps the section is sectionStored.
    std::optional<ScriptedReply> sectionReply;
    bool sectionStored = true;
    Json note;
    int audioStatus = 200;
    // The note audio's bytes when set, else a short stand-in.
    QByteArray audioBody;
    // How long the note's reply waits (scaled).
    std::chrono::milliseconds noteDelay{0};
    std::chrono::milliseconds macrosDelay{0};
    // Whether the macros' reply had gone out when the note was asked for.
    bool macrosAnswered = false;
    bool noteAskedBeforeMacros = false;
    // The addendum upload's answer, and whether the server keeps the addendum it answers for: a
    // kept one is listed by the next list of addenda.
    ScriptedReply addendumReply = ScriptedReply::json(R"({"status":"success","message":"Addendum saved"})");
    bool addendumStored = true;
    Json storedAddenda = Json::array();
    // The second addendum's notes and transcript.
    QString addendumText;

    int count(const char *action) const {
        int n = 0;
        for (const RecordedRequest &request : fx->api.requests())
            if (actionOf(request) == action)
                ++n;
        return n;
    }
    // The operations asked for, in order; a late file request of the test before has none.
    QByteArrayList actions() const {
        QByteArrayList out;
        for (const RecordedRequest &request : fx->api.requests())
            if (const QByteArray action = actionOf(request); !action.isEmpty())
                out << action;
        return out;
    }
    int audioRequests() const {
        int n = 0;
        for (const RecordedRequest &request : fx->api.requests())
            if (request.path.startsWith("/audio/"))
                ++n;
        return n;
    }

    // What a crashed script or a captive portal answers with HTTP 200.
    static ScriptedReply unreadablePage() {
        ScriptedReply page = ScriptedReply::text("<html><body><b>Fatal error</b></body></html>");
        page.contentType = "text/html; charset=utf-8";
        return page;
    }
    // The pane on the home page of a real main window, where its ways out are: the back arrow, Esc
    // and the window's close. The page holds the selection that the back arrow clears.
    std::unique_ptr<MainWindow> mainWindow;
    QPointer<BetweenListAndRecordBloc> selection;
    PCSoupNote *openPaneInWindow(const AppointmentDetails &details) {
        Navigator::setRouteBuilder(
            [](const QString &, const QVariant &) -> QWidget * { return new QWidget; });
        mainWindow = std::make_unique<MainWindow>();
        mainWindow->show();
        mainWindow->activateWindow();
        if (!QTest::qWaitForWindowActive(mainWindow.get()))
            return nullptr;
        mainWindow->navigator()->pushRemoveUntil(QStringLiteral("/home"));
        QWidget *page = mainWindow->navigator()->topWidget();
        selection = BlocProvider::provide(page, new BetweenListAndRecordBloc);
        selection->add(BetweenListAndRecordEvent{details});
        auto *layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *pane = new PCSoupNote(fx->apiServices(), fx->local(), fx->dio(), details, 1366 * 0.79, page);
        layout->addWidget(pane, 0, Qt::AlignRight);
        fx->local().currentContext = pane;
        return pane;
    }
    // The unsaved-work question when it is on top.
    QWidget *question() const {
        Navigator *nav = mainWindow ? mainWindow->navigator() : nullptr;
        return nav && nav->routeNames().last() == QLatin1String("unsaved_question") ? nav->topWidget()
                                                                                    : nullptr;
    }
    QString questionText() const {
        QWidget *q = question();
        auto *title = q ? q->findChild<QLabel *>(QStringLiteral("title")) : nullptr;
        return title ? title->text() : QString();
    }
    void answer(const QString &choice) {
        const QString name = choice == QLatin1String("keep")      ? QStringLiteral("keepEditingButton")
                             : choice == QLatin1String("discard") ? QStringLiteral("discardButton")
                                                                  : QStringLiteral("saveButton");
        QTest::mouseClick(question()->findChild<QPushButton *>(name), Qt::LeftButton);
    }
    // A section put into editing by its pencil and typed into at the end, with the keyboard.
    NewExpandableWidget *typeIntoSection(PCSoupNote *pane, const QString &title, const QString &typed) {
        NewExpandableWidget *card = pane->card(title);
        if (!card)
            return nullptr;
        QTest::mouseClick(card->iconButton(QStringLiteral("edit")), Qt::LeftButton);
        if (!QTest::qWaitFor(
                [card] { return card->editing() && QApplication::focusWidget() == card->editor(); }))
            return nullptr;
        QTest::keyClick(card->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        return card;
    }
    bool macrosServed = false;

    // A main window on show, whose message host shows what the pane says, routes built by
    // routes when given.
    static QWidget *blankRoute(const QString &, const QVariant &) { return new QWidget; }
    static std::unique_ptr<MainWindow> shownWindow(QWidget *(*routes)(const QString &,
                                                                      const QVariant &) = nullptr) {
        if (routes)
            Navigator::setRouteBuilder(routes);
        auto main = std::make_unique<MainWindow>();
        main->resize(1366, 768);
        main->show();
        main->navigator()->pushRemoveUntil(QStringLiteral("/home"));
        return main;
    }

    static bool allSectionsIn(const PCSoupNote *pane) {
        const QList<NewExpandableWidget *> cards = pane->cards();
        return std::none_of(cards.cbegin(), cards.cend(),
                            [](NewExpandableWidget *card) { return card->contentPending(); });
    }
    // The scrolling column a card stands in.
    static QScrollArea *columnOf(QWidget *card) {
        for (QWidget *w = card->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w))
                return area;
        return nullptr;
    }

    // Where the dark text is painted in a picture of a light box: the bounds of its dark pixels.
    static QRect darkInk(const QImage &image) {
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 96)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    }

    PCSoupNote *openPane(const AppointmentDetails &details) {
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        auto *pane =
            new PCSoupNote(fx->apiServices(), fx->local(), fx->dio(), details, 1366 * 0.79, window.get());
        pane->resize(int(1366 * 0.79), 768);
        window->show();
        fx->local().currentContext = pane;
        return pane;
    }

private Q_SLOTS:
    void initTestCase() {
        fx = std::make_unique<ServiceFixture>();
        fx->local().jwt = QStringLiteral("tok");
        fx->local().isOnline = true;
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.path.startsWith("/audio/")) {
                if (audioStatus != 200)
                    return ScriptedReply::withStatus(audioStatus);
                if (request.path == "/audio/long.wav") {
                    ScriptedReply media;
                    media.contentType = "audio/wav";
                    media.body = audioBody;
                    // In pieces, so that the client sees part of the file however busy the
                    // machine is: all of it in one write may arrive in one read.
                    return media.trickled(std::chrono::milliseconds(1), 1024 * 1024);
                }
                return ScriptedReply::text("RIFFfakeaudio");
            }
            const QByteArray action = actionOf(request);
            if (action == "getAudioSoapNote") {
                noteAskedBeforeMacros = !macrosAnswered;
                if (noteReply == NoteReply::Fails)
                    return noteFault;
                Json list = Json::array();
                if (noteReply == NoteReply::Full)
                    list.push_back(note);
                return ScriptedReply::json(wrap("SOAP", list)).delayed(noteDelay);
            }
            if (action == "saveSoapNote") {
                if (saveBreaks)
                    return ScriptedReply::broken();
                if (!saveAccepted)
                    return ScriptedReply::json(R"({"status":"error","message":"not saved"})");
                static const std::map<std::string, const char *> fields{
                    {"VisitSummary", "visitsummary_note"},
                    {"Subjective", "subjective_note"},
                    {"ROS", "ros_note"},
                    {"Objective", "objective_note"},
                    {"Assessment", "assessment_note"},
                    {"Plan", "plan_note"},
                    {"MedicalCode", "medcode_note"},
                    {"PatientInstruction", "patient_instruction"},
                    {"transcriptSummary", "assembly_ai_content"}};
                const Json body = Json::parse(request.body.toStdString());
                const auto field = fields.find(body.value("fieldType", ""));
                if (sectionStored && field != fields.end())
                    note[field->second] = body.value("soapNoteText", "");
                return sectionReply.value_or(ScriptedReply::json(R"({"status":"success"})"));
            }
            if (action == "getAllMacroDetails" && macrosServed) {
                // The reply goes out after the same (scaled) delay as this mark.
                macrosAnswered = false;
                QTimer::singleShot(delays::ms(macrosDelay), this, [this] { macrosAnswered = true; });
                return ScriptedReply::
                    json(R"({"status":"success","data":[{"id":1,"short_text":"htn","long_text":"Hypertension"},)"
                         R"({"id":2,"short_text":"hx","long_text":"History"}]})")
                        .delayed(macrosDelay);
            }
            if (action == "saveAddendumAudioFile") {
                if (addendumStored) {
                    QHash<QByteArray, QByteArray> fields;
                    for (const MultipartPart &part : parseMultipart(request).value_or(QList<MultipartPart>()))
                        fields.insert(part.name, part.data);
                    Json kept =
                        Json::parse(R"({"user_id":9,"posteddate":"2026-03-04 10:00:00",)"
                                    R"("displayVisitDt":"03/04/2026","provider_id":101,)"
                                    R"("practice_id":"12","file_name":"","file_size":"",)"
                                    R"("audio_length":"","audioType":"addendum","transcribe_text":""})");
                    kept["id"] = 100 + int(storedAddenda.size());
                    kept["description"] = fields.value("description").toStdString();
                    kept["audioFilePath"] = fields.value("has_audio") == "1"
                                                ? fx->api.url("/audio/kept.wav").toString().toStdString()
                                                : "";
                    storedAddenda.push_back(kept);
                }
                return addendumReply;
            }
            if (action == "getAddendumDetails") {
                Json list = Json::array();
                Json first =
                    Json::parse(R"({"id":4,"user_id":9,"posteddate":"2026-03-02 09:15:00",)"
                                R"("displayVisitDt":"03/02/2026","provider_id":101,"practice_id":"12",)"
                                R"("file_name":"add.wav","file_size":"1.2 MB","audio_length":"00:00:20",)"
                                R"("audioType":"addendum","transcribe_text":"All better.",)"
                                R"("description":"Called back."})");
                first["audioFilePath"] = fx->api.url("/audio/add.wav?x=1").toString().toStdString();
                list.push_back(first);
                Json second = first;
                second["id"] = 5;
                second["displayVisitDt"] = "03/03/2026";
                second["audioFilePath"] = "";
                second["description"] = addendumText.toStdString();
                second["transcribe_text"] = addendumText.toStdString();
                list.push_back(second);
                for (const Json &kept : storedAddenda)
                    list.push_back(kept);
                return ScriptedReply::json(wrap("data", list));
            }
            return ScriptedReply::json(R"({"status":"success","data":[]})");
        });
    }
    void cleanupTestCase() {
        mainWindow.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        playback::setEngine(nullptr);
        ThemeDatas::apply(*qApp, true);
        fx.reset();
    }
    void init() {
        engine = new playback::FakePlaybackEngine;
        playback::setEngine(engine);
        engine->addFile(QDir(StorageServices::getAppCachePath()).filePath(QStringLiteral("soap_audio0.webm")),
                        std::chrono::seconds(75));
        engine->addFile(QDir(StorageServices::getAppCachePath()).filePath(QStringLiteral("addnedum_1.wav")),
                        std::chrono::seconds(20));
        fx->api.clearRequests();
        noteReply = NoteReply::Full;
        noteFault = ScriptedReply::withStatus(500);
        addendumText.clear();
        saveAccepted = true;
        saveBreaks = false;
        sectionReply.reset();
        sectionStored = true;
        audioStatus = 200;
        addendumReply = ScriptedReply::json(R"({"status":"success","message":"Addendum saved"})");
        addendumStored = true;
        storedAddenda = Json::array();
        macrosServed = false;
        // A window closed by a test must not end the test's event loops.
        qApp->setQuitOnLastWindowClosed(false);
        recorder::setDefaultSourceFactory([] { return std::make_unique<recorder::FakeAudioInput>(); });
        note = fullNote(fx->api.url("/audio/visit.webm").toString());
    }
    void cleanup() {
        mainWindow.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        recorder::setDefaultSourceFactory({});
        Navigator::setRouteBuilder({});
    }

    // ---- unsaved work: every way out of an edited section asks first, and does what was chosen

    void leavingAnEditAsksFirst_data() {
        QTest::addColumn<QString>("way"); // "escape" in the editor, the "back" arrow, "close" the window
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("saveOk");
        QTest::newRow("Esc, keep editing") << "escape"
                                           << "keep" << true;
        QTest::newRow("Esc, discard") << "escape"
                                      << "discard" << true;
        QTest::newRow("Esc, save") << "escape"
                                   << "save" << true;
        QTest::newRow("Esc, save refused") << "escape"
                                           << "save" << false;
        QTest::newRow("back arrow, keep editing") << "back"
                                                  << "keep" << true;
        QTest::newRow("back arrow, discard") << "back"
                                             << "discard" << true;
        QTest::newRow("back arrow, save") << "back"
                                          << "save" << true;
        QTest::newRow("window close, keep editing") << "close"
                                                    << "keep" << true;
        QTest::newRow("window close, discard") << "close"
                                               << "discard" << true;
        QTest::newRow("window close, save") << "close"
                                            << "save" << true;
        QTest::newRow("window close, save refused") << "close"
                                                    << "save" << false;
    }
    void leavingAnEditAsksFirst() {
        QFETCH(QString, way);
        QFETCH(QString, choice);
        QFETCH(bool, saveOk);
        saveAccepted = saveOk;
        QPointer<PCSoupNote> pane = openPaneInWindow(row(today()));
        QVERIFY(pane);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        const QString original = pane->card(QStringLiteral("Plan"))->deltaToHtml().value();
        QPointer<NewExpandableWidget> card =
            typeIntoSection(pane, QStringLiteral("Plan"), QStringLiteral(" and sleep"));
        QVERIFY(card);
        const QString edited = card->deltaToHtml().value();
        QVERIFY(edited.contains(QLatin1String("and sleep")));

        if (way == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (way == QLatin1String("back"))
            QTest::mouseClick(pane->backButton(), Qt::LeftButton);
        else
            mainWindow->close();
        QTRY_VERIFY(question());
        QCOMPARE(questionText(), QStringLiteral("You have unsaved changes in Plan."));
        // Nothing has gone yet.
        QVERIFY(pane && card && card->editing());
        QVERIFY(mainWindow->isVisible());
        QVERIFY(selection->selection().has_value());
        QCOMPARE(count("saveSoapNote"), 0);
        answer(choice);
        QTRY_VERIFY(!question());

        const bool stays = choice == QLatin1String("keep") || !saveOk;
        if (stays) {
            if (!saveOk)
                QTRY_COMPARE_WITH_TIMEOUT(count("saveSoapNote"), 1, 10000);
            QTRY_VERIFY(card && card->editing());
            QCOMPARE(card->deltaToHtml().value(), edited);
            QVERIFY(mainWindow->isVisible());
            QVERIFY(selection->selection().has_value());
            if (!saveOk)
                QCOMPARE(card->errorLabel()->text(), EditSoapNoteBloc::saveFailedText);
            else
                QCOMPARE(count("saveSoapNote"), 0);
            return;
        }
        if (choice == QLatin1String("save")) {
            QTRY_COMPARE_WITH_TIMEOUT(count("saveSoapNote"), 1, 10000);
            for (const RecordedRequest &request : fx->api.requests())
                if (actionOf(request) == "saveSoapNote")
                    QVERIFY(request.body.contains("and sleep"));
        }
        if (way == QLatin1String("escape")) {
            // Only the edit ends: the pane stays, the section read-only with the chosen text.
            QVERIFY(mainWindow->isVisible());
            QVERIFY(selection->selection().has_value());
            QTRY_VERIFY(pane->card(QStringLiteral("Plan")) && !pane->card(QStringLiteral("Plan"))->editing());
            QTRY_COMPARE(pane->card(QStringLiteral("Plan"))->deltaToHtml().value(),
                         choice == QLatin1String("save") ? edited : original);
        } else if (way == QLatin1String("back")) {
            QTRY_VERIFY(!selection->selection().has_value());
        } else {
            QTRY_VERIFY(!mainWindow->isVisible());
        }
        if (choice == QLatin1String("discard"))
            QCOMPARE(count("saveSoapNote"), 0);
    }

    // Esc first closes the macro list, then ends the edit (through the question), and never takes
    // the pane away behind the provider's back.
    void escapeClosesTheMacroListFirst() {
        macrosServed = true;
        QPointer<PCSoupNote> pane = openPaneInWindow(row(today()));
        QVERIFY(pane);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card = typeIntoSection(pane, QStringLiteral("Plan"), QStringLiteral(" .h"));
        QVERIFY(card);
        QTRY_VERIFY(card->shownSuggestions());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!card->shownSuggestions());
        QVERIFY(card->editing());
        QVERIFY(!question());
        QVERIFY(selection->selection().has_value());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(question());
        QCOMPARE(questionText(), QStringLiteral("You have unsaved changes in Plan."));
        // Esc on the question keeps editing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(card->editing());
        QVERIFY(card->editor()->toPlainText().contains(QLatin1String(".h")));
        QVERIFY(selection->selection().has_value());
    }

    // An addendum being written asks before the back arrow or the window's close drops it.
    void addendumAsksOnTheWaysOut_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("back arrow") << "back";
        QTest::newRow("window close") << "close";
    }
    void addendumAsksOnTheWaysOut() {
        QFETCH(QString, way);
        QPointer<PCSoupNote> pane = openPaneInWindow(row(today()));
        QVERIFY(pane);
        QPointer<AddendumRecorder> panel = openAddendum(pane);
        QVERIFY(panel);
        QTest::keyClicks(panel->textField()->editor(), QStringLiteral("Called back"));
        if (way == QLatin1String("back"))
            QTest::mouseClick(pane->backButton(), Qt::LeftButton);
        else
            mainWindow->close();
        QTRY_VERIFY(question());
        QCOMPARE(questionText(), QStringLiteral("You have unsaved changes in Addendum."));
        answer(QStringLiteral("keep"));
        QTRY_VERIFY(!question());
        QVERIFY(panel);
        QCOMPARE(panel->textField()->text(), QStringLiteral("Called back"));
        QVERIFY(mainWindow->isVisible());
        QVERIFY(selection->selection().has_value());
        // Asked again, Save uploads it and then leaves.
        QTRY_VERIFY(!unsaved_work::settling());
        if (way == QLatin1String("back"))
            QTest::mouseClick(pane->backButton(), Qt::LeftButton);
        else
            mainWindow->close();
        QTRY_VERIFY(question());
        answer(QStringLiteral("save"));
        QTRY_COMPARE_WITH_TIMEOUT(count("saveAddendumAudioFile"), 1, 10000);
        if (way == QLatin1String("back"))
            QTRY_VERIFY_WITH_TIMEOUT(!selection->selection().has_value(), 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!mainWindow->isVisible(), 10000);
    }

    // An edit kept over a reload that brings back no note stays until the provider discards it,
    // and comes back into its card when the note does.
    void editOutlivesAReloadWithoutNote() {
        QPointer<PCSoupNote> pane = openPaneInWindow(row(today()));
        QVERIFY(pane);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card =
            typeIntoSection(pane, QStringLiteral("Plan"), QStringLiteral(" and sleep"));
        QVERIFY(card);
        const QString edited = card->deltaToHtml().value();
        noteReply = NoteReply::None;
        pane->bloc()->add(PCSoapNotesBloc::PCSoapNotesFecth{});
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QVERIFY(!pane->card(QStringLiteral("Plan")));
        QCOMPARE(pane->keptEdits(), QStringList{QStringLiteral("Plan")});
        noteReply = NoteReply::Fails;
        pane->bloc()->add(PCSoapNotesBloc::PCSoapNotesFecth{});
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("error"), 10000);
        // Leaving now asks about it.
        QTest::mouseClick(pane->backButton(), Qt::LeftButton);
        QTRY_VERIFY(question());
        QCOMPARE(questionText(), QStringLiteral("You have unsaved changes in Plan."));
        answer(QStringLiteral("keep"));
        QTRY_VERIFY(!question());
        noteReply = NoteReply::Full;
        QTest::mouseClick(pane->retryButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_VERIFY(pane->card(QStringLiteral("Plan")) && pane->card(QStringLiteral("Plan"))->editing());
        QCOMPARE(pane->card(QStringLiteral("Plan"))->deltaToHtml().value(), edited);
        QVERIFY(pane->keptEdits().isEmpty());
        // The pane's own downloads end here, not in the next test.
        QTRY_COMPARE_WITH_TIMEOUT(pane->addendumTiles().size(), qsizetype(2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(fx->dio().dio()), 10000);
    }

    // ---- the rules of the pane

    void sectionRules_data() {
        QTest::addColumn<QString>("audioType"); // "-" for none
        QTest::addColumn<QString>("summary");   // "text", "empty" or "missing"
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("offered");
        const QStringList rest{"Subjective", "Plan", "Patient Instruction"};
        QTest::newRow("record") << "record"
                                << "text"
                                << QStringList{"Visit Summary", "Subjective", "Plan", "Patient Instruction",
                                               "Transcript"}
                                << QStringList{"Visit Summary", "Subjective", "Plan", "Patient Instruction"};
        QTest::newRow("dictate") << "dictate"
                                 << "text" << QStringList{"Visit Summary", "Subjective", "Plan", "Transcript"}
                                 << QStringList{"Visit Summary", "Subjective", "Plan"};
        QTest::newRow("Dictate shows but does not offer")
            << "Dictate"
            << "text"
            << QStringList{"Visit Summary", "Subjective", "Plan", "Patient Instruction", "Transcript"}
            << QStringList{"Visit Summary", "Subjective", "Plan"};
        QTest::newRow("missing counts as record")
            << "-"
            << "text"
            << QStringList{"Visit Summary", "Subjective", "Plan", "Patient Instruction", "Transcript"}
            << QStringList{"Visit Summary", "Subjective", "Plan", "Patient Instruction"};
        QTest::newRow("empty summary")
            << "record"
            << "empty" << QStringList{"Subjective", "Plan", "Patient Instruction", "Transcript"} << rest;
        QTest::newRow("missing summary")
            << "record"
            << "missing" << QStringList{"Subjective", "Plan", "Patient Instruction", "Transcript"} << rest;
    }
    void sectionRules() {
        QFETCH(QString, audioType);
        QFETCH(QString, summary);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, offered);
        Soap soap;
        if (summary == QLatin1String("text"))
            soap.visitsummary_note = QStringLiteral("<p>S</p>");
        else if (summary == QLatin1String("empty"))
            soap.visitsummary_note = QString();
        soap.subjective_note = QStringLiteral("<p>s</p>");
        soap.plan_note = QStringLiteral("<p>p</p>");
        soap.ros_note = QString(); // empty: no card
        soap.patient_instruction = QStringLiteral("<p>i</p>");
        soap.assembly_ai_content = QStringLiteral("t");
        const std::optional<QString> type =
            audioType == QLatin1String("-") ? std::nullopt : std::optional<QString>(audioType);
        QCOMPARE(PCSoupNote::shownSections(soap, type), shown);
        QCOMPARE(PCSoupNote::chooserTitles(soap, type), offered);
    }

    void daysSinceVisit_data() {
        QTest::addColumn<QString>("appDate");
        QTest::addColumn<int>("days");
        QTest::newRow("tomorrow") << today(1) << -1;
        QTest::newRow("today") << today() << 0;
        QTest::newRow("6 days") << today(-6) << 6;
        QTest::newRow("7 days") << today(-7) << 7;
        QTest::newRow("unreadable") << QStringLiteral("2026-03-02") << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void daysSinceVisit() {
        QFETCH(QString, appDate);
        QFETCH(int, days);
        QCOMPARE(PCSoupNote::daysSinceVisit(appDate, QDate::currentDate()), days);
    }

    void audioExtension_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension");
        QTest::newRow(".webm") << "https://cdn.test/a/visit.webm"
                               << "webm";
        QTest::newRow(".mpeg3") << "https://cdn.test/a/visit.mpeg3"
                                << "mp3";
        QTest::newRow("no dot") << "https://cdn.test/a/visit"
                                << "mp3";
        QTest::newRow(".wav with a query") << "https://cdn.test/a/visit.wav?x=1"
                                           << "wav";
        QTest::newRow("dot in a folder") << "https://cdn.test/v1.2/visit"
                                         << "mp3";
        QTest::newRow("not letters") << "https://cdn.test/a/visit.w-v"
                                     << "mp3";
    }
    void audioExtension() {
        QFETCH(QString, url);
        QFETCH(QString, extension);
        QCOMPARE(PCSoupNote::audioExtension(url), extension);
        QCOMPARE(PCSoupNote::cacheFileName(QStringLiteral("addnedum_"), 3, url),
                 QStringLiteral("addnedum_3.") + extension);
    }

    // ---- the pane against the server

    void paneShowsTheNote() {
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QStringList titles;
        for (NewExpandableWidget *card : pane->cards())
            titles << card->title;
        QCOMPARE(titles, (QStringList{"Visit Summary", "Subjective", "ROS", "Objective", "Assessment", "Plan",
                                      "Medical Coding", "Patient Instruction", "Transcript"}));
        QCOMPARE(pane->kindLabel()->text(), QStringLiteral("Recorded Conversation"));
        QVERIFY(pane->actionButton(QStringLiteral("print")));
        QVERIFY(pane->addendumArea());
        // A line break of the server's text is a line break on screen.
        QCOMPARE(pane->card(QStringLiteral("Objective"))->editor()->toPlainText(),
                 QStringLiteral("Lungs clear.\nSpO2 98%."));
        QVERIFY(pane->card(QStringLiteral("Transcript"))->property("raised").toBool());
        QVERIFY(!pane->card(QStringLiteral("Plan"))->property("raised").toBool());
        // Macros first, then the note.
        QCOMPARE(actions().mid(0, 2), (QByteArrayList{"getAllMacroDetails", "getAudioSoapNote"}));

        QTRY_COMPARE_WITH_TIMEOUT(pane->audioState(), QStringLiteral("player"), 10000);
        QCOMPARE(QFileInfo(pane->audioFile()).fileName(), QStringLiteral("soap_audio0.webm"));
        QVERIFY(StorageServices::isInsideOwnFolders(pane->audioFile()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->addendumTiles().size(), qsizetype(2), 10000);
        const auto heads =
            pane->addendumTiles().at(0)->findChildren<QAbstractButton *>(QStringLiteral("addendumHead"));
        QCOMPARE(heads.at(0)->text(), QStringLiteral("Addendum 1"));
        QVERIFY(pane->addendumTiles().at(0)->findChild<QWidget *>(QStringLiteral("addendumAudio")));
        QVERIFY(!pane->addendumTiles().at(1)->findChild<QWidget *>(QStringLiteral("addendumAudio")));
        QTRY_COMPARE_WITH_TIMEOUT(audioRequests(), 2, 10000);
        auto *copy =
            pane->addendumTiles().at(1)->findChild<QAbstractButton *>(QStringLiteral("addendumCopy"));
        copy->click();
        QCOMPARE(clipboard::text(),
                 QStringLiteral("Notes:\nNo Notes available\nTranscript:\nNo Transcript available"));

        // Folding all keeps the pane: no second download, no save.
        const int before = audioRequests();
        pane->actionButton(QStringLiteral("expand"))->click();
        QTRY_VERIFY(!pane->cards().first()->expanded());
        QCOMPARE(pane->actionButton(QStringLiteral("expand"))->toolTip(), QStringLiteral("Expand All"));
        pane->actionButton(QStringLiteral("expand"))->click();
        QTRY_VERIFY(pane->cards().first()->expanded());
        QCOMPARE(audioRequests(), before);
        QCOMPARE(pane->audioDownloads(), 1);
        QCOMPARE(count("saveSoapNote"), 0);
    }

    // A long note opens card by card: the pane shows with the later sections still to come, and
    // every section ends up complete and laid out to its full height. A section edited before its
    // turn holds its whole text with the edit.
    void longNoteOpensComplete_data() {
        QTest::addColumn<bool>("editAtOnce");
        QTest::newRow("left to load") << false;
        QTest::newRow("edited at once") << true;
    }
    void longNoteOpensComplete() {
        QFETCH(bool, editAtOnce);
        QString transcript;
        for (int i = 1; i <= 600; ++i)
            transcript += QStringLiteral("<p>Line %1 of the <strong>conversation</strong>.</p>").arg(i);
        note["assembly_ai_content"] = transcript.toStdString();
        note["plan_note"] = transcript.toStdString();
        PCSoupNote *pane = openPane(row(today()));
        int pendingWhenShown = -1;
        connect(pane->bloc(), &BlocBase::stateChanged, pane, [&] {
            if (pane->bodyKind() != QLatin1String("loaded") || pendingWhenShown >= 0)
                return;
            pendingWhenShown = 0;
            for (NewExpandableWidget *card : pane->cards())
                pendingWhenShown += card->contentPending() ? 1 : 0;
        });
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QVERIFY(pendingWhenShown > 0);
        QVERIFY(!pane->cards().first()->contentPending());
        rich_text::SafeTextDocument expected;
        rich_text::importHtml(expected, transcript);
        NewExpandableWidget *last = pane->card(QStringLiteral("Transcript"));
        if (editAtOnce) {
            QVERIFY(typeIntoSection(pane, QStringLiteral("Transcript"), QStringLiteral(" Done.")));
            QTRY_COMPARE(last->editor()->toPlainText(), expected.toPlainText() + QStringLiteral(" Done."));
            QVERIFY(last->unsavedHtml().value_or(QString()).contains(QStringLiteral("Line 1 of the")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (NewExpandableWidget *card : pane->cards())
                    if (card->contentPending())
                        return false;
                return true;
            }(),
            10000);
        for (const QString &title : {QStringLiteral("Plan"), QStringLiteral("Transcript")}) {
            RichTextEditor *editor = pane->card(title)->editor();
            if (!editAtOnce || title != QLatin1String("Transcript"))
                QCOMPARE(editor->toPlainText(), expected.toPlainText());
            // The box grows to the whole text once its layout has run.
            QTRY_COMPARE_WITH_TIMEOUT(editor->height(),
                                      int(std::ceil(editor->document()->size().height())) + 4, 10000);
        }
    }

    // A section shown read-only builds no editor: the pencil builds it, and the section keeps its
    // text, its formatting and the box's height.
    void pencilBuildsTheEditor_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("a list") << "Subjective";
        QTest::newRow("a line break") << "Objective";
        QTest::newRow("plain text") << "Medical Coding";
    }
    void pencilBuildsTheEditor() {
        QFETCH(QString, title);
        // Under the application's style sheet, which pads fields, as the client shows the note.
        ThemeDatas::apply(*qApp, true);
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_VERIFY(allSectionsIn(pane));
        for (NewExpandableWidget *card : pane->cards())
            QVERIFY2(!card->findChild<QTextEdit *>(), qPrintable(card->title));
        NewExpandableWidget *card = pane->card(title);
        auto *box = card->findChild<QFrame *>(QStringLiteral("noteEditorBox"));
        columnOf(card)->ensureWidgetVisible(card);
        QTRY_VERIFY(card->textLaidOut());
        const QTextDocument *shown = card->document();
        const QString text = shown->toPlainText();
        const std::optional<QString> html = rich_text::toHtml(*shown);
        QVERIFY(!text.isEmpty() && html);
        // The whole text and a little room (two lines at least), inside the box's frame.
        auto *view = box->findChild<SectionTextView *>();
        QVERIFY(view);
        QTRY_COMPARE(view->height(), std::max(int(std::ceil(card->document()->size().height())) + 4, 56));
        QTRY_COMPARE(box->height(),
                     view->height() + box->contentsMargins().top() + box->contentsMargins().bottom() + 2);
        const int height = box->height();
        const QRect inkBefore = darkInk(box->grab().toImage());
        QVERIFY(!inkBefore.isEmpty());

        QTest::mouseClick(card->iconButton(QStringLiteral("edit")), Qt::LeftButton);
        QTRY_VERIFY(card->editing());
        auto *editor = card->findChild<RichTextEditor *>();
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), text);
        QCOMPARE(rich_text::toHtml(*editor->document()), html);
        QTRY_COMPARE(box->height(), height);
        // The text stands where it stood: the pencil moves nothing (the caret is left out).
        editor->clearFocus();
        QApplication::processEvents();
        const QRect inkAfter = darkInk(box->grab().toImage());
        QVERIFY2(std::abs(inkAfter.left() - inkBefore.left()) <= 1 &&
                     std::abs(inkAfter.top() - inkBefore.top()) <= 1,
                 qPrintable(QStringLiteral("text at %1,%2 read-only, at %3,%4 in the editor")
                                .arg(inkBefore.left())
                                .arg(inkBefore.top())
                                .arg(inkAfter.left())
                                .arg(inkAfter.top())));
        QVERIFY(card->toolbar()->isVisibleTo(card));
        for (NewExpandableWidget *other : pane->cards())
            if (other != card)
                QVERIFY2(!other->findChild<QTextEdit *>(), qPrintable(other->title));
    }

    // A long note lays out what comes into view: a section far below is laid out once it is
    // scrolled to.
    void onlyWhatIsInViewIsLaidOut() {
        QString longText;
        for (int i = 1; i <= 400; ++i)
            longText += QStringLiteral("<p>Line %1 of the <strong>section</strong>.</p>").arg(i);
        for (const char *key : {"visitsummary_note", "subjective_note", "ros_note", "objective_note",
                                "assessment_note", "plan_note", "assembly_ai_content"})
            note[key] = longText.toStdString();
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_VERIFY(allSectionsIn(pane));
        NewExpandableWidget *first = pane->cards().first();
        NewExpandableWidget *last = pane->card(QStringLiteral("Transcript"));
        QTRY_VERIFY(first->textLaidOut());
        // Some turns of the loop for anything that would lay the rest out on its own.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QVERIFY(!last->textLaidOut());
        QVERIFY(!pane->card(QStringLiteral("Plan"))->textLaidOut());
        // The column is as long as the text, laid out or not: the last section can be scrolled to.
        QVERIFY(last->height() > 400 * 10);
        columnOf(last)->ensureWidgetVisible(last);
        QTRY_VERIFY(last->textLaidOut());
        QCOMPARE(last->document()->toPlainText(), first->document()->toPlainText());
    }

    // The note's audio is fetched once for the visit: a reload of the note (as a section save
    // makes) plays the file already here.
    void audioIsFetchedOnce() {
        const auto noteAudio = [this] {
            int n = 0;
            for (const RecordedRequest &request : fx->api.requests())
                n += request.path == "/audio/visit.webm" ? 1 : 0;
            return n;
        };
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->audioState(), QStringLiteral("player"), 10000);
        const QString file = pane->audioFile();
        QCOMPARE(noteAudio(), 1);
        pane->bloc()->add(PCSoapNotesBloc::PCSoapNotesFecth{});
        QTRY_COMPARE_WITH_TIMEOUT(count("getAudioSoapNote"), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_COMPARE(pane->audioState(), QStringLiteral("player"));
        QCOMPARE(pane->audioFile(), file);
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(noteAudio(), 1);
        QCOMPARE(pane->audioDownloads(), 1);
    }

    void paneWithoutNote() {
        noteReply = NoteReply::None;
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QVERIFY(pane->cards().isEmpty());
        QVERIFY(!pane->actionButton(QStringLiteral("print")));
        QCOMPARE(pane->kindLabel()->text(), QStringLiteral("Recorded Dictation"));
        QCOMPARE(pane->audioState(), QStringLiteral("none"));
        QTRY_COMPARE_WITH_TIMEOUT(pane->addendumTiles().size(), qsizetype(2), 10000);
    }

    // A note that cannot be had says so and offers another try: a server error, and a 200 whose
    // body cannot be read, which is no answer that there is no note.
    void failedNoteOffersRetry_data() {
        QTest::addColumn<ScriptedReply>("fault");
        QTest::newRow("HTTP 500") << ScriptedReply::withStatus(500);
        QTest::newRow("200 with an HTML page") << unreadablePage();
        QTest::newRow("200 with an empty body") << ScriptedReply::json("");
        QTest::newRow("200 with a JSON list") << ScriptedReply::json("[]");
        QTest::newRow("200 with an unreadable note")
            << ScriptedReply::json(R"({"status":"success","SOAP":[{"subjective_note":5}]})");
    }
    // The note is asked for only once the macros' reply has come, one after the other, and the
    // cards take the macros.
    void noteIsAskedOnceTheMacrosCame() {
        macrosServed = true;
        macrosDelay = std::chrono::seconds(100);
        const auto resetDelay = qScopeGuard([this] { macrosDelay = {}; });
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(count("getAudioSoapNote"), 1, 10000);
        QCOMPARE(actions().value(0), QByteArray("getAllMacroDetails"));
        QVERIFY(!noteAskedBeforeMacros);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QCOMPARE(pane->card(QStringLiteral("Plan"))->bloc()->macros.size(), qsizetype(2));
        QCOMPARE(count("getAllMacroDetails"), 1);
        // What the pane asks for after the note is in before the next test.
        QTRY_VERIFY_WITH_TIMEOUT(audioRequests() >= 2, 10000);
    }

    // A card's icons are reached with the tab key in the order they stand, the save icon (made
    // with the first edit) after the pencil's place.
    void cardIconsFollowTheirOrderForTheTabKey() {
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card = pane->card(QStringLiteral("Plan"));
        const auto tabOrder = [card] {
            // The card's icons as the tab key meets them, from the copy icon on.
            QStringList names;
            QWidget *at = card->iconButton(QStringLiteral("copy"));
            for (int i = 0; i < 400 && names.size() < 3; ++i, at = at->nextInFocusChain())
                if (at->parentWidget() == card && qobject_cast<QAbstractButton *>(at) && at->isVisible() &&
                    (at->focusPolicy() & Qt::TabFocus))
                    names << at->objectName();
            return names;
        };
        const auto leftToRight = [card](const QStringList &actions) {
            for (int i = 1; i < actions.size(); ++i)
                if (card->iconButton(actions.at(i - 1))->x() >= card->iconButton(actions.at(i))->x())
                    return false;
            return true;
        };
        QCOMPARE(tabOrder(), (QStringList{"icon_copy", "icon_edit", "icon_expand"}));
        card->iconButton(QStringLiteral("edit"))->click();
        QTRY_VERIFY(card->editing());
        QTRY_VERIFY(card->iconButton(QStringLiteral("save"))->isVisible());
        QCOMPARE(tabOrder(), (QStringList{"icon_copy", "icon_save", "icon_expand"}));
        QTRY_VERIFY(leftToRight({"copy", "save", "expand"}));
        QVERIFY(!card->iconButton(QStringLiteral("save"))->toolTip().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(audioRequests() >= 2, 10000);
    }

    void failedNoteOffersRetry() {
        QFETCH(ScriptedReply, fault);
        noteReply = NoteReply::Fails;
        noteFault = fault;
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("error"), 10000);
        QVERIFY(pane->retryButton()->isVisible());
        // The failed page has its own way back.
        QVERIFY(pane->backButton() && pane->backButton()->isVisible());
        QVERIFY(pane->findChild<QLabel *>() != nullptr);
        noteReply = NoteReply::Full;
        pane->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QCOMPARE(pane->cards().size(), qsizetype(9));
    }

    // A note that names another visit than the one asked for is not shown under this visit's name,
    // and no save goes into it: the pane says it could not be loaded and offers Retry, and an edit
    // open over the reload waits for the right note.
    void noteOfAnotherVisitIsRefused_data() {
        QTest::addColumn<QString>("appointment");
        QTest::addColumn<QString>("patient");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the visit asked for") << "881"
                                             << "p-3" << false;
        QTest::newRow("no ids named") << ""
                                      << "" << false;
        QTest::newRow("another appointment") << "882"
                                             << "p-3" << true;
        QTest::newRow("another patient") << "881"
                                         << "p-9" << true;
    }
    void noteOfAnotherVisitIsRefused() {
        QFETCH(QString, appointment);
        QFETCH(QString, patient);
        QFETCH(bool, refused);
        const Json asked = note;
        const auto serve = [this](const QString &appointmentId, const QString &patientId) {
            note.erase("appointment_id");
            note.erase("patient_id");
            if (!appointmentId.isEmpty())
                note["appointment_id"] = appointmentId.toStdString();
            if (!patientId.isEmpty())
                note["patient_id"] = patientId.toStdString();
            note["patient_name"] = patientId == QLatin1String("p-9") ? "Liam O'Connor" : "Maria Lopez";
        };
        AppointmentDetails details = row(today());
        details.bookingappointment_id = QStringLiteral("881");
        serve(appointment, patient);
        PCSoupNote *pane = openPane(details);
        QTRY_VERIFY_WITH_TIMEOUT(pane->bodyKind() != QLatin1String("loading"), 10000);
        if (!refused) {
            QCOMPARE(pane->bodyKind(), QStringLiteral("loaded"));
            QCOMPARE(pane->cards().size(), qsizetype(9));
            return;
        }
        QCOMPARE(pane->bodyKind(), QStringLiteral("error"));
        QVERIFY(pane->cards().isEmpty());
        QVERIFY(pane->retryButton()->isVisible());
        const QList<QLabel *> labels = pane->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
            return label->isVisible() && label->text() == PCSoupNote::loadFailedText;
        }));
        QVERIFY(std::none_of(labels.begin(), labels.end(), [](QLabel *label) {
            return label->isVisible() && label->text().contains(QLatin1String("Liam"));
        }));
        QCOMPARE(count("saveSoapNote"), 0);
        // Retry shows the note once the right one comes.
        note = asked;
        pane->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card = pane->card(QStringLiteral("Plan"));
        card->iconButton(QStringLiteral("edit"))->click();
        QTRY_VERIFY(card->editing());
        QTextCursor(card->editor()->document()).insertText(QStringLiteral("Maria: "));
        const QString edited = card->deltaToHtml().value();
        // A reload that brings the other visit's note keeps the edit and saves nothing into it.
        serve(appointment, patient);
        pane->bloc()->add(PCSoapNotesBloc::PCSoapNotesFecth{});
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("error"), 10000);
        QCOMPARE(pane->keptEdits(), QStringList{QStringLiteral("Plan")});
        QVERIFY(pane->hasUnsavedChanges());
        note = asked;
        pane->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_VERIFY(pane->card(QStringLiteral("Plan")) && pane->card(QStringLiteral("Plan"))->editing());
        QCOMPARE(pane->card(QStringLiteral("Plan"))->deltaToHtml().value(), edited);
        QCOMPARE(count("saveSoapNote"), 0);
    }

    void audioArea_data() {
        QTest::addColumn<QString>("appDate");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::newRow("7 days ago") << today(-7) << 200 << "unavailable";
        QTest::newRow("6 days ago") << today(-6) << 200 << "player";
        QTest::newRow("server refuses the audio") << today() << 404 << "failed";
    }
    void audioArea() {
        QFETCH(QString, appDate);
        QFETCH(int, status);
        QFETCH(QString, state);
        audioStatus = status;
        PCSoupNote *pane = openPane(row(appDate));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pane->audioState(), state, 10000);
        if (state == QLatin1String("unavailable")) {
            QTRY_COMPARE_WITH_TIMEOUT(pane->addendumTiles().size(), qsizetype(2), 10000);
            QCOMPARE(pane->findChild<QLabel *>(QStringLiteral("noteAudioText"))->text(),
                     PCSoupNote::audioUnavailableText);
        }
        if (state == QLatin1String("failed"))
            QCOMPARE(pane->findChild<QLabel *>(QStringLiteral("noteAudioText"))->text(),
                     PCSoupNote::audioFailedText);
    }

    // Audio of a long visit (over six minutes, above the cap of JSON replies) streams to its file
    // with the bar showing how far it got; one that cannot fit the free disk space says so and
    // leaves no file behind.
    void longAudioStreamsToItsFile_data() {
        QTest::addColumn<qint64>("freeSpace"); // -1: the disk's own
        QTest::addColumn<QString>("state");
        QTest::newRow("fits") << qint64(-1) << "player";
        QTest::newRow("does not fit the disk") << qint64(10 * 1024 * 1024) << "nospace";
    }
    void longAudioStreamsToItsFile() {
        QFETCH(qint64, freeSpace);
        QFETCH(QString, state);
        audioBody = recordedWav(std::chrono::seconds(6 * 60 + 5));
        QVERIFY(audioBody.size() >= 30 * 1000 * 1000);
        const auto restore = qScopeGuard([this] {
            audioBody.clear();
            DioServices::setFreeSpaceForTests(std::nullopt);
        });
        if (freeSpace >= 0)
            DioServices::setFreeSpaceForTests(freeSpace);
        const QString stored =
            QDir(StorageServices::getDownloadedAudioPath()).filePath(QStringLiteral("soap_audio0.wav"));
        QFile::remove(stored);
        // The note's own audio only: the addenda's small recordings fit and may come meanwhile.
        const QStringList noteAudio{QStringLiteral("soap_audio*")};
        const QStringList before =
            QDir(StorageServices::getDownloadedAudioPath()).entryList(noteAudio, QDir::Files);
        engine->addFile(stored, std::chrono::seconds(365));
        note["audioFilePath"] = fx->api.url("/audio/long.wav").toString().toStdString();
        PCSoupNote *pane = openPane(row(today()));
        QList<std::pair<int, int>> shown; // the bar's value and maximum at each step
        connect(pane, &PCSoupNote::audioProgress, pane, [&shown, pane] {
            auto *bar = pane->findChild<QProgressBar *>(QStringLiteral("noteAudioProgress"));
            shown.append({bar ? bar->value() : -1, bar ? bar->maximum() : -1});
        });
        QSignalSpy progress(pane, &PCSoupNote::audioProgress);
        QTRY_COMPARE_WITH_TIMEOUT(pane->audioState(), state, 30000);
        if (state == QLatin1String("nospace")) {
            QCOMPARE(pane->findChild<QLabel *>(QStringLiteral("noteAudioText"))->text(),
                     PCSoupNote::audioNoSpaceText);
            QCOMPARE(QDir(StorageServices::getDownloadedAudioPath()).entryList(noteAudio, QDir::Files),
                     before);
            return;
        }
        QCOMPARE(pane->audioFile(), stored);
        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), audioBody.size());
        QVERIFY(file.readAll() == audioBody);
        // The bar went from part of the way to the whole, over more than one step.
        QVERIFY(progress.size() > 1);
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(audioBody.size()));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(audioBody.size()));
        QVERIFY(std::any_of(shown.begin(), shown.end(),
                            [](const auto &s) { return s.first > 0 && s.first < 1000; }));
        QCOMPARE(shown.last(), std::make_pair(1000, 1000));
    }

    // ---- the section cards

    // A section save over every form of reply. A reply that does not plainly refuse is taken:
    // nothing is said and nothing sent again, and the note reloads; the edit is let go only when the
    // reload shows the saved text, else the card is back in editing with it and says so. A refused
    // save keeps the edit without a reload.
    void cardSave_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("stored");
        for (const ReplyForm &form : replyForms())
            QTest::newRow(form.name) << form.reply << form.taken << form.stored;
        QTest::newRow("refused without a transport failure")
            << ScriptedReply::json(R"({"status":"error","message":"not saved"})") << false << false;
    }
    void cardSave() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, taken);
        QFETCH(bool, stored);
        sectionReply = reply;
        sectionStored = stored;
        // The window whose message host shows what the card says.
        auto main = shownWindow(&blankRoute);
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QPointer<NewExpandableWidget> card = pane->card(QStringLiteral("Plan"));
        QVERIFY(card->editor()->isReadOnly());
        card->iconButton(QStringLiteral("edit"))->click();
        QTRY_VERIFY(card->editing());
        QVERIFY(!card->editor()->isReadOnly());
        QVERIFY(card->toolbar()->isVisibleTo(card));
        QCOMPARE(card->editor()->caretOffset(), 0);
        QTextCursor cursor(card->editor()->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral(" and sleep"));
        const QString edited = card->deltaToHtml().value();
        const int fetches = count("getAudioSoapNote");
        MessageRecorder messages;
        card->iconButton(QStringLiteral("save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(count("saveSoapNote"), 1, 10000);
        // The note reloads after the save, whatever its answer, and shows what the server holds.
        QTRY_COMPARE_WITH_TIMEOUT(count("getAudioSoapNote"), fetches + 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_VERIFY(pane->card(QStringLiteral("Plan")));
        card = pane->card(QStringLiteral("Plan"));
        if (stored) {
            // Shown back: the card is done with it, whatever the reply said.
            QCOMPARE(card->deltaToHtml().value(), edited);
            QVERIFY(!card->editing());
            QVERIFY(card->editor()->isReadOnly());
            QVERIFY(!card->errorLabel()->isVisibleTo(card));
            if (taken)
                QVERIFY(messages.banners.isEmpty() && messages.snacks.isEmpty());
            QVERIFY(!pane->hasUnsavedChanges() && !card->hasUnsavedChanges());
        } else {
            // The edit stays in the card, writable. Taken, it says it was sent and is not shown
            // yet; refused, that it was not saved: only then is another save invited.
            const QString why = taken ? EditSoapNoteBloc::notShownText : EditSoapNoteBloc::saveFailedText;
            QTRY_VERIFY(card && card->editing());
            QCOMPARE(card->deltaToHtml().value(), edited);
            QVERIFY(!card->editor()->isReadOnly());
            QCOMPARE(card->errorLabel()->text(), why);
            QVERIFY(card->errorLabel()->isVisibleTo(card));
            QVERIFY(card->hasUnsavedChanges());
            QCOMPARE(messages.banners, QStringList{why});
            // A later reload (an addendum's, say) keeps the edit and why, and says nothing again.
            const int before = count("getAudioSoapNote");
            pane->bloc()->add(PCSoapNotesBloc::PCSoapNotesFecth{});
            QTRY_COMPARE_WITH_TIMEOUT(count("getAudioSoapNote"), before + 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
            QTRY_VERIFY(pane->card(QStringLiteral("Plan")) && pane->card(QStringLiteral("Plan"))->editing());
            card = pane->card(QStringLiteral("Plan"));
            QCOMPARE(card->deltaToHtml().value(), edited);
            QCOMPARE(card->errorLabel()->text(), why);
            QVERIFY(card->errorLabel()->isVisibleTo(card));
            QCOMPARE(messages.banners, QStringList{why});
        }
        // Never sent again by itself, and the section's text never reaches the log.
        QTest::qWait(0);
        QCOMPARE(count("saveSoapNote"), 1);
        QVERIFY(!fx->logText().contains(QLatin1String("and sleep")));
        window.reset();
        main.reset();
    }

    // Opened with the pencil and saved untouched, a section goes back to the server as it came:
    // every mark the reader shows (raised and lowered figures, a list's first number, bold,
    // italic, underline, line breaks, tabs, a centred line, lists inside lists).
    void untouchedSaveSendsTheSameMarks_data() {
        QTest::addColumn<QString>("html");
        QTest::newRow("raised and lowered figures")
            << "<p>Dose 10<sup>3</sup> units/m<sup>2</sup>; CO<sub>2</sub> 24 mmol/L.</p>";
        QTest::newRow("a list going on at 3")
            << "<p>Then:</p><ol start=\"3\"><li>Aspirin 81 mg</li><li>Statin</li></ol>";
        QTest::newRow("bold, italic, underline") << "<p><strong>Dx</strong> <em>J20.9</em> <u>today</u></p>";
        QTest::newRow("line breaks") << "<p>Line one<br>Line two</p>";
        QTest::newRow("tabs")
            << "<p>Na<span style=\"white-space: pre\">\t</span>140<span style=\"white-space: "
               "pre\">\t</span>mmol/L</p>";
        QTest::newRow("centred") << "<p style=\"text-align: center\">Signed</p>";
        QTest::newRow("lists inside lists") << "<ol><li>Rest<ul><li>Knee up</li></ul></li><li>Ice</li></ol>";
    }
    void untouchedSaveSendsTheSameMarks() {
        QFETCH(QString, html);
        note["plan_note"] = html.toStdString();
        auto main = shownWindow(&blankRoute);
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card = pane->card(QStringLiteral("Plan"));
        QVERIFY(card);
        card->iconButton(QStringLiteral("edit"))->click();
        QTRY_VERIFY(card->editing());
        QVERIFY(!card->hasUnsavedChanges());
        card->iconButton(QStringLiteral("save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(count("saveSoapNote"), 1, 10000);
        for (const RecordedRequest &request : fx->api.requests())
            if (actionOf(request) == "saveSoapNote")
                QCOMPARE(QString::fromStdString(
                             Json::parse(request.body.toStdString()).value("soapNoteText", std::string())),
                         html);
        window.reset();
        main.reset();
    }

    // A save taken while the reload after it fails stays awaited: leaving then asks about it, and
    // the first load that works settles it either way.
    void takenSaveAwaitsALoadThatWorks_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("kept by the server") << true;
        QTest::newRow("lost by the server") << false;
    }
    void takenSaveAwaitsALoadThatWorks() {
        QFETCH(bool, stored);
        sectionReply = ScriptedReply::json("{}");
        sectionStored = stored;
        QPointer<PCSoupNote> pane = openPaneInWindow(row(today()));
        QVERIFY(pane);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card =
            typeIntoSection(pane, QStringLiteral("Plan"), QStringLiteral(" and sleep"));
        QVERIFY(card);
        const QString edited = card->deltaToHtml().value();
        noteReply = NoteReply::Fails;
        card->iconButton(QStringLiteral("save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("error"), 10000);
        QVERIFY(pane->hasUnsavedChanges());
        QTest::mouseClick(pane->backButton(), Qt::LeftButton);
        QTRY_VERIFY(question());
        QCOMPARE(questionText(), QStringLiteral("You have unsaved changes in Plan."));
        answer(QStringLiteral("keep"));
        QTRY_VERIFY(!question());
        noteReply = NoteReply::Full;
        QTest::mouseClick(pane->retryButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_VERIFY(pane->card(QStringLiteral("Plan")));
        NewExpandableWidget *fresh = pane->card(QStringLiteral("Plan"));
        QTRY_COMPARE(fresh->editing(), !stored);
        QCOMPARE(fresh->deltaToHtml().value(), edited);
        QCOMPARE(pane->hasUnsavedChanges() || fresh->hasUnsavedChanges(), !stored);
        QCOMPARE(count("saveSoapNote"), 1);
    }

    // After the pencil the caret stands in the section: what the provider types goes into it.
    void typingAfterThePencilGoesIntoTheSection() {
        PCSoupNote *pane = openPane(row(today()));
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card = pane->card(QStringLiteral("Plan"));
        QTest::mouseClick(card->iconButton(QStringLiteral("edit")), Qt::LeftButton);
        QTRY_VERIFY(card->editing());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(card->editor()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Typed here "));
        QVERIFY(card->editor()->toPlainText().contains(QStringLiteral("Typed here ")));
    }

    void unwritableDocumentIsNotSaved() {
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card = pane->card(QStringLiteral("Plan"));
        card->iconButton(QStringLiteral("edit"))->click();
        QTRY_VERIFY(card->editing());
        card->setHtmlWriter([](const QTextDocument &) { return std::optional<QString>(); });
        card->iconButton(QStringLiteral("save"))->click();
        QCOMPARE(card->errorLabel()->text(), NewExpandableWidget::notWritableText);
        QVERIFY(card->editing());
        QVERIFY(!card->editor()->isReadOnly());
        card->iconButton(QStringLiteral("expand"))->click();
        QVERIFY(card->expanded());
        QTest::qWait(0);
        QCOMPARE(count("saveSoapNote"), 0);
    }

    void foldSavesOnlyAChange() {
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *untouched = pane->card(QStringLiteral("Subjective"));
        untouched->iconButton(QStringLiteral("expand"))->click();
        QVERIFY(!untouched->expanded());
        untouched->iconButton(QStringLiteral("edit"));
        NewExpandableWidget *edited = pane->card(QStringLiteral("Plan"));
        edited->iconButton(QStringLiteral("edit"))->click();
        QTRY_VERIFY(edited->editing());
        QTextCursor(edited->editor()->document()).insertText(QStringLiteral("Now: "));
        edited->iconButton(QStringLiteral("expand"))->click();
        QVERIFY(!edited->expanded());
        QTRY_COMPARE_WITH_TIMEOUT(count("saveSoapNote"), 1, 10000);
        const RecordedRequest save = [&] {
            for (const RecordedRequest &request : fx->api.requests())
                if (actionOf(request) == "saveSoapNote")
                    return request;
            return RecordedRequest();
        }();
        QCOMPARE(QString::fromStdString(Json::parse(save.body.toStdString()).value("fieldType", "")),
                 QStringLiteral("Plan"));
        // A fold saves without a reload.
        QCOMPARE(count("getAudioSoapNote"), 1);
    }

    void reloadKeepsAnOpenEdit() {
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card = pane->card(QStringLiteral("Assessment"));
        card->iconButton(QStringLiteral("edit"))->click();
        QTRY_VERIFY(card->editing());
        QTextCursor(card->editor()->document()).insertText(QStringLiteral("Likely "));
        const QString edited = card->deltaToHtml().value();
        pane->bloc()->add(PCSoapNotesBloc::PCSoapNotesFecth{});
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *fresh = pane->card(QStringLiteral("Assessment"));
        QVERIFY(fresh && fresh != card);
        QTRY_VERIFY(fresh->editing());
        QCOMPARE(fresh->deltaToHtml().value(), edited);
        // The other cards show the server's text, read-only.
        QVERIFY(!pane->card(QStringLiteral("Plan"))->editing());
    }

    void cardCopy() {
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        NewExpandableWidget *card = pane->card(QStringLiteral("Medical Coding"));
        card->iconButton(QStringLiteral("copy"))->click();
        // Both forms: the HTML for editors that take it, its text for those that do not.
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(copied->html(), QStringLiteral("<p>J20.9</p>"));
        QCOMPARE(clipboard::text(), QStringLiteral("J20.9"));
        QTRY_VERIFY(window->findChild<TopSnackBar *>());
        QCOMPARE(window->findChild<TopSnackBar *>()->message,
                 QStringLiteral("Medical Coding Copied to clipboard"));
    }

    // Print reloads the note behind the chooser, offers the printable sections and hands on the
    // note that reload brought back (changed on the server since it was shown), with the titles in
    // the order they were ticked: whether the reload ends before the choice or after it.
    void printKeepsTheTickedOrder_data() {
        QTest::addColumn<bool>("reloadEndsFirst");
        QTest::newRow("reload ends before the choice") << true;
        QTest::newRow("reload ends after the choice") << false;
    }
    void printKeepsTheTickedOrder() {
        QFETCH(bool, reloadEndsFirst);
        QVariant printed;
        Navigator::setRouteBuilder([&printed](const QString &name, const QVariant &arg) -> QWidget * {
            if (name == QLatin1String("print_screen"))
                printed = arg;
            return new QWidget;
        });
        auto main = shownWindow();
        PCSoupNote *pane = openPane(row(today(), QStringLiteral("Dictate")));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        note["plan_note"] = "<p>Changed on the server.</p>";
        // Long enough (scaled) that the choice is made first.
        if (!reloadEndsFirst)
            noteDelay = std::chrono::seconds(3000);
        const auto resetDelay = qScopeGuard([this] { noteDelay = {}; });
        pane->actionButton(QStringLiteral("print"))->click();
        CheckBoxSelector *chooser = nullptr;
        QTRY_VERIFY((chooser = main->navigator()->topWidget()->findChild<CheckBoxSelector *>()));
        QCOMPARE(chooser->items, (QStringList{"Visit Summary", "Subjective", "ROS", "Objective", "Assessment",
                                              "Plan", "Medical Coding"}));
        QVERIFY(!chooser->continueButton()->isEnabled());
        if (reloadEndsFirst)
            QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(count("getAudioSoapNote"), 2, 10000);
        chooser->checkBoxes().at(5)->click(); // Plan
        chooser->checkBoxes().at(1)->click(); // Subjective
        chooser->continueButton()->click();
        if (!reloadEndsFirst) {
            QCOMPARE(pane->bodyKind(), QStringLiteral("loading"));
            QVERIFY(!printed.isValid());
        }
        QTRY_VERIFY_WITH_TIMEOUT(printed.isValid(), 15000);
        const QVariantList list = printed.toList();
        QCOMPARE(list.at(0).toString(), QStringLiteral("Maria Lopez"));
        QCOMPARE(list.at(1).value<Soap>().plan_note.value_or(QString()),
                 QStringLiteral("<p>Changed on the server.</p>"));
        QCOMPARE(list.at(2).toStringList(), (QStringList{"Plan", "Subjective"}));
        window.reset();
        main.reset();
        Navigator::setRouteBuilder({});
    }

    // HTML the writer cannot carry back is shown as its bare text, caret at the end.
    void plainTextFallback() {
        NewExpandableWidget card(QStringLiteral("Plan"), QString(), true, false, nullptr);
        card.setHtmlWriter([](const QTextDocument &) { return std::optional<QString>(); });
        card.loadHtmlFromBackend(QStringLiteral("<p>A &amp; B&nbsp;C &gt; D</p>"));
        QCOMPARE(card.editor()->toPlainText(), QStringLiteral("A & B C > D"));
        QCOMPARE(card.editor()->caretOffset(), 11);
    }

    // Server text on the pane is plain text: a name with markup shows as it stands.
    void serverTextIsPlain() {
        AppointmentDetails details = row(today());
        details.patient_name = QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\">Bob");
        PCSoupNote *pane = openPane(details);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        auto *name = pane->findChild<QLabel *>(QStringLiteral("notePatientName"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
        // Long runs carry invisible break chances; the characters are the name's own.
        QCOMPARE(QString(name->text()).remove(QChar(0x200B)), *details.patient_name);
    }

    // One long word (an address pasted whole) in the header or an addendum breaks inside its line:
    // the pane keeps its width, and the text is all there.
    void longWordsBreakInsideThePane() {
        const QString word = QStringLiteral("https://example.org/") + QString(126, QLatin1Char('x'));
        AppointmentDetails details = row(today());
        details.patient_name = QStringLiteral("Ann ") + word;
        addendumText = QStringLiteral("See ") + word;
        PCSoupNote *pane = openPane(details);
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pane->addendumTiles().size(), qsizetype(2), 10000);
        const auto withoutBreaks = [](const QLabel *label) {
            return QString(label->text()).remove(QChar(0x200B));
        };
        const int paneWidth = static_cast<QWidget *>(pane)->width();
        auto *name = pane->findChild<QLabel *>(QStringLiteral("notePatientName"));
        QCOMPARE(withoutBreaks(name), *details.patient_name);
        QVERIFY(name->minimumSizeHint().width() < paneWidth / 2);
        bool found = false;
        for (const QLabel *label : pane->addendumTiles().at(1)->findChildren<QLabel *>())
            if (withoutBreaks(label) == addendumText) {
                found = true;
                QVERIFY(label->minimumSizeHint().width() < paneWidth / 2);
            }
        QVERIFY(found);
        QVERIFY2(pane->minimumSizeHint().width() <= paneWidth,
                 qPrintable(QString::number(pane->minimumSizeHint().width())));
    }

    // ---- addenda

    // The panel opened from the button, on a pane whose note has loaded.
    AddendumRecorder *openAddendum(PCSoupNote *pane) {
        if (!QTest::qWaitFor([pane] { return pane->bodyKind() == QLatin1String("loaded"); }, 10000))
            return nullptr;
        AddendumArea *area = pane->addendum();
        if (!area->addendumButton() || !area->addendumButton()->isVisibleTo(pane))
            return nullptr;
        area->addendumButton()->button()->click();
        if (!QTest::qWaitFor([area] { return area->recorder() != nullptr; }, 10000))
            return nullptr;
        return area->recorder();
    }

    // The addendum's text takes the keys as the panel opens: the button that had them is gone.
    void addendumTextTakesTheFirstKeys() {
        PCSoupNote *pane = openPane(row(today()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        AddendumRecorder *panel = openAddendum(pane);
        QVERIFY(panel);
        QTRY_COMPARE(QApplication::focusWidget(), panel->textField()->editor());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Seen again"));
        QCOMPARE(panel->textField()->text(), QStringLiteral("Seen again"));
        QVERIFY(panel->saveEnabled());
    }

    // "Save Addentum" can be pressed once there is something to send; until then a line under it
    // says what it waits for.
    void addendumSaveFollowsItsContent() {
        PCSoupNote *pane = openPane(row(today()));
        AddendumRecorder *panel = openAddendum(pane);
        QVERIFY(panel);
        QCOMPARE(panel->stage(), QStringLiteral("new"));
        QVERIFY(!panel->saveEnabled());
        QVERIFY(panel->emptyHint()->isVisibleTo(panel));
        QCOMPARE(panel->emptyHint()->text(), QString::fromLatin1(AddendumRecorder::emptyText));
        QTest::keyClicks(panel->textField()->editor(), QStringLiteral("x"));
        QVERIFY(panel->saveEnabled());
        QVERIFY(!panel->emptyHint()->isVisibleTo(panel));
        QTest::keyClick(panel->textField()->editor(), Qt::Key_Backspace);
        QVERIFY(!panel->saveEnabled());
        QVERIFY(panel->emptyHint()->isVisibleTo(panel));
        panel->recordCard()->click();
        QCOMPARE(panel->stage(), QStringLiteral("recording"));
        QVERIFY(!panel->saveButton()->isVisibleTo(panel));
        panel->pauseButton()->click();
        QCOMPARE(panel->stage(), QStringLiteral("paused"));
        QVERIFY(panel->resumeButton()->isVisibleTo(panel));
        panel->resumeButton()->click();
        QCOMPARE(panel->stage(), QStringLiteral("recording"));
        panel->stopButton()->click();
        QCOMPARE(panel->stage(), QStringLiteral("stopped"));
        // Stopped with an empty text: the recording alone is worth sending.
        QVERIFY(panel->saveEnabled());
    }

    // The upload's form for a written, a spoken and a mixed addendum, over every form of reply.
    // The note is reloaded after any answer; the panel closes and the recording goes only when the
    // addenda list the new one, else everything stays and the panel says so: a refused one for
    // another try, a taken one to look again (Save sends nothing then). Nothing is sent again by
    // itself, and the modal loader closes either way.
    void addendumUpload_data() {
        QTest::addColumn<bool>("spoken");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("stored");
        for (const ReplyForm &form : replyForms())
            QTest::addRow("both, %s", form.name)
                << true << "Spoke with the pharmacy." << form.reply << form.taken << form.stored;
        for (const ReplyForm &form : replyForms()) {
            const QByteArray name = form.name;
            if (name != "success" && name != "error with message" && name != "500" &&
                name != "{} and not kept")
                continue;
            QTest::addRow("text only, %s", form.name)
                << false << "Called the patient back." << form.reply << form.taken << form.stored;
            QTest::addRow("recording only, %s", form.name)
                << true << "" << form.reply << form.taken << form.stored;
        }
    }
    void addendumUpload() {
        QFETCH(bool, spoken);
        QFETCH(QString, text);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, taken);
        QFETCH(bool, stored);
        addendumReply = reply;
        addendumStored = stored;
        auto main = shownWindow(&blankRoute);
        PCSoupNote *pane = openPane(row(today()));
        QPointer<AddendumRecorder> panel = openAddendum(pane);
        QVERIFY(panel);
        QString file;
        if (spoken) {
            panel->recordCard()->click();
            QCOMPARE(panel->stage(), QStringLiteral("recording"));
            file = panel->controller()->path();
            panel->pauseButton()->click();
            panel->resumeButton()->click();
        }
        if (!text.isEmpty())
            QTest::keyClicks(panel->textField()->editor(), text);
        if (spoken)
            panel->stopButton()->click();
        const qint64 bytes = spoken ? QFileInfo(file).size() : 0;
        const qint64 seconds =
            std::chrono::duration_cast<std::chrono::seconds>(panel->controller()->elapsed()).count();
        const int fetches = count("getAudioSoapNote");
        const int listsBefore = count("getAddendumDetails");
        QVERIFY(panel->saveEnabled());
        MessageRecorder messages;
        panel->saveButton()->button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(count("saveAddendumAudioFile"), 1, 10000);

        RecordedRequest upload;
        for (const RecordedRequest &request : fx->api.requests())
            if (actionOf(request) == "saveAddendumAudioFile")
                upload = request;
        const std::optional<QList<MultipartPart>> parts = parseMultipart(upload);
        QVERIFY(parts);
        QStringList names;
        QHash<QString, QByteArray> fields;
        for (const MultipartPart &part : *parts) {
            names << QString::fromUtf8(part.name);
            fields.insert(QString::fromUtf8(part.name), part.data);
        }
        QStringList expected{"audio_id",    "audioType",    "file_size",
                             "description", "audio_length", "has_audio"};
        if (spoken)
            expected << "audio_file";
        QCOMPARE(names, expected);
        QCOMPARE(fields.value("audio_id"), QByteArray("9001"));
        QCOMPARE(fields.value("audioType"), QByteArray("addendum"));
        QCOMPARE(fields.value("description"), text.toUtf8());
        QCOMPARE(fields.value("has_audio"), QByteArray(spoken ? "1" : "0"));
        QCOMPARE(fields.value("file_size"), spoken ? getFileSizeString(bytes).toUtf8() : QByteArray());
        QCOMPARE(fields.value("audio_length"), spoken ? QByteArray::number(seconds) : QByteArray());

        // The loader never outlives the call.
        QTRY_VERIFY_WITH_TIMEOUT(!panel || !panel->uploading(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!main->navigator()->routeNames().contains(QStringLiteral("loader")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(count("getAudioSoapNote"), fetches + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(count("getAddendumDetails") > listsBefore, 10000);
        if (stored) {
            QTRY_VERIFY_WITH_TIMEOUT(pane->addendum()->addendumButton(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(pane->addendumTiles().size(), qsizetype(3), 10000);
            QCOMPARE(messages.banners, QStringList{QStringLiteral("Addendum uploaded")});
            QVERIFY(messages.snacks.isEmpty());
            if (spoken)
                QVERIFY(!QFileInfo::exists(file));
        } else {
            const QString problem = taken ? AddendumRecorder::notShownText : AddendumRecorder::failedText;
            QTRY_VERIFY_WITH_TIMEOUT(panel && panel->errorLabel()->text() == problem, 10000);
            QCOMPARE(pane->addendum()->recorder(), panel.data());
            QVERIFY(panel->errorLabel()->isVisibleTo(panel));
            QVERIFY(panel->saveEnabled());
            QCOMPARE(panel->hasUnsavedChanges(), !taken);
            QCOMPARE(panel->holdsSent(), taken);
            QCOMPARE(panel->saveButton()->child->property("text").toString(),
                     taken ? AddendumRecorder::lookAgainText : AddendumRecorder::saveText);
            QCOMPARE(panel->textField()->text(), text);
            QCOMPARE(panel->stage(), spoken ? QStringLiteral("stopped") : QStringLiteral("new"));
            if (spoken)
                QVERIFY(QFileInfo::exists(file));
            QVERIFY(messages.banners.isEmpty());
            QCOMPARE(messages.snacks, QStringList{problem});
            if (taken) {
                // Looking again reloads the note and sends nothing; asked, it answers again.
                panel->saveButton()->button()->click();
                QTRY_COMPARE_WITH_TIMEOUT(count("getAudioSoapNote"), fetches + 2, 10000);
                QTRY_VERIFY_WITH_TIMEOUT(!panel->uploading(), 10000);
                QCOMPARE(messages.snacks, (QStringList{problem, problem}));
                QVERIFY(panel->holdsSent());
            }
        }
        QTest::qWait(0);
        QCOMPARE(count("saveAddendumAudioFile"), 1);
        if (spoken)
            QFile::remove(file);
        window.reset();
        main.reset();
        Navigator::setRouteBuilder({});
    }

    // Closing a panel that holds a recording or a text asks first; a bare one closes at once.
    void addendumCloseAsks_data() {
        QTest::addColumn<QString>("held"); // "nothing", "recording", "text"
        QTest::addColumn<bool>("confirm");
        QTest::newRow("nothing held") << "nothing" << false;
        QTest::newRow("recording, kept") << "recording" << false;
        QTest::newRow("recording, discarded") << "recording" << true;
        QTest::newRow("text, discarded") << "text" << true;
    }
    void addendumCloseAsks() {
        QFETCH(QString, held);
        QFETCH(bool, confirm);
        auto main = shownWindow(&blankRoute);
        PCSoupNote *pane = openPane(row(today()));
        QPointer<AddendumRecorder> panel = openAddendum(pane);
        QVERIFY(panel);
        if (held == QLatin1String("recording"))
            panel->recordCard()->click();
        if (held == QLatin1String("text"))
            QTest::keyClicks(panel->textField()->editor(), QStringLiteral("Keep me"));
        panel->closeButton()->click();
        if (held == QLatin1String("nothing")) {
            QTRY_VERIFY(pane->addendum()->addendumButton());
        } else {
            QTRY_VERIFY(main->navigator()->topWidget()->findChild<QLabel *>(QStringLiteral("title")));
            QCOMPARE(main->navigator()->topWidget()->findChild<QLabel *>(QStringLiteral("title"))->text(),
                     unsaved_work::question(AddendumRecorder::workTitle));
            QVERIFY(panel);
            const QString button =
                confirm ? QStringLiteral("discardButton") : QStringLiteral("keepEditingButton");
            main->navigator()->topWidget()->findChild<QPushButton *>(button)->click();
            if (confirm) {
                QTRY_VERIFY(pane->addendum()->addendumButton());
            } else {
                QTRY_COMPARE(main->navigator()->depth(), 1);
                QCOMPARE(pane->addendum()->recorder(), panel.data());
                QCOMPARE(panel->stage(), QStringLiteral("recording"));
            }
        }
        QCOMPARE(count("saveAddendumAudioFile"), 0);
        window.reset();
        main.reset();
        Navigator::setRouteBuilder({});
    }

    // A reload of the note started elsewhere keeps the addendum being written.
    void reloadKeepsTheAddendum() {
        PCSoupNote *pane = openPane(row(today()));
        QPointer<AddendumRecorder> panel = openAddendum(pane);
        QVERIFY(panel);
        panel->recordCard()->click();
        QTest::keyClicks(panel->textField()->editor(), QStringLiteral("Half written"));
        pane->bloc()->add(PCSoapNotesBloc::PCSoapNotesFecth{});
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QVERIFY(panel);
        QCOMPARE(pane->addendum()->recorder(), panel.data());
        QVERIFY(panel->isVisibleTo(pane));
        QCOMPARE(panel->stage(), QStringLiteral("recording"));
        QCOMPARE(panel->textField()->text(), QStringLiteral("Half written"));
    }

    // The section cards and addendum tiles take the card colour of the theme applied now, not the
    // one they were built under.
    void themeSwitchRestylesTheCards() {
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        ThemeDatas::apply(*qApp, true);
        PCSoupNote *pane = openPane(row(today()));
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pane->addendumTiles().size(), qsizetype(2), 10000);
        const auto cardColour = [](QWidget *card) {
            // The bottom margin, below the card's content.
            return card->grab().toImage().pixelColor(card->width() / 2, card->height() - 3);
        };
        QList<QWidget *> cards{pane->card(QStringLiteral("Plan")), pane->addendumTiles().at(1)};
        // Waited for: on a busy machine the cards are still being laid out when the note has loaded.
        for (QWidget *card : cards)
            QTRY_COMPARE_WITH_TIMEOUT(cardColour(card), theme_roles::color(theme_roles::Color::Card), 10000);
        ThemeDatas::apply(*qApp, false);
        for (QWidget *card : cards)
            QTRY_COMPARE_WITH_TIMEOUT(cardColour(card), ThemeDatas().darkTheme.cardColor, 10000);
    }

    // ---- pictures for a visual check

    void screenshots_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light 1366") << true << QSize(1366, 768);
        QTest::newRow("dark 1366") << false << QSize(1366, 768);
        QTest::newRow("light 1920") << true << QSize(1920, 1080);
        QTest::newRow("dark 1920") << false << QSize(1920, 1080);
    }
    void screenshots() {
        QFETCH(bool, light);
        QFETCH(QSize, size);
        ThemeDatas::apply(*qApp, light);
        window = std::make_unique<QWidget>();
        window->resize(size);
        window->setAutoFillBackground(true);
        const double paneWidth = size.width() * 0.79;
        auto *pane =
            new PCSoupNote(fx->apiServices(), fx->local(), fx->dio(), row(today()), paneWidth, window.get());
        pane->setGeometry(size.width() - int(paneWidth), 0, int(paneWidth), size.height());
        window->show();
        fx->local().currentContext = pane;
        QTRY_COMPARE_WITH_TIMEOUT(pane->bodyKind(), QStringLiteral("loaded"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pane->audioState(), QStringLiteral("player"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pane->addendumTiles().size(), qsizetype(2), 10000);
        pane->card(QStringLiteral("Visit Summary"))->iconButton(QStringLiteral("edit"))->click();
        QTRY_VERIFY(pane->card(QStringLiteral("Visit Summary"))->editing());
        pane->addendumTiles().at(0)->findChild<QAbstractButton *>(QStringLiteral("addendumHead"))->click();
        // A tile's title reads in the theme's text colour, folded or not (the button palette's
        // text is white, for the gradient buttons).
        for (QWidget *tile : pane->addendumTiles()) {
            auto *head = tile->findChild<QAbstractButton *>(QStringLiteral("addendumHead"));
            head->ensurePolished();
            QCOMPARE(head->palette().color(QPalette::ButtonText),
                     theme_roles::color(theme_roles::Color::Text));
        }
        // The addendum panel open, with a text and a running recording.
        pane->addendum()->addendumButton()->button()->click();
        QTRY_VERIFY(pane->addendum()->recorder());
        QTest::keyClicks(pane->addendum()->recorder()->textField()->editor(),
                         QStringLiteral("Patient called back: better."));
        if (light)
            pane->addendum()->recorder()->recordCard()->click();
        // No title of a card is cut off.
        for (NewExpandableWidget *card : pane->cards()) {
            auto *title = card->findChild<QLabel *>();
            QVERIFY2(title->width() >= title->sizeHint().width(), qPrintable(card->title));
        }
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            // Let the cards take the height of their text before the picture.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QDir().mkpath(dir);
            const QString name =
                QStringLiteral("note_%1_%2.png").arg(light ? "light" : "dark").arg(size.width());
            QVERIFY(window->grab().save(QDir(dir).filePath(name)));
            // The end of the column, with the raised transcript card and its shadow.
            for (auto *scroll : pane->findChildren<QScrollArea *>())
                if (scroll->widget() && scroll->widget()->objectName() == QLatin1String("noteRightColumn"))
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            QVERIFY(window->grab().save(QDir(dir).filePath(QStringLiteral("end_") + name)));
        }
        ThemeDatas::apply(*qApp, true);
    }
};

QTEST_MAIN(TestNoteView)
#include "tst_note_view.moc"
