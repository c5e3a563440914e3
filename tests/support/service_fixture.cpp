/*
 * Builds the client's services over temporary folders and fake servers, and undoes the
 * process-wide hooks at the end. The constructor sets folders and origins before it makes a
 * service, fills the locator, then hands session, store and client to the uploads and the saves.
 * The accessors ask the locator at each call, so they find a store put in later. Log lines from Qt
 * and from the print sink meet in one captured list. The table helpers script a reply, run an
 * operation on the registered client and compare the request and the messages recorded.
 */
#include "support/service_fixture.h"

#include "support/message_recorder.h"
#include "support/registered_services.h"
#include "support/temporary_folders.h"

#include "base/common/dev_debug_extension.h"
#include "services/common/device_info_services.h"
#include "services/common/file_picker_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/secrets.h"
#include "services/common/service_locator.h"
#include "services/print/pdf_font_provider.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/visits/independent_threads.h"
#include "services/visits/visit_save_services.h"
#include "views/common/extensions.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"
#include "views/shell/service_bindings.h"
#include "views/shell/widget_ui_hooks.h"

#include <QDir>
#include <QLabel>
#include <QMutex>
#include <QRegularExpression>
#include <QtTest>
#include <qcoro/qcorotask.h>

namespace test_support {

namespace {

// The mutex guards lines and listener, since Qt may call a message handler from any thread. The
// previous handler is kept for echoing warnings and for the destructor to put back.
struct Capture {
    QMutex mutex;
    QStringList lines;
    QtMessageHandler previous = nullptr;
    std::function<void(const QString &)> listener;
};

Capture &capture() {
    static Capture instance;
    return instance;
}

void record(const QString &line) {
    Capture &c = capture();
    // The listener is copied under the lock and called after its release, so it may read or clear
    // the log without waiting on a mutex its own thread holds.
    std::function<void(const QString &)> listener;
    {
        QMutexLocker lock(&c.mutex);
        c.lines.append(line);
        listener = c.listener;
    }
    if (listener)
        listener(line);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    record(message);
    // The developer log is recorded, not echoed; warnings and worse still reach the test output.
    if (type != QtDebugMsg && type != QtInfoMsg && capture().previous)
        capture().previous(type, context, message);
}

} // namespace

ServiceFixture::ServiceFixture(const QString &apiOrigin) {
    // The standard folders of this test process, apart from every other one: ctest runs test
    // programs side by side, and Qt's own test folders are one per program name under the home
    // folder, shared by programs that name themselves alike and by two checkouts run at once.
    static QTemporaryDir processFolders;
    useTemporaryFolders(processFolders);
    // The client's temporary folder (downloads) lives under the system's one.
    qputenv("TMPDIR", QFile::encodeName(mDir.path()));

    mSite = std::make_unique<FakeServer>();
    mSitePort = mSite->port();
    qputenv("KLVR_API_ORIGIN", (apiOrigin.isEmpty() ? api.origin() : apiOrigin).toUtf8());
    qputenv("KLVR_SITE_ORIGIN", mSite->origin().toUtf8());

    capture().previous = qInstallMessageHandler(handler);
    DevDebugExtension::setPrintSink([](const QString &line) { record(line); });

    const QString store = mDir.filePath(QStringLiteral("store"));
    QDir().mkpath(store);
    secrets::setKeyFolder(mDir.filePath(QStringLiteral("keys")));
    HiveServices::init(store);

    auto &locator = get_it_bindings::getIt();
    locator.reset();
    auto *dio = new DioServices;
    locator.registerSingleton(dio);
    PdfFontProvider::instance().attach(dio);
    // Its sign-out wipes the store registered after it, as start-up's does.
    auto *local = new LocalDatas(&get_it_bindings::registeredStore);
    locator.registerSingleton(local);
    // As start-up installs it: a navigation leaves its screen to this session for the messages.
    Navigator::setContextRecorder([local](QWidget *screen) { local->currentContext = screen; });
    auto *hive = new HiveServices;
    locator.registerSingleton(hive);
    QCoro::waitFor(hive->openBoxes());
    auto *device = new DeviceInfoServices([] { return QByteArray(machineId); });
    locator.registerSingleton(device);
    // Registered as start-up does; a pick gives no file unless a test sets its dialog.
    locator.registerSingleton(
        new FilePickerServices([](const QString &, const QString &) { return QStringList(); }));
    // Handed the window's port and the way to the store as start-up hands them: a test may put a
    // store opened anew in place of this one, as a new start does.
    auto *api = new ApiServices(*local, *dio, *device, &registeredHive);
    api->setSignInPort(widget_ui_hooks::signInPort());
    locator.registerSingleton(api);
    handOut(*local, *hive, *api);
}

// Runs at construction and again from useStore: the upload session is built over one store, so
// another store needs a new session, registered and attached in place of the last.
void ServiceFixture::handOut(LocalDatas &local, HiveServices &store, ApiServices &api) {
    // The uploads' notices shown as the client shows them; the uploads and the saves act on these
    // services, as start-up has them.
    auto *uploads =
        new independent_threads::UploadSession(independent_threads::UploadServices{local, store, api},
                                               {.report = &get_it_bindings::reportUploadNotice});
    get_it_bindings::getIt().registerSingleton(uploads);
    independent_threads::attach(*uploads);
    VisitSaveServices::instance().attach(local, store, api);
}

// The store is registered before the hand-out, so registeredHive gives the API client the same
// store the uploads and the saves receive, and the client need not be rebuilt. Unlike the
// constructor, this does not call openBoxes.
void ServiceFixture::useStore(HiveServices *store) {
    get_it_bindings::getIt().registerSingleton(store);
    handOut(local(), *store, apiServices());
}

// The hooks are undone before the locator lets go of the services: the context recorder captured a
// plain pointer to the session, and the font provider was given one to the HTTP client.
ServiceFixture::~ServiceFixture() {
    delete mContext.data();
    DevDebugExtension::setPrintSink({});
    qInstallMessageHandler(capture().previous);
    Navigator::setContextRecorder({});
    PdfFontProvider::instance().attach(nullptr);
    get_it_bindings::getIt().reset();
}

// Leaves mSite null, so site() must not be called again before siteUp.
void ServiceFixture::siteDown() {
    mSite.reset();
}

// Does nothing while the site is up, so its scripts and records stay. Otherwise the new server
// takes the remembered port, because the origin put in the environment still names it.
void ServiceFixture::siteUp() {
    if (!mSite)
        mSite = std::make_unique<FakeServer>(mSitePort);
}

LocalDatas &ServiceFixture::local() {
    return get_it_bindings::getIt().get<LocalDatas>();
}
ApiServices &ServiceFixture::apiServices() {
    return get_it_bindings::getIt().get<ApiServices>();
}
DioServices &ServiceFixture::dio() {
    return get_it_bindings::getIt().get<DioServices>();
}
HiveServices &ServiceFixture::hive() {
    return get_it_bindings::getIt().get<HiveServices>();
}

void ServiceFixture::resetSession() {
    // Comes first because mSite is null after siteDown and is dereferenced just below.
    siteUp();
    api.reset();
    mSite->reset();
    LocalDatas &session = local();
    session.deleteAllDatas();
    // A sign-out keeps the queue for the provider's next sign-in; a fresh test starts without it.
    try {
        for (const UploadAudioModel &entry : hive().getPendingUploadAudios())
            QCoro::waitFor(hive().removePendingUploadAudioEntry(entry));
        for (const UploadAudioModel &taken : hive().getTakenUploads())
            QCoro::waitFor(hive().removeTakenUpload(taken));
    } catch (const std::exception &e) {
        // A failed removal does not stop the reset. The warning still goes to the previous
        // handler, while its recorded copy is dropped by clearLog at the end.
        qWarning("The queue could not be emptied: %s", e.what());
    }
    session.isOnline = false;
    session.patientTypes = QStringList{QStringLiteral("New Patient")};
    mMessages.reset();
    delete mContext.data();
    clearLog();
}

QWidget *ServiceFixture::freshContext() {
    mMessages.reset();
    delete mContext.data();
    // The screen has no parent, so the fixture has to delete it. The QPointer turns null if other
    // code deletes it first, and deleting null does nothing.
    mContext = new QWidget;
    mMessages = std::make_unique<MessageRecorder>(mContext);
    mContext->resize(1366, 768);
    local().currentContext = mContext.data();
    return mContext;
}

void ServiceFixture::dropContext() {
    mMessages.reset();
    delete mContext.data();
    local().currentContext = nullptr;
    // Runs deletions put off with deleteLater now, not at a later turn of the event loop, so
    // leftovers of the screen do not reach into the next checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Does less than resetSession: the store with its queue, the site server and the log are not
// cleared between rows.
void ServiceFixture::beginOperation() {
    api.reset();
    local().jwt = QString::fromLatin1(operation_tables::testToken);
    freshContext();
}

QString ServiceFixture::snackText() const {
    return mMessages && !mMessages->snacks.isEmpty() ? mMessages->snacks.first() : QString();
}

int ServiceFixture::snackCount() const {
    return mMessages ? int(mMessages->snacks.size()) : 0;
}

QStringList ServiceFixture::bannerTexts() const {
    return mMessages ? mMessages->banners : QStringList();
}

QStringList ServiceFixture::logLines() const {
    Capture &c = capture();
    QMutexLocker lock(&c.mutex);
    return c.lines;
}

// The process has one listener, so a new one replaces the last. A line being recorded on another
// thread may still go to the old one, through the copy already taken.
void ServiceFixture::setLogListener(std::function<void(const QString &line)> listener) {
    Capture &c = capture();
    QMutexLocker lock(&c.mutex);
    c.listener = std::move(listener);
}

void ServiceFixture::clearLog() {
    Capture &c = capture();
    QMutexLocker lock(&c.mutex);
    c.lines.clear();
}

QList<RecordedRequest> ServiceFixture::apiRequests() const {
    QList<RecordedRequest> out;
    for (const RecordedRequest &request : api.requests())
        if (request.path.startsWith("/KelvoraAiNotes/"))
            out.append(request);
    return out;
}

namespace operation_tables {

ApiServices &client() {
    return get_it_bindings::getIt().get<ApiServices>();
}
LocalDatas &session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}

namespace {
// Catches inside the task, so that the waitFor in describeNow sees a task that ends normally and a
// row can name the failure as its expected result.
QCoro::Task<QString> describeCatching(Describe describe, ApiServices *api) {
    try {
        co_return co_await describe(api);
    } catch (const std::exception &) {
        co_return QStringLiteral("raised");
    }
}
} // namespace

QString describeNow(Describe describe) {
    return QCoro::waitFor(describeCatching(describe, &client()));
}

ScriptedReply reply(int status, const QByteArray &contentType, const QByteArray &body) {
    ScriptedReply out;
    out.status = status;
    out.contentType = contentType;
    out.body = body;
    return out;
}

// A failed check returns from this function alone, and the caller runs on. The null test asks that
// the header be absent, not merely empty.
void verifyJsonBody(const RecordedRequest &request, const QString &body) {
    if (body.isEmpty()) {
        QVERIFY(request.body.isEmpty());
        QVERIFY(request.header("content-type").isNull());
    } else {
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QCOMPARE(normalizedBody(request.body), body);
    }
}

void addJudgementColumns(Messages messages) {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    if (messages != Messages::None)
        QTest::addColumn<QString>("snack");
    if (messages == Messages::SnackAndBanners)
        QTest::addColumn<QStringList>("banners");
}

namespace {
// Reads a cell of the current row without the local variable QFETCH declares. Qt Test checks the
// type id against the column's, so T must be the type the column was added with.
template <typename T> const T &cell(const char *column) {
    return *static_cast<const T *>(QTest::qData(column, qMetaTypeId<T>()));
}
} // namespace

void judge(ServiceFixture &fixture, const std::map<QString, Describe> &operations, Messages messages) {
    // A column the table did not declare is not read. Its expected value stays empty, so a message
    // that shows anyway fails the row.
    const QString snack = messages == Messages::None ? QString() : cell<QString>("snack");
    const QStringList banners =
        messages == Messages::SnackAndBanners ? cell<QStringList>("banners") : QStringList();
    fixture.api.enqueue(reply(cell<int>("status"), cell<QByteArray>("type"), cell<QByteArray>("body")));
    // A name missing from the map makes at() throw outside describeCatching, so a mistyped row is
    // not mistaken for an operation that raised.
    QCOMPARE(describeNow(operations.at(cell<QString>("operation"))), cell<QString>("result"));
    QCOMPARE(fixture.api.requests().size(), 1); // no status of the tables makes the client send again
    QCOMPARE(fixture.snackText(), snack);
    QCOMPARE(fixture.snackCount(), snack.isEmpty() ? 0 : 1);
    QCOMPARE(fixture.bannerTexts(), banners);
}

// Looks only at the top level of an object and tests the form, not the range. A usrSysTime of
// 09:30 becomes the placeholder; 9:30 is a digit short and stays as sent. The anchors at both ends
// leave alone a longer text that merely contains a time.
QString normalizedBody(const QByteArray &body) {
    Json parsed;
    try {
        parsed = Json::parse(body.toStdString());
    } catch (const std::exception &) {
        // The prefix keeps an unparsable body from equalling JSON that a row expects, and the raw
        // text then shows in the failure.
        return QStringLiteral("<not JSON> ") + QString::fromUtf8(body);
    }
    static const QRegularExpression hhmm(QStringLiteral("\\A\\d\\d:\\d\\d\\z"));
    static const QRegularExpression stamp(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\z"));
    if (parsed.is_object())
        for (auto &[key, value] : parsed.items()) {
            if (!value.is_string() || (key != "usrSysTime" && key != "dateTimeString"))
                continue;
            const QString text = QString::fromStdString(value.get<std::string>());
            if (hhmm.match(text).hasMatch())
                value = "<HH:mm>";
            else if (stamp.match(text).hasMatch())
                value = "<stamp>";
        }
    return QString::fromStdString(parsed.dump());
}

// Names are compared byte for byte, so Authorization and authorization differ. The first match
// wins, and a header sent empty is still told apart from none.
std::optional<QByteArray> exactHeader(const RecordedRequest &request, const QByteArray &name) {
    for (const auto &[n, v] : request.headers)
        if (n == name)
            return v;
    return std::nullopt;
}

void verifyRequestForm(const RecordedRequest &request, const QByteArray &method, const QByteArray &path,
                       const QByteArray &query, const QString &headerForm) {
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(request.query, query);
    // No space follows Bearer in the joined and visit-list forms; spaced expects one. The
    // visit-list form also wants the header name in lower case and its own user agent, which the
    // other forms must not carry. Any other form name reaches the last branch, which expects no
    // authorization header.
    const QByteArray joined = QByteArray("Bearer") + testToken;
    const QByteArray agent = request.header("user-agent");
    if (headerForm == QLatin1String("visit-list")) {
        QCOMPARE(exactHeader(request, "authorization"), std::optional<QByteArray>(joined));
        QCOMPARE(agent, QByteArray("Dazederaro_Zediz"));
    } else {
        QVERIFY2(agent != "Dazederaro_Zediz", agent.constData());
        if (headerForm == QLatin1String("joined"))
            QCOMPARE(exactHeader(request, "Authorization"), std::optional<QByteArray>(joined));
        else if (headerForm == QLatin1String("spaced"))
            QCOMPARE(exactHeader(request, "Authorization"),
                     std::optional<QByteArray>(QByteArray("Bearer ") + testToken));
        else
            QVERIFY(request.header("authorization").isNull());
    }
}

} // namespace operation_tables

} // namespace test_support
