// The desktop sign-up walk-through, from its start to its last page: the field rules of the forms
// as typed and pasted, the steps forward and back with the entries kept, the scribe pager against
// the fake server, what the payment form does with card details (never logged, gone with the
// page), and each step's look at the design size and at full HD (saved as pictures when
// KLVR_SCREENSHOT_DIR is set).

#include "base/common/delays.h"
#include "base/common/route_models.h"
#include "support/service_fixture.h"
#include "views/common/country_drop_down_widget.h"
#include "views/common/cursor_animator_widget.h"
#include "views/common/network_image.h"
#include "views/common/theme_datas.h"
#include "views/common/widgets.h"
#include "views/onboarding/character_filter.h"
#include "views/onboarding/gradient_chip.h"
#include "views/onboarding/pc_ehr_information_screen.h"
#include "views/onboarding/pc_plan_frame.h"
#include "views/onboarding/pc_scribe_choosing_screen.h"
#include "views/onboarding/pc_scribe_details_getting_screen.h"
#include "views/onboarding/pc_sign_up_complete_screen.h"
#include "views/onboarding/pc_signup_screen.h"
#include "views/onboarding/pc_subscription_form_filling_screen.h"
#include "views/onboarding/pc_subscription_screen.h"
#include "views/onboarding/pricing_card.h"
#include "views/onboarding/sign_up_pc_field.h"
#include "views/onboarding/walk_button.h"
#include "views/onboarding/walk_choice.h"
#include "views/shell/app_routes.h"
#include "views/shell/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using test_support::FakeServer;
using test_support::RecordedRequest;
using test_support::ScriptedReply;
using test_support::ServiceFixture;

namespace {

// A 2x2 PNG: enough for a picture to count as loaded.
QByteArray tinyPng() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file ending from which it could be taken.
    image.save(&buffer, "PNG");
    return bytes;
}

// One scribe as the list reply carries it, every value a text. The number makes the rows distinct:
// for 0 the id is "10", the user id "300" and the picture "scribe_0.png", an address the picture
// test expects.
Json scribeRow(int i, const QString &name) {
    return Json{{"id", std::to_string(10 + i)},
                {"user_id", std::to_string(300 + i)},
                {"name", name.toStdString()},
                {"email", "s" + std::to_string(i) + "@example.com"},
                {"year_of_exp", "4"},
                {"ehr_name", "Epic, Cerner"},
                {"speciality_name", "Family Medicine"},
                {"profile_picture", "scribe_" + std::to_string(i) + ".png"},
                {"gender", "Female"},
                {"no_of_prov_assigned", "2"},
                {"scribe_type", "Hybrid"},
                {"postedby", "1"},
                {"posteddate", "2024-02-01 10:00:00"},
                {"updatedby", "1"},
                {"updateddate", "2024-02-01 10:00:00"},
                {"status", "1"}};
}

// Every message the process writes while a guard lives.
class LogCapture {
public:
    // The list is emptied first, so messages from an earlier guard are not counted as this one's.
    // The filter rule also turns on debug messages, which could otherwise be off for some
    // categories and slip by unseen.
    LogCapture() {
        QMutexLocker lock(&mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&LogCapture::handler);
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    }
    // Putting the earlier handler back first ends the capture; only then are the filter rules
    // cleared.
    ~LogCapture() {
        qInstallMessageHandler(previous());
        QLoggingCategory::setFilterRules(QString());
    }
    // Returns a copy taken under the lock, so the caller can go through it while other threads
    // still log.
    QStringList captured() const {
        QMutexLocker lock(&mutex());
        return lines();
    }

private:
    // Qt calls this on whichever thread writes the message, hence the lock around the shared list.
    // Messages are only collected, not passed on to the earlier handler.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        {
            QMutexLocker lock(&mutex());
            // The category goes in front of the message, so a text hidden in a category name would
            // be found too. The category pointer may be null, which must not reach fromUtf8 as if
            // it were a text.
            lines().append(QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') +
                           message);
        }
        Q_UNUSED(type);
    }
    // A message handler is a plain function pointer with no object attached, so what it uses has
    // to be static. This also means that only one guard may live at a time.
    static QMutex &mutex() {
        static QMutex m;
        return m;
    }
    static QStringList &lines() {
        static QStringList l;
        return l;
    }
    // Holds the handler that was in place before, as returned by the install call, for the
    // destructor to put back.
    static QtMessageHandler &previous() {
        static QtMessageHandler p = nullptr;
        return p;
    }
};

} // namespace

// The servers and the fixture live for the whole run, the window for one test. A test sets the
// answer fields below, opens a route, and then works on the page that is on top of the navigator.
class TestWalkThrough : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeServer> images;
    // Its handler for the scribe list reads the answer fields of this class when a request comes
    // in. A test therefore has to set them before the page asks.
    std::unique_ptr<ServiceFixture> fx;
    // Owns the navigator and so the pages shown through it. Page pointers taken in a test are good
    // only as long as this window lives and the page has not been closed.
    std::unique_ptr<MainWindow> window;
    // What the scribe list answers: this many scribes, or a failure.
    int scribeCount = 2;
    // Takes precedence over the count: when set, the server answers with status 500 and no rows.
    bool scribeFails = false;
    // Name of the first row only; the others are called "Scribe 2", "Scribe 3" and so on.
    QString firstScribeName = QStringLiteral("Ann Lee");

    // To be used only after open() has made a window, since there is none between tests.
    Navigator *nav() { return window->navigator(); }

    // Starts a test on a fresh window with the given route as the one entry of the stack. Tests
    // that need something to go back to open the landing page first and push the step on top.
    QWidget *open(const QString &route, const QVariant &arg = {}, QSize size = QSize(1366, 768)) {
        window = std::make_unique<MainWindow>();
        window->resize(size);
        // Shown before the route is pushed, because the visibility checks and mouse clicks need a
        // page inside a visible window.
        window->show();
        nav()->pushRemoveUntil(route, arg);
        return nav()->topWidget();
    }

    // Gives null when another kind of page is on top. Tests use that inside the QTRY checks, which
    // ask again until the expected page has arrived.
    template <typename T> T *top() { return qobject_cast<T *>(nav()->topWidget()); }

    // Waits until the scribe page on top has its list, for ten seconds at most. Returns null if
    // another page is on top or the wait runs out. A refused list also counts as loaded, as
    // scribePager() shows.
    PcScribeChoosingScreen *loadedScribes() {
        auto *page = top<PcScribeChoosingScreen>();
        if (!page)
            return nullptr;
        // The spy is made before the state is looked at, so that a page still loading cannot
        // announce the end unheard. A page already done is returned without waiting.
        QSignalSpy spy(page, &PcScribeChoosingScreen::loaded);
        if (page->isLoading() && !spy.wait(10000))
            return nullptr;
        return page;
    }

    // Without the variable this does nothing, so ordinary runs write no files.
    void shoot(const QString &name) {
        const QString dir = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // A failed check returns from this helper only; the test is marked as failed, but its
        // remaining lines still run.
        QVERIFY(window->grab().save(QDir(dir).filePath(name)));
    }

private Q_SLOTS:
    // Runs once before the first test. The picture server comes first because its address goes
    // into the environment, and that has to be set before the first page is made.
    void initTestCase() {
        images = std::make_unique<FakeServer>();
        const QByteArray png = tinyPng();
        // The picture bytes are captured by value: the handler is called long after this function
        // has returned.
        images->setHandler([png](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            if (request.path.startsWith("/devaudofiles/profile/"))
                return ScriptedReply{200, "image/png", png};
            return std::nullopt;
        });
        qputenv("KLVR_SCRIBE_IMAGE_ORIGIN", images->origin().toUtf8());
        // Flag pictures are asked of a port nobody listens on: nothing leaves the machine.
        qputenv("KLVR_FLAG_ORIGIN", "http://127.0.0.1:9");
        fx = std::make_unique<ServiceFixture>();
        fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
            // Only the scribe list gets a scripted answer here; for other requests the handler
            // gives none.
            if (!request.query.contains("actionVal=getScribeDetails"))
                return std::nullopt;
            if (scribeFails)
                return ScriptedReply::withStatus(500);
            // Starts as an explicit empty list, so that a count of zero sends [] and not null.
            Json rows = Json::array();
            for (int i = 0; i < scribeCount; ++i)
                rows.push_back(
                    scribeRow(i, i == 0 ? firstScribeName : QStringLiteral("Scribe %1").arg(i + 1)));
            return ScriptedReply::json(QByteArray::fromStdString(
                Json{{"status", "success"}, {"message", "ok"}, {"data", rows}}.dump()));
        });
        // The builder is set on the class, not on one navigator, so it serves every window the
        // tests make. It has to be there before the first route is pushed.
        Navigator::setRouteBuilder(&AppRoutes::generateRoute);
        ThemeDatas::apply(*qApp, true);
    }
    // Taken down in the reverse order of making: the window with its pages goes first, while the
    // fixture and the picture server they talk to still exist.
    void cleanupTestCase() {
        window.reset();
        Navigator::setRouteBuilder({});
        fx.reset();
        images.reset();
    }
    // Runs before each test and each table row. It undoes what the last one set, and clears the
    // recorded requests so that a test can count its own.
    void init() {
        scribeCount = 2;
        scribeFails = false;
        firstScribeName = QStringLiteral("Ann Lee");
        fx->api.clearRequests();
    }
    // Runs after a failed test as well, so pages left open halfway do not reach into the next one.
    void cleanup() { window.reset(); }

    // ---- field rules

    void paymentFields_data() {
        // Two stages are tested apart: "kept" is what the field lets in while typing or pasting,
        // "message" is what validate() then says about it. A character may be turned away at once,
        // or be let in and make the entry invalid.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("message"); // empty: valid

        const QString card16 = QStringLiteral("4111111111111111");
        const QString cardMessage = QStringLiteral("please enter 16 digit number");
        QTest::newRow("card: 16 digits") << "Card Number" << card16 << false << card16 << "";
        QTest::newRow("card: 15 digits")
            << "Card Number" << card16.left(15) << false << card16.left(15) << cardMessage;
        QTest::newRow("card: empty") << "Card Number"
                                     << "" << false << "" << cardMessage;
        // The 17th digit does not get in, so the entry stays at 16 and is valid. No message tells
        // that a digit was dropped.
        QTest::newRow("card: 17th digit dropped") << "Card Number" << card16 + "9" << false << card16 << "";
        QTest::newRow("card: letters not typed") << "Card Number"
                                                 << "4111ab" << false << "4111" << cardMessage;
        // A paste is filtered, not refused as a whole: blanks and hyphens go and the 16 digits
        // stay.
        QTest::newRow("card: pasted in groups") << "Card Number"
                                                << "4111 1111-1111 1111" << true << card16 << "";
        // Filtering comes before cutting. The text has 18 digits, of which the first 16 are kept;
        // cutting to 16 characters first would have left only 13 digits.
        QTest::newRow("card: pasted too long") << "Card Number"
                                               << "4111 1111 1111 1111 22" << true << card16 << "";

        QTest::newRow("cvv: three") << "CVV"
                                    << "123" << false << "123"
                                    << "";
        QTest::newRow("cvv: four") << "CVV"
                                   << "1234" << false << "1234"
                                   << "";
        QTest::newRow("cvv: two") << "CVV"
                                  << "12" << false << "12"
                                  << "Invalid format";
        // This field turns nothing away while typing: a fifth digit, like the letter in the next
        // row, stays visible and is only reported by validate().
        QTest::newRow("cvv: five") << "CVV"
                                   << "12345" << false << "12345"
                                   << "Invalid format";
        QTest::newRow("cvv: a letter") << "CVV"
                                       << "12a" << false << "12a"
                                       << "Invalid format";
        QTest::newRow("cvv: empty") << "CVV"
                                    << "" << false << ""
                                    << "Required field";

        QTest::newRow("holder: two words") << "Cardholder name"
                                           << "Jane Doe" << false << "Jane Doe"
                                           << "";
        // Exactly one blank is allowed between the words, and none after the last, as the next row
        // shows.
        QTest::newRow("holder: two blanks") << "Cardholder name"
                                            << "Jane  Doe" << false << "Jane  Doe"
                                            << "Invalid format";
        QTest::newRow("holder: trailing blank") << "Cardholder name"
                                                << "Jane " << false << "Jane "
                                                << "Invalid format";
        QTest::newRow("holder: apostrophe") << "Cardholder name"
                                            << "O'Neil" << false << "O'Neil"
                                            << "Invalid format";
        QTest::newRow("holder: empty") << "Cardholder name"
                                       << "" << false << ""
                                       << "Enter Card Holder name";
        QTest::newRow("first: hyphen") << "First name"
                                       << "Mary-Ann" << false << "Mary-Ann"
                                       << "Invalid format";
        QTest::newRow("first: empty") << "First name"
                                      << "" << false << ""
                                      << "Enter First name";
        QTest::newRow("last: valid") << "Last name"
                                     << "Smith" << false << "Smith"
                                     << "";
        QTest::newRow("last: empty") << "Last name"
                                     << "" << false << ""
                                     << "Enter Last name";

        // The part after the last dot may have four letters; the row below shows that six are too
        // many, so an address ending in "museum" is refused.
        QTest::newRow("email: four-letter end") << "Email"
                                                << "ann.lee-x@mail.info" << false << "ann.lee-x@mail.info"
                                                << "";
        QTest::newRow("email: six-letter end") << "Email"
                                               << "ann@mail.museum" << false << "ann@mail.museum"
                                               << "Enter valid email";
        QTest::newRow("email: no at") << "Email"
                                      << "ann.mail.com" << false << "ann.mail.com"
                                      << "Enter valid email";
        QTest::newRow("email: empty") << "Email"
                                      << "" << false << ""
                                      << "Enter email";

        QTest::newRow("address: street with a dot") << "Address"
                                                    << "12 Main St." << false << "12 Main St."
                                                    << "";
        QTest::newRow("address: with a quote") << "Address"
                                               << "Unit \"B\", 4 Elm" << false << "Unit \"B\", 4 Elm"
                                               << "";
        // All of its characters are allowed elsewhere in this table, so it is the length of four
        // that makes it invalid.
        QTest::newRow("address: four characters") << "Address"
                                                  << "12 M" << false << "12 M"
                                                  << "Invalid address format";
        QTest::newRow("address: parenthesis") << "Address"
                                              << "12 (Main)" << false << "12 (Main)"
                                              << "Invalid address format";
        // The upper bound on both sides: 100 characters pass, 101 do not. The field itself takes
        // both in full, so the length is judged only by validate().
        QTest::newRow("address: 100")
            << "Address" << QString(100, QLatin1Char('a')) << true << QString(100, QLatin1Char('a')) << "";
        QTest::newRow("address: 101") << "Address" << QString(101, QLatin1Char('a')) << true
                                      << QString(101, QLatin1Char('a')) << "Invalid address format";
        QTest::newRow("address: empty") << "Address"
                                        << "" << false << ""
                                        << "Enter address";

        // Ten characters, exactly what the field holds. A hyphen is allowed in a single word, but
        // not in the second of two, as "Ann Ar-bo" shows.
        QTest::newRow("city: hyphenated") << "City"
                                          << "Winston-Sa" << false << "Winston-Sa"
                                          << "";
        QTest::newRow("city: two words") << "City"
                                         << "Ann Arbor" << false << "Ann Arbor"
                                         << "";
        QTest::newRow("city: hyphen in second") << "City"
                                                << "Ann Ar-bo" << false << "Ann Ar-bo"
                                                << "City name is not valid";
        // "Albuquerque" has eleven letters, so the last one is dropped and the shortened name
        // counts as valid. Typing and pasting end the same way.
        QTest::newRow("city: eleventh dropped") << "City"
                                                << "Albuquerque" << false << "Albuquerqu"
                                                << "";
        QTest::newRow("city: pasted long") << "City"
                                           << "Albuquerque" << true << "Albuquerqu"
                                           << "";
        QTest::newRow("city: empty") << "City"
                                     << "" << false << ""
                                     << "Enter City Name";

        // Blanks get in beside digits and count towards the length of six.
        QTest::newRow("zip: digits and a blank") << "ZIP"
                                                 << "12 345" << false << "12 345"
                                                 << "";
        QTest::newRow("zip: six blanks") << "ZIP"
                                         << "      " << false << "      "
                                         << "";
        QTest::newRow("zip: letters not typed") << "ZIP"
                                                << "1a2b3" << false << "123"
                                                << "";
        QTest::newRow("zip: seventh dropped") << "ZIP"
                                              << "1234567" << false << "123456"
                                              << "";
        // Letters and the hyphen are dropped, which leaves a blank, 12345, another blank and 6,
        // eight characters in all. The first six are kept: the leading blank and 12345.
        QTest::newRow("zip: pasted") << "ZIP"
                                     << "AB 12-345 6" << true << " 12345"
                                     << "";
        QTest::newRow("zip: empty") << "ZIP"
                                    << "" << false << ""
                                    << "ZIP code is required";
    }
    // The page is made alone, without a window or a navigator, as neither is needed for the field
    // rules. A field is looked up by its label, and an unknown label must stop the test before it
    // is used.
    void paymentFields() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, kept);
        QFETCH(QString, message);
        PcSubscriptionFormFillingScreen page;
        DecoratedTextField *f = page.field(field);
        QVERIFY(f);
        QLineEdit *edit = f->lineEdit();
        // Typing hands the field one character at a time, a paste hands it everything at once. The
        // filter treats the two differently, so the table says which way is meant.
        if (paste) {
            QGuiApplication::clipboard()->setText(input);
            edit->paste();
        } else {
            QTest::keyClicks(edit, input);
        }
        QCOMPARE(f->text(), kept);
        // validate() has to be called before the message is read. A valid field has no error,
        // which is compared as an empty text.
        f->validate();
        QCOMPARE(f->errorText().value_or(QString()), message);
    }

    // The same two stages as for the payment form, with this page's own limits and wording. The
    // texts are compared exactly: the name field says "Invalid Format", the email field "Invalid
    // format".
    void ehrFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("message");

        const QString link = QStringLiteral("EHR access link");
        const QString invalidLink = QStringLiteral("Please provide valid URL format");
        QTest::newRow("link: https") << link << "https://ehr.clinic.test/login" << false
                                     << "https://ehr.clinic.test/login"
                                     << "";
        // The scheme need not be a web one, but there must be one: the bare host in the next row
        // is refused.
        QTest::newRow("link: other scheme")
            << link << "ftp://files.clinic.test" << false << "ftp://files.clinic.test"
            << "";
        QTest::newRow("link: bare host")
            << link << "ehr.clinic.test" << false << "ehr.clinic.test" << invalidLink;
        // A link that would otherwise pass is refused for its "#" part alone.
        QTest::newRow("link: fragment") << link << "https://ehr.clinic.test/#top" << false
                                        << "https://ehr.clinic.test/#top" << invalidLink;
        // The port must be digits; the rest of the link has the accepted form.
        QTest::newRow("link: port not a number") << link << "https://ehr.clinic.test:abc/" << false
                                                 << "https://ehr.clinic.test:abc/" << invalidLink;
        QTest::newRow("link: empty") << link << "" << false << ""
                                     << "Please provide the EHR access link";

        const QString name = QStringLiteral("IT person's Full Name");
        QTest::newRow("name: two words") << name << "Sam Ortiz" << false << "Sam Ortiz"
                                         << "";
        // Names follow strict rules here: one blank between words and none at the end, and neither
        // hyphen nor apostrophe.
        QTest::newRow("name: trailing blank") << name << "Sam " << false << "Sam "
                                              << "Invalid Format";
        QTest::newRow("name: two blanks") << name << "Sam  Ortiz" << false << "Sam  Ortiz"
                                          << "Invalid Format";
        QTest::newRow("name: hyphen") << name << "Sam-Ortiz" << false << "Sam-Ortiz"
                                      << "Invalid Format";
        QTest::newRow("name: apostrophe") << name << "D'Arcy" << false << "D'Arcy"
                                          << "Invalid Format";
        QTest::newRow("name: empty") << name << "" << false << ""
                                     << "IT contact name is required";

        const QString phone = QStringLiteral("Phone Number");
        QTest::newRow("phone: eleven") << phone << "15551234567" << false << "15551234567"
                                       << "";
        // Eleven digits fit, so a twelfth is dropped and the number stays valid.
        QTest::newRow("phone: twelfth dropped") << phone << "155512345678" << false << "15551234567"
                                                << "";
        // Three digits are enough to pass: only an empty number gets a message in this table.
        QTest::newRow("phone: letters not typed") << phone << "55a5b" << false << "555"
                                                  << "";
        // Brackets, blank and hyphen are removed, which leaves ten digits, one fewer than the
        // limit.
        QTest::newRow("phone: pasted as written") << phone << "(555) 123-4567" << true << "5551234567"
                                                  << "";
        QTest::newRow("phone: empty") << phone << "" << false << ""
                                      << "Phone number is required";

        const QString email = QStringLiteral("Email Address");
        QTest::newRow("email: valid") << email << "it@clinic.org" << false << "it@clinic.org"
                                      << "";
        QTest::newRow("email: malformed") << email << "it@clinic" << false << "it@clinic"
                                          << "Invalid format";
        QTest::newRow("email: empty") << email << "" << false << ""
                                      << "Email address is required";

        const QString ext = QStringLiteral("Extension");
        QTest::newRow("ext: four") << ext << "1234" << false << "1234"
                                   << "";
        QTest::newRow("ext: fifth dropped") << ext << "12345" << false << "1234"
                                            << "";
        // The letter and the blank go first and all four digits then fit. Cutting to four
        // characters before filtering would have left "12".
        QTest::newRow("ext: pasted") << ext << "x12 34" << true << "1234"
                                     << "";
        QTest::newRow("ext: empty") << ext << "" << false << ""
                                    << "Extension is required";
    }
    void ehrFields() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, kept);
        QFETCH(QString, message);
        // The page is made anew for every table row, so no entry or message is left over from the
        // row before.
        PcEhrInformationScreen page;
        DecoratedTextField *f = page.field(field);
        QVERIFY(f);
        if (paste) {
            QGuiApplication::clipboard()->setText(input);
            f->lineEdit()->paste();
        } else {
            QTest::keyClicks(f->lineEdit(), input);
        }
        QCOMPARE(f->text(), kept);
        f->validate();
        QCOMPARE(f->errorText().value_or(QString()), message);
    }

    // A paste in the middle keeps what fits and drops the rest of what came in.
    void pasteIntoAFullFieldKeepsWhatWasThere() {
        // The pattern describes a single character, and the number is the most the field may hold.
        // The filter must outlive its use by the field, which does not own it; declared first, it
        // is destroyed last.
        CharacterFilter filter(QRegularExpression(QStringLiteral("[0-9]")), 6);
        QLineEdit edit;
        edit.setValidator(&filter);
        QTest::keyClicks(&edit, QStringLiteral("1256"));
        // Between the 2 and the 5, so that what stood behind the cursor has to move and must not
        // be overwritten.
        edit.setCursorPosition(2);
        // Four digits are left after filtering, but with 1256 in place there is room for two. So 3
        // and 4 go in, while 5 and 6 are dropped.
        QGuiApplication::clipboard()->setText(QStringLiteral("3-4-5-6"));
        edit.paste();
        QCOMPARE(edit.text(), QStringLiteral("123456"));
        // The cursor stands behind the two inserted digits, not at the end of the text.
        QCOMPARE(edit.cursorPosition(), 4);
    }

    // Covers the drop-down choices of both forms. The "choice" column is empty for the EHR row
    // because that page has a single box with its own accessor.
    void choicesMustBeMade_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message");
        QTest::newRow("month") << "payment"
                               << "Month"
                               << "12"
                               << "Required field shouldn\"t be empty";
        // Worked out from today's date, since the list of years moves on with the calendar. This
        // is the last year offered.
        QTest::newRow("year") << "payment"
                              << "Year" << QString::number(QDate::currentDate().year() + 14) << "Select year";
        QTest::newRow("state") << "payment"
                               << "State"
                               << "E"
                               << "Select State";
        QTest::newRow("ehr") << "ehr"
                             << ""
                             << "Athenahealth"
                             << "Please select your EHR system";
    }
    void choicesMustBeMade() {
        QFETCH(QString, form);
        QFETCH(QString, choice);
        QFETCH(QString, entry);
        QFETCH(QString, message);
        // Holds whichever form the row asks for, so that it is deleted even when a check leaves
        // the test early. The box below is only a pointer into that page.
        std::unique_ptr<QWidget> page;
        WalkChoice *box = nullptr;
        if (form == QLatin1String("payment")) {
            auto *payment = new PcSubscriptionFormFillingScreen;
            page.reset(payment);
            box = payment->choice(choice);
            // Validating the untouched form has to fail, and it is this call that puts the message
            // on the box.
            QVERIFY(!payment->validateAll());
        } else {
            auto *ehr = new PcEhrInformationScreen;
            page.reset(ehr);
            box = ehr->ehrChoice();
            QVERIFY(!ehr->validateAll());
        }
        QVERIFY(box);
        QCOMPARE(box->errorText().value_or(QString()), message);
        // Picking an entry clears the message at once; no second validation is needed.
        box->pick(entry);
        QCOMPARE(box->value(), std::optional<QString>(entry));
        QVERIFY(!box->errorText());
    }

    void paymentChoiceLists() {
        PcSubscriptionFormFillingScreen page;
        QCOMPARE(page.months.size(), 12);
        QCOMPARE(page.months.first(), QStringLiteral("1"));
        QCOMPARE(page.months.last(), QStringLiteral("12"));
        // This year and the fourteen after it, so fifteen entries.
        QCOMPARE(page.years.size(), 15);
        QCOMPARE(page.years.first(), QString::number(QDate::currentDate().year()));
        QCOMPARE(page.years.last(), QString::number(QDate::currentDate().year() + 14));
        QCOMPARE(page.states, (QStringList{"A", "B", "C", "D", "E"}));
        // The page must report a value picked in the box as its own, since later steps look at the
        // page and not at the box.
        page.choice(QStringLiteral("Month"))->pick(QStringLiteral("7"));
        QCOMPARE(page.selectedMonth(), std::optional<QString>(QStringLiteral("7")));
    }

    // ---- the steps

    void startCardCollectsNothing() {
        // The landing page lies beneath so that the sign-in link at the end has a page to return
        // to.
        open(QStringLiteral("/landing_screen"));
        nav()->push(QStringLiteral("/pc_signup_screen"));
        auto *page = top<PcSignupScreen>();
        QVERIFY(page);
        QCOMPARE(page->chips().size(), 20);
        QCOMPARE(page->chips().first()->label, QStringLiteral("Better patient connection"));
        QCOMPARE(page->chips().last()->label, QStringLiteral("Reduced burnout, better care"));
        // The box is drawn but does not take the click: it stays unchecked.
        QTest::mouseClick(page->termsBox(), Qt::LeftButton);
        QVERIFY(!page->termsBox()->isChecked());
        // The last field is the password, so its characters must be hidden as they are typed.
        QCOMPARE(page->fields().last()->controller()->echoMode(), QLineEdit::Password);
        // The dial code is the shared country drop-down with the card's two codes, "+1" first.
        auto *dialCode = page->findChild<CountryDropDownWidget *>(QStringLiteral("dialCode"));
        QVERIFY(dialCode);
        QStringList codes;
        for (const country_list::Country &country : dialCode->countries())
            codes << country.dial_code;
        QCOMPARE(codes, (QStringList{"+1", "+91"}));
        QCOMPARE(dialCode->comboBox()->currentText(), QStringLiteral("+1"));
        dialCode->choose(1);
        QCOMPARE(dialCode->comboBox()->currentText(), QStringLiteral("+91"));
        // Goes through all drop-downs on the page and fails if one other than the shared one
        // offers "+91". findText() gives -1 when an entry is missing.
        for (const QComboBox *box : page->findChildren<QComboBox *>())
            QVERIFY2(box == dialCode->comboBox() || box->findText(QStringLiteral("+91")) < 0,
                     "a second dial-code list");
        // Drawn whole inside the card at both window sizes.
        auto *card = page->findChild<QWidget *>(QStringLiteral("signUpCard"));
        QVERIFY(card);
        // Starts large and then shrinks to the design size, so a size kept from the larger window
        // would show up.
        for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
            window->resize(size);
            // A tenth of the window in whole pixels: 192 at full HD and 136 at 1366. The layout
            // follows the resize only as events are handled, so the check is repeated until it
            // holds.
            QTRY_COMPARE(dialCode->comboBox()->width(), size.width() / 10);
            QTRY_VERIFY(card->rect().contains(
                QRect(dialCode->comboBox()->mapTo(card, QPoint(0, 0)), dialCode->comboBox()->size())));
            // The visible region leaves out what parents cut off or siblings cover, so it equals
            // the full rectangle only if the box can be seen whole.
            QTRY_COMPARE(dialCode->comboBox()->visibleRegion().boundingRect(), dialCode->comboBox()->rect());
            for (SignUpPcField *field : page->fields())
                QCOMPARE(field->controller()->visibleRegion().boundingRect(), field->controller()->rect());
        }
        // Empty fields are no obstacle.
        QTest::mouseClick(page->createAccount()->button(), Qt::LeftButton);
        QTRY_VERIFY(top<PcSubscriptionScreen>());
        nav()->pop();
        // Compared by pointer: the same page comes back, not a newly made one.
        QTRY_COMPARE(top<PcSignupScreen>(), page);
        // The link's signal is sent directly, as its place within the label's text is not known to
        // the test. It closes the whole walk-through, not just one step.
        Q_EMIT page->signInLink()->linkActivated(QStringLiteral("signin"));
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
    }

    // The columns are the card's position on the page, its texts, and how many of its five
    // features are marked as not included.
    void planCards_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("notGiven");
        QTest::newRow("Orvane") << 0 << "Orvane"
                                << "$199" << 2;
        QTest::newRow("Lite") << 1 << "Pellix - Lite"
                              << "$299" << 0;
        QTest::newRow("Basic") << 2 << "Pellix - Basic"
                               << "$599" << 0;
        QTest::newRow("Pro") << 3 << "Pellix - Pro"
                             << "$899" << 0;
    }
    void planCards() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(int, notGiven);
        open(QStringLiteral("/pc_subscription_screen"));
        auto *page = top<PcSubscriptionScreen>();
        QVERIFY(page);
        QCOMPARE(page->cards().size(), 4);
        // Cards are taken by position, so the order of the plans on the page is tested along with
        // their texts.
        PricingCard *card = page->cards().at(index);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("planName"))->text(), name);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("planPrice"))->text(), price);
        // Features are counted by object name. For the first plan two are not given, which leaves
        // three that are.
        QCOMPARE(card->findChildren<QWidget *>(QStringLiteral("featureNotGiven")).size(), notGiven);
        QCOMPARE(card->findChildren<QWidget *>(QStringLiteral("featureGiven")).size(), 5 - notGiven);
        // Every plan leads to the same next step; the plan is not passed on.
        QTest::mouseClick(card->button(), Qt::LeftButton);
        QTRY_VERIFY(top<PcScribeChoosingScreen>());
        QCOMPARE(nav()->routeNames().last(), QStringLiteral("pc_scribe_choosing_screen"));
    }

    // Walks all steps to the last page and back. The page pointers taken on the way forward are
    // compared on the way back: an equal pointer proves that the page was hidden and kept, not
    // built again.
    void forwardAndBackKeepTheEntries() {
        open(QStringLiteral("/landing_screen"));
        nav()->push(QStringLiteral("/pc_signup_screen"));
        QTest::mouseClick(top<PcSignupScreen>()->createAccount()->button(), Qt::LeftButton);
        QTRY_VERIFY(top<PcSubscriptionScreen>());
        QTest::mouseClick(top<PcSubscriptionScreen>()->cards().at(2)->button(), Qt::LeftButton);
        // Waits for the list, as a card cannot be chosen before it has arrived. Null here means
        // that the plan button did not lead to the scribe page.
        PcScribeChoosingScreen *scribes = loadedScribes();
        QVERIFY(scribes);
        // Indexes count from zero, so this is the second scribe. The proceed button works only
        // once a choice is made.
        scribes->tapScribe(1);
        QTest::mouseClick(scribes->proceedButton(), Qt::LeftButton);
        auto *payment = top<PcSubscriptionFormFillingScreen>();
        QVERIFY(payment);
        QTest::keyClicks(payment->field(QStringLiteral("Card Number"))->lineEdit(),
                         QStringLiteral("4000123412341234"));
        QTest::keyClicks(payment->field(QStringLiteral("City"))->lineEdit(), QStringLiteral("Boston"));
        payment->choice(QStringLiteral("Month"))->pick(QStringLiteral("3"));
        // Most fields are still empty, and the next step opens all the same: pressing this button
        // does not depend on a complete form.
        QTest::mouseClick(payment->completeButton(), Qt::LeftButton);
        auto *practice = top<PcScribeDetailsGettingScreen>();
        QVERIFY(practice);
        QTest::keyClicks(practice->practiceName(), QStringLiteral("Elm Street Clinic"));
        practice->countryChoice()->pick(QStringLiteral("Japan"));
        practice->tapDay(QStringLiteral("Friday"));
        practice->tapPatients(QStringLiteral("20-40"));
        QTest::mouseClick(practice->continueButton(), Qt::LeftButton);
        auto *ehr = top<PcEhrInformationScreen>();
        QVERIFY(ehr);
        ehr->ehrChoice()->pick(QStringLiteral("Cerner"));
        QTest::keyClicks(ehr->field(QStringLiteral("Extension"))->lineEdit(), QStringLiteral("42"));
        QTest::mouseClick(ehr->completeButton(), Qt::LeftButton);
        QTRY_VERIFY(top<PcSignUpCompleteScreen>());
        // The full stack, bottom first. The first pages carry a leading slash in their names and
        // the later ones do not, so routes have to be asked for in exactly this form.
        QCOMPARE(nav()->routeNames(),
                 (QStringList{"/landing_screen", "/pc_signup_screen", "/pc_subscription_screen",
                              "pc_scribe_choosing_screen", "pc_subscription_forms_screen",
                              "pc_scribe_details_getting_screen", "pc_ehr_information_screen",
                              "pc_sign_up_complete_screen"}));
        // Only the scribe list went to the server.
        QCOMPARE(fx->apiRequests().size(), 1);

        // Back from the last page (its arrow), then each step's own way back.
        QTest::mouseClick(top<PcSignUpCompleteScreen>()->backArrow(), Qt::LeftButton);
        QTRY_COMPARE(top<PcEhrInformationScreen>(), ehr);
        QCOMPARE(ehr->selectedEhr(), std::optional<QString>(QStringLiteral("Cerner")));
        QCOMPARE(ehr->field(QStringLiteral("Extension"))->text(), QStringLiteral("42"));
        QTest::mouseClick(ehr->findChild<QPushButton *>(QStringLiteral("goBack")), Qt::LeftButton);
        QTRY_COMPARE(top<PcScribeDetailsGettingScreen>(), practice);
        QCOMPARE(practice->practiceName()->text(), QStringLiteral("Elm Street Clinic"));
        QCOMPARE(practice->selectedCountry(), std::optional<QString>(QStringLiteral("Japan")));
        // Just the Friday tapped before, neither lost nor added a second time.
        QCOMPARE(practice->schedule().size(), 1);
        QCOMPARE(practice->patientsPerDay(), std::optional<QString>(QStringLiteral("20-40")));
        QTest::mouseClick(practice->findChild<QPushButton *>(QStringLiteral("goBack")), Qt::LeftButton);
        QTRY_COMPARE(top<PcSubscriptionFormFillingScreen>(), payment);
        QCOMPARE(payment->field(QStringLiteral("Card Number"))->text(), QStringLiteral("4000123412341234"));
        QCOMPARE(payment->field(QStringLiteral("City"))->text(), QStringLiteral("Boston"));
        QCOMPARE(payment->selectedMonth(), std::optional<QString>(QStringLiteral("3")));
        QTest::mouseClick(payment->findChild<QPushButton *>(QStringLiteral("goBack")), Qt::LeftButton);
        QTRY_COMPARE(top<PcScribeChoosingScreen>(), scribes);
        // The choice made before the payment step is still there, so the scribe page did not load
        // its list again from the start.
        QCOMPARE(scribes->selectedScribe(), std::optional<int>(1));
        QTest::mouseClick(scribes->goBackButton(), Qt::LeftButton);
        QTRY_VERIFY(top<PcSubscriptionScreen>());
        // The plan page has no button to go back: its arrow and Esc do.
        QTest::keyClick(top<PcSubscriptionScreen>(), Qt::Key_Escape);
        QTRY_VERIFY(top<PcSignupScreen>());
        QTest::keyClick(top<PcSignupScreen>(), Qt::Key_Escape);
        // Closing the first step leaves the landing page, which was there before the walk-through
        // began.
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
    }

    // ---- the scribe choice

    void scribePager_data() {
        // Two cards fit on a page, so the number of pages is half the count, rounded up: 5 scribes
        // make 3 pages, and the last one shows only badge 5. A badge is the position counted from
        // 1.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("lastPageBadges");
        QTest::newRow("none") << 0 << false << 0 << QList<int>{};
        QTest::newRow("one") << 1 << false << 1 << QList<int>{1};
        QTest::newRow("two") << 2 << false << 1 << QList<int>{1, 2};
        QTest::newRow("five") << 5 << false << 3 << QList<int>{5};
        // The server would have three scribes but refuses, so the page has to end up as it does
        // with an empty list.
        QTest::newRow("refused") << 3 << true << 0 << QList<int>{};
    }
    void scribePager() {
        QFETCH(int, count);
        QFETCH(bool, fails);
        QFETCH(int, pages);
        QFETCH(QList<int>, lastPageBadges);
        scribeCount = count;
        scribeFails = fails;
        // The route is given a default SubscriptionDetails; what the plan holds does not matter to
        // the pager.
        open(QStringLiteral("pc_scribe_choosing_screen"), QVariant::fromValue(SubscriptionDetails{}));
        auto *page = top<PcScribeChoosingScreen>();
        QVERIFY(page);
        // Checked straight after opening, before the test waits for anything: the loader has to be
        // there from the start.
        QVERIFY(page->isLoading());
        QVERIFY(page->findChild<LoaderWidget *>(QStringLiteral("scribeLoader"))->isVisible());
        page = loadedScribes();
        QVERIFY(page);
        // A refusal leaves an empty list and still ends the loading state, which loadedScribes()
        // has just waited for.
        QCOMPARE(page->scribes().size(), fails ? 0 : count);
        QCOMPARE(page->pageCount(), pages);
        QVERIFY(!page->proceedButton()->isEnabled());
        QVERIFY(!page->previousArrow()->isEnabled());
        // One page: nowhere to go; none: the next arrow stays on but leads nowhere.
        QCOMPARE(page->nextArrow()->isEnabled(), pages != 1);
        // Pages count from zero, so one click fewer than there are pages reaches the last.
        for (int i = 1; i < pages; ++i) {
            QTest::mouseClick(page->nextArrow(), Qt::LeftButton);
            QCOMPARE(page->currentPage(), i);
        }
        // One click more than needed must change nothing. With no pages the last index would be
        // -1, so the expected value is held at 0.
        QTest::mouseClick(page->nextArrow(), Qt::LeftButton);
        QCOMPARE(page->currentPage(), std::max(0, pages - 1));
        QList<int> badges;
        for (QWidget *card : page->visibleCards())
            badges << card->findChild<QLabel *>(QStringLiteral("position"))->text().toInt();
        QCOMPARE(badges, lastPageBadges);
        // On the last of several pages the arrows have changed roles: back is possible, forward is
        // not.
        if (pages > 1) {
            QVERIFY(page->previousArrow()->isEnabled());
            QVERIFY(!page->nextArrow()->isEnabled());
        }
        // Proceed stays off without a choice, also when pressed.
        QTest::mouseClick(page->proceedButton(), Qt::LeftButton);
        QCOMPARE(nav()->routeNames().last(), QStringLiteral("pc_scribe_choosing_screen"));
    }

    // The choice is an index into the whole list, not into the page, so it must stay right when
    // the page changes.
    void scribeSelectionAcrossPages() {
        scribeCount = 5;
        open(QStringLiteral("pc_scribe_choosing_screen"), QVariant::fromValue(SubscriptionDetails{}));
        PcScribeChoosingScreen *page = loadedScribes();
        QVERIFY(page);
        QWidget *first = page->visibleCards().first();
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(page->selectedScribe(), std::optional<int>(0));
        QVERIFY(page->proceedButton()->isEnabled());
        page->goToPage(1);
        // First card of the second page: two cards come before it, so its index in the list is 2.
        // It replaces the earlier choice, as only one scribe can be chosen.
        QTest::mouseClick(page->visibleCards().first(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(page->selectedScribe(), std::optional<int>(2));
        // Tapping the selected card again clears the choice.
        QTest::mouseClick(page->visibleCards().first(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!page->selectedScribe());
        QVERIFY(!page->proceedButton()->isEnabled());
        // Five scribes make pages 0 to 2. A page number beyond that is ignored, not cut down to
        // the last page.
        page->goToPage(7);
        QCOMPARE(page->currentPage(), 1);
        // The plan badge is fixed, and opens its details under the pointer.
        PcPlanFrame *frame = page->frame();
        QVERIFY(frame->compact()->isVisible());
        // Enter and leave are sent by hand to the badge, so the test does not depend on where the
        // real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(frame->badge(), &enter);
        QVERIFY(frame->hovered());
        // The details must really be on screen; the hovered flag alone would not show that.
        QVERIFY(frame->expanded()->isVisible());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(frame->badge(), &leave);
        QVERIFY(!frame->hovered());
    }

    // A name from the server may contain markup. It has to be shown letter for letter, without
    // being formatted and without its picture being fetched.
    void scribeTextsAndPictures() {
        scribeCount = 1;
        firstScribeName = QStringLiteral("<b>Ann</b> & <img src=\"http://example.com/x.png\">");
        open(QStringLiteral("pc_scribe_choosing_screen"), QVariant::fromValue(SubscriptionDetails{}));
        PcScribeChoosingScreen *page = loadedScribes();
        QVERIFY(page);
        auto *name = page->findChild<QLabel *>(QStringLiteral("scribeName"));
        QVERIFY(name);
        // With the automatic format a label would guess from the text and could draw this name as
        // rich text, so plain text must be set outright.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), firstScribeName);
        auto *picture = page->findChild<NetworkImage *>(QStringLiteral("scribePicture"));
        // The address is the picture origin from the environment, the fixed folder, and the file
        // name from the row. This is the path the picture server answers.
        QCOMPARE(picture->address(), images->origin() + QStringLiteral("/devaudofiles/profile/scribe_0.png"));
        // Loading ends some time after the list does, so the state is asked for again and again,
        // up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(picture->status(), NetworkImage::Status::Loaded, 10000);
        // Without a file name there must be no address at all, rather than that of the bare
        // folder.
        QCOMPARE(PcScribeChoosingScreen::pictureAddress(QString()), QString());
    }

    void closedBeforeTheListArrives() {
        open(QStringLiteral("/landing_screen"));
        const double previous = delays::scale();
        const auto restore = qScopeGuard([previous] { delays::setScale(previous); });
        // Pushed and closed with no event handling in between, so no timer can run while the page
        // is open.
        nav()->push(QStringLiteral("pc_scribe_choosing_screen"), QVariant::fromValue(SubscriptionDetails{}));
        nav()->pop();
        // Nothing delayed may be left over from the closed page; a call still waiting could
        // otherwise reach into a page that is gone.
        QTRY_COMPARE(delays::pending(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(fx->apiRequests().size(), 0);
    }

    // ---- card details

    void cardDetailsNeverReachALogAndGoWithThePage() {
        // Long and unusual values, so that finding one of them in a log line cannot be chance. The
        // order matters: the typing below takes them by index.
        const QStringList secrets = {QStringLiteral("4929123456781234"), QStringLiteral("8642"),
                                     QStringLiteral("Quentin Marsh"),    QStringLiteral("77 Birch Lane"),
                                     QStringLiteral("qm@mail.test"),     QStringLiteral("93105")};
        // Starts before the page is opened, so messages from building it are covered too.
        LogCapture capture;
        // Shows that the capture works. Without it, a broken capture would leave an empty list,
        // and the search at the end would pass for nothing.
        qWarning() << "capture works";
        open(QStringLiteral("/landing_screen"));
        nav()->push(QStringLiteral("pc_subscription_forms_screen"));
        auto *page = top<PcSubscriptionFormFillingScreen>();
        QVERIFY(page);
        QTest::keyClicks(page->field(QStringLiteral("Card Number"))->lineEdit(), secrets[0]);
        QTest::keyClicks(page->field(QStringLiteral("CVV"))->lineEdit(), secrets[1]);
        QTest::keyClicks(page->field(QStringLiteral("Cardholder name"))->lineEdit(), secrets[2]);
        QTest::keyClicks(page->field(QStringLiteral("Address"))->lineEdit(), secrets[3]);
        QTest::keyClicks(page->field(QStringLiteral("Email"))->lineEdit(), secrets[4]);
        QTest::keyClicks(page->field(QStringLiteral("ZIP"))->lineEdit(), secrets[5]);
        // The fourth entry, three years from now; picking it lets the test see that closing the
        // page clears the choices as well as the texts.
        page->choice(QStringLiteral("Year"))->pick(page->years.at(3));
        QTest::mouseClick(page->completeButton(), Qt::LeftButton);
        QTRY_VERIFY(top<PcScribeDetailsGettingScreen>());
        // Hidden beneath the next step, the entries stay.
        QCOMPARE(page->field(QStringLiteral("Card Number"))->text(), secrets[0]);
        nav()->pop();
        QTRY_COMPARE(top<PcSubscriptionFormFillingScreen>(), page);
        // The field pointers are collected while the page is open. A QPointer turns null when its
        // widget is deleted, so the loop below can tell an emptied field from a deleted one.
        const QList<QPointer<QLineEdit>> edits = [page] {
            QList<QPointer<QLineEdit>> out;
            for (DecoratedTextField *f : page->fields())
                out << QPointer<QLineEdit>(f->lineEdit());
            return out;
        }();
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("goBack")), Qt::LeftButton);
        // Closed: the fields are empty at once, with nothing left to undo, before the page is deleted.
        for (const QPointer<QLineEdit> &edit : edits) {
            // No events are handled between the click and this loop, so the page still exists. The
            // fields must already be empty now, not merely vanish with the page later.
            QVERIFY(edit);
            QCOMPARE(edit->text(), QString());
            // An emptied field could still give its text back through undo, so the undo history
            // has to be gone as well.
            QVERIFY(!edit->isUndoAvailable());
        }
        QVERIFY(!page->selectedYear());
        // From here on the page may be deleted at any moment, so it is watched through a guarded
        // pointer and no longer used directly.
        const QPointer<QWidget> guard(page);
        QTRY_VERIFY(!guard);
        QCoreApplication::processEvents();
        // Read only after the page has been deleted, so that messages written while closing it are
        // included.
        const QStringList lines = capture.captured();
        QVERIFY(lines.join(QLatin1Char('\n')).contains(QStringLiteral("capture works")));
        for (const QString &line : lines) {
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // ---- practice and schedule

    void scheduleRows() {
        // The page is used without a window. That is why the rows box is asked whether it is
        // hidden: isVisible() would be false here in any case.
        PcScribeDetailsGettingScreen page;
        QVERIFY(page.rowsBox()->isHidden());
        page.tapDay(QStringLiteral("Friday"));
        page.tapDay(QStringLiteral("Monday"));
        // Two orders are kept: schedule() lists the days as they were tapped, shownRows() in the
        // order of the week. Friday was tapped first but is shown after Monday.
        QCOMPARE(page.schedule().first().day, QStringLiteral("Friday"));
        QCOMPARE(page.shownRows().first().day, QStringLiteral("Monday"));
        QVERIFY(page.dayChip(QStringLiteral("Friday"))->isChecked());
        QVERIFY(!page.dayChip(QStringLiteral("Sunday"))->isChecked());

        // The picker answers 06:30, then is dismissed.
        static std::optional<QTime> answer;
        // Held in a static variable so that the picker below needs no capture. A lambda's captures
        // belong to the lambda object, and a coroutine may go on after that object is gone.
        answer = QTime(6, 30);
        page.setTimePicker([](QWidget *, QTime) -> QCoro::Task<std::optional<QTime>> {
            // The answer is copied before it is handed back, so resetting the variable later does
            // not change an answer already given.
            const std::optional<QTime> out = answer;
            co_return out;
        });
        page.pickEnd(QStringLiteral("Monday"));
        // The picker is a coroutine, so the new time may arrive only after events have been
        // handled. It is taken as picked, although it is earlier than the start at 9.
        QTRY_COMPARE(page.shownRows().first().end.hour, 6);
        QCOMPARE(page.shownRows().first().end.minute, 30);
        // From now on the picker gives no time, as if dismissed. The start must then keep its
        // default hour, 9.
        answer.reset();
        page.pickStart(QStringLiteral("Monday"));
        QCoreApplication::processEvents();
        QCOMPARE(page.shownRows().first().start.hour, 9);
        // The rows are drawn anew after each change: look the row up each time.
        const auto shownEnd = [&page] {
            // Searches by name each time instead of keeping a pointer, which would go stale once
            // the rows are rebuilt.
            for (QWidget *row : page.rowsBox()->findChildren<QWidget *>(QStringLiteral("row_Monday"))) {
                if (auto *end = row->findChild<QWidget *>(QStringLiteral("end")))
                    return end->findChild<QLabel *>(QStringLiteral("time"))->text();
            }
            return QString();
        };
        // Replaced rows are deleted later, through the event queue. Running those deletions now
        // makes sure that the search finds the current Monday row and not one from before the
        // change.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(shownEnd(), QStringLiteral("06 : 30 AM"));

        // Off and on again: the default times come back.
        page.tapDay(QStringLiteral("Monday"));
        // Tapping a day off drops its row together with the picked times, and tapping it on adds a
        // new one at the end. So last() is Monday, ending at the default 17, and with Friday there
        // are two.
        page.tapDay(QStringLiteral("Monday"));
        QCOMPARE(page.schedule().last().end.hour, 17);
        QCOMPARE(page.schedule().size(), 2);

        page.tapPatients(QStringLiteral("10-20"));
        // Tapping the same range again keeps it, unlike a scribe card, where a second tap clears
        // the choice. The click on the chip below must not uncheck it either.
        page.tapPatients(QStringLiteral("10-20"));
        QCOMPARE(page.patientsPerDay(), std::optional<QString>(QStringLiteral("10-20")));
        QTest::mouseClick(page.patientsChip(QStringLiteral("10-20")), Qt::LeftButton);
        QVERIFY(page.patientsChip(QStringLiteral("10-20"))->isChecked());
    }

    // ---- the last page

    void completionBannerCycles() {
        // Opened as the only page, so that the depth of 1 checked at the end means that nothing
        // was pushed.
        open(QStringLiteral("pc_sign_up_complete_screen"));
        auto *page = top<PcSignUpCompleteScreen>();
        QVERIFY(page);
        QCOMPARE(page->bannerText(), QStringLiteral("You're all set to revolutionize your workflow!"));
        auto *ticker = page->findChild<QTimer *>();
        QVERIFY(ticker);
        QList<int> seen;
        // Slots run in the order they were connected. The page connected its own when it was made,
        // so the position is read after the page has moved the banner on.
        connect(ticker, &QTimer::timeout, this, [&seen, page] { seen << page->bannerPosition(); });
        // Four ticks must come within the five seconds that QTRY_VERIFY waits by default. A much
        // slower banner would fail here.
        QTRY_VERIFY(seen.size() >= 4);
        // Three positions in a circle: after 2 it goes back to 0. Only the first four are
        // compared, since more ticks may have come in.
        QCOMPARE(seen.mid(0, 4), (QList<int>{2, 0, 1, 2}));
        // The dashboard button opens nothing.
        QTest::mouseClick(page->dashboardButton()->button(), Qt::LeftButton);
        QCOMPARE(nav()->depth(), 1);
    }

    // ---- looks

    void screenshots_data() {
        // One table row for each step and size. The size is part of the row's name, which keeps
        // the names distinct when both sizes are run.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QSize>("size");
        // Without pictures to keep, the design size alone shows that each step can be left.
        QList<QSize> sizes{QSize(1366, 768)};
        if (!qEnvironmentVariableIsEmpty("KLVR_SCREENSHOT_DIR"))
            sizes << QSize(1920, 1080);
        for (const QSize size : sizes) {
            const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            // The routes are written exactly as the route builder knows them, some with a leading
            // slash and some without.
            for (const char *route :
                 {"/pc_signup_screen", "/pc_subscription_screen", "pc_scribe_choosing_screen",
                  "pc_subscription_forms_screen", "pc_scribe_details_getting_screen",
                  "pc_ehr_information_screen", "pc_sign_up_complete_screen"})
                QTest::newRow(qPrintable(QString::fromLatin1(route) + QLatin1Char(' ') + tag))
                    << QString::fromLatin1(route) << size;
        }
    }
    // Opens one step above the landing page, brings it into a telling state, waits until it has
    // settled, takes the picture if wanted, and closes it again.
    void screenshots() {
        QFETCH(QString, route);
        QFETCH(QSize, size);
        scribeCount = 3;
        open(QStringLiteral("/landing_screen"), {}, size);
        // Only the scribe page is given an argument here, as in its other tests; the rest are
        // opened with none.
        const QVariant arg = route == QLatin1String("pc_scribe_choosing_screen")
                                 ? QVariant::fromValue(SubscriptionDetails{})
                                 : QVariant();
        nav()->push(route, arg);
        QWidget *page = nav()->topWidget();
        QVERIFY(page);
        QVERIFY(page->isVisible());
        // The cards, and the pictures on them, exist only once the list has arrived. Waiting here
        // comes before the picture loop below, which would otherwise find none of them.
        if (auto *scribes = qobject_cast<PcScribeChoosingScreen *>(page)) {
            QVERIFY(loadedScribes());
            scribes->tapScribe(0);
        }
        // A picture still loading would leave a gap in the saved image, so all pictures on the
        // page are waited for.
        for (NetworkImage *picture : page->findChildren<NetworkImage *>())
            QTRY_COMPARE_WITH_TIMEOUT(picture->status(), NetworkImage::Status::Loaded, 10000);
        if (auto *practice = qobject_cast<PcScribeDetailsGettingScreen *>(page)) {
            practice->tapDay(QStringLiteral("Monday"));
            practice->tapDay(QStringLiteral("Wednesday"));
            practice->tapPatients(QStringLiteral("10-20"));
        }
        // Run for its effect on the page, not for its result: the empty form then shows all its
        // messages in the picture.
        if (auto *payment = qobject_cast<PcSubscriptionFormFillingScreen *>(page))
            payment->validateAll();
        if (auto *ehr = qobject_cast<PcEhrInformationScreen *>(page))
            ehr->validateAll();
        // Nested layouts settle one level per pass.
        for (int i = 0; i < 8; ++i) {
            // Layout requests are sent first and the remaining events handled after, so each round
            // lets a change reach the next level of nesting. Eight rounds are a fixed number, not
            // a wait for a condition.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        // A leading slash would make a folder of the name, so it is removed: "/pc_signup_screen"
        // at the design size is saved as walk_pc_signup_screen_1366x768.png.
        shoot(QStringLiteral("walk_%1_%2x%3.png")
                  .arg(route.startsWith(QLatin1Char('/')) ? route.mid(1) : route)
                  .arg(size.width())
                  .arg(size.height()));
        // Every step can be left: Esc closes it.
        QTest::keyClick(page, Qt::Key_Escape);
        // Only the landing page may be left, so a single Esc has closed the step and nothing else.
        QTRY_COMPARE(nav()->routeNames(), QStringList{QStringLiteral("/landing_screen")});
    }
};

// Makes a full QApplication, which the widgets need and which initTestCase() uses when it applies
// the theme. The include after it brings in the meta-object code for the class defined in this
// source file.
QTEST_MAIN(TestWalkThrough)
#include "tst_walk_through.moc"
