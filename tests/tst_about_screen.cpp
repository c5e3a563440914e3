// The visit-kind help page: which list a title gives, how items, section headings and bullet
// points are laid out, and the texts that must come out exactly.

#include "base/visits/json_data.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "views/shell/app_routes.h"
#include "views/visits/about_screen.h"

#include <QDir>
#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// Collects the texts of all labels with this object name at any depth below the widget, in the
// order findChildren yields them; no such label gives an empty list.
QStringList labelTexts(const QWidget *in, const QString &name) {
    QStringList out;
    for (const QLabel *label : in->findChildren<QLabel *>(name))
        out << label->text();
    return out;
}

// The item must hold a label named "heading", because the result of findChild is used without a
// check for null.
QString heading(const QWidget *item) {
    return item->findChild<QLabel *>(QStringLiteral("heading"))->text();
}

} // namespace

// Builds the help page from different titles and reads its labels back by object name. The tests
// address items by their index in items(), so adding or moving an entry in a help list means
// adjusting the indexes and counts here as well.
class TestAboutScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The holder is registered once, before the first page is built, and the registrations are
    // dropped again after the last test.
    void initTestCase() { get_it_bindings::getIt().registerSingleton(new LocalDatas); }
    void cleanupTestCase() { get_it_bindings::getIt().reset(); }

    void titleChoosesTheList_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        const QString capture = QStringLiteral("Capture Patient-Provider Conversation");
        const QString dictate = QStringLiteral("Dictate Notes Feature");
        const QString upload = QStringLiteral("Upload Audio for Medical Notes");
        const QString uploadLast = QStringLiteral("Review with Patient Access and Data Privacy in Mind");
        QTest::newRow("capture") << "Capture Conversation" << 11 << capture
                                 << "Disabling Recording if Requested";
        QTest::newRow("dictate") << "Dictate Notes" << 12 << dictate << "Using Dictation to Improve Workflow";
        QTest::newRow("upload") << "Upload" << 14 << upload << uploadLast;
        // From here on the titles match neither of the two known ones, and the 14 entries of the
        // upload list serve as the fallback. The last two rows show that the match is exact:
        // neither a change of case nor a blank at the end is forgiven.
        QTest::newRow("other text") << "Help" << 14 << upload << uploadLast;
        QTest::newRow("empty") << "" << 14 << upload << uploadLast;
        QTest::newRow("case differs") << "dictate notes" << 14 << upload << uploadLast;
        QTest::newRow("trailing blank") << "Capture Conversation " << 14 << upload << uploadLast;
    }
    void titleChoosesTheList() {
        QFETCH(QString, title);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        // The page has no parent widget here, so the unique_ptr owns it and deletes it even when a
        // failed check returns early.
        std::unique_ptr<QWidget> page(AppRoutes::generateRoute(QStringLiteral("/about_screent"), title));
        auto *about = qobject_cast<AboutScreen *>(page.get());
        QVERIFY(about);
        QCOMPARE(about->title, title);
        // The app bar shows the title as given.
        QCOMPARE(about->findChild<QLabel *>(QStringLiteral("title"))->text(), title);
        // The count together with the first and last heading tells the three lists apart without
        // repeating them in full.
        const QList<QWidget *> items = about->items();
        QCOMPARE(items.size(), count);
        QCOMPARE(heading(items.first()), first);
        QCOMPARE(heading(items.last()), last);
    }

    void sectionHeadingsStandAlone_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("heading");
        QTest::newRow("capture") << "Capture Conversation" << 1
                                 << "Key Guidelines for Using the Capture Feature";
        QTest::newRow("dictate") << "Dictate Notes" << 1
                                 << "Key Guidelines for Using the Dictate Notes Feature";
        QTest::newRow("upload") << "Upload" << 1 << "Key Guidelines for Using the Upload Audio Feature";
    }
    void sectionHeadingsStandAlone() {
        QFETCH(QString, title);
        QFETCH(int, index);
        QFETCH(QString, heading);
        AboutScreen page(title);
        const QList<QWidget *> items = page.items();
        // The fetched variable named heading hides the helper function of the same name, so the
        // call has to be qualified with the leading colons.
        QCOMPARE(::heading(items[index]), heading);
        QVERIFY(items[index]->findChildren<QLabel *>(QStringLiteral("content")).isEmpty());
        // That is the only item of its list without a paragraph.
        for (int i = 0; i < items.size(); ++i) {
            // The section heading at this index was checked above to have no paragraph; each
            // remaining item must have exactly one, so a missing or doubled paragraph anywhere in
            // the list is found.
            if (i == index)
                continue;
            QCOMPARE(items[i]->findChildren<QLabel *>(QStringLiteral("content")).size(), 1);
        }
    }

    void bulletPointsJoinTitleAndContent() {
        AboutScreen page(QStringLiteral("Dictate Notes"));
        const QList<QWidget *> items = page.items();
        QCOMPARE(heading(items[4]), QStringLiteral("Use Structured Language"));
        // Title and content are joined without anything added between them, so the punctuation
        // comes from the data: three titles are followed by " :" and no blank, the last by a colon
        // and a blank. Tidying these texts would break the comparison.
        QCOMPARE(
            labelTexts(items[4], QStringLiteral("bullet")),
            (QStringList{
                QStringLiteral("Chief Complaint :Describe the main reason for the visit."),
                QStringLiteral("History of Present Illness :Summarize relevant patient history."),
                QStringLiteral("Physical Exam Findings :Include observations made during the exam."),
                QStringLiteral(
                    "Assessment and Plan: Outline your assessment and any planned treatments or follow-ups."),
            }));
        QCOMPARE(items[4]->findChildren<QLabel *>(QStringLiteral("bulletIcon")).size(), 4);
        // With KLVR_SCREENSHOT_DIR set, a picture for a look by eye.
        const QString folder = qEnvironmentVariable("KLVR_SCREENSHOT_DIR");
        // Without the variable the page is neither shown nor saved, so an ordinary run leaves no
        // picture behind.
        if (!folder.isEmpty()) {
            page.resize(1366, 768);
            page.show();
            QDir().mkpath(folder);
            page.grab().save(QDir(folder).filePath(QStringLiteral("about_dictate.png")));
        }
        // No other item of any list has bullet points.
        QCOMPARE(page.findChildren<QLabel *>(QStringLiteral("bullet")).size(), 4);
        for (const char *other : {"Capture Conversation", "Upload"}) {
            AboutScreen page(QString::fromLatin1(other));
            QVERIFY(page.findChildren<QLabel *>(QStringLiteral("bullet")).isEmpty());
        }
    }

    void paragraphsKeepTheirExactWording_data() {
        // Each row gives the start and the end of one paragraph instead of its full text. What
        // lies between the two parts is not compared.
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("ends");
        QTest::newRow("capture opening") << "Capture Conversation" << 0
                                         << "The Capture Patient-Provider Conversation feature allows "
                                            "providers to record conversations with "
                                            "patients for accurate note-taking and documentation. "
                                         << ".";
        QTest::newRow("format lead-in")
            << "Dictate Notes" << 4
            << "Use structured language to ensure the dictation is clear and organized."
            << " Consider following a format like :";
        // The apostrophe is U+2019, which takes several bytes in UTF-8, so the literal is decoded
        // explicitly. A plain ASCII apostrophe in the page's text would fail this row.
        QTest::newRow("curly apostrophe")
            << "Dictate Notes" << 8
            << QString::fromUtf8(
                   "After reviewing, save the notes to sync them with the patient\u2019s medical records.")
            << ".";
        QTest::newRow("formats")
            << "Upload" << 2
            << "Ensure that the audio file you are uploading is clear, with minimal background "
               "noise, and contains the relevant information from the patient encounter or "
               "dictation."
            << " Supported file formats include MP3, WAV, and M4A.";
        QTest::newRow("regulations")
            << "Upload" << 9
            << "Make sure the audio files you upload adhere to all privacy and security "
               "regulations (e.g., HIPAA in the U.S.)."
            << ".";
    }
    void paragraphsKeepTheirExactWording() {
        QFETCH(QString, title);
        QFETCH(int, index);
        QFETCH(QString, starts);
        QFETCH(QString, ends);
        AboutScreen page(title);
        const QString text = page.items()[index]->findChild<QLabel *>(QStringLiteral("content"))->text();
        // The whole paragraph is printed on a failure, since the row holds only its two ends.
        QVERIFY2(text.startsWith(starts), qPrintable(text));
        QVERIFY2(text.endsWith(ends), qPrintable(text));
        // Shown as written, never read as markup.
        QCOMPARE(page.items()[index]->findChild<QLabel *>(QStringLiteral("content"))->textFormat(),
                 Qt::PlainText);
    }

    void listsAreBuiltOnce() {
        // Comparing addresses, not contents, shows that repeated calls hand out the same list and
        // that helpFor returns a reference to it and not a copy.
        QCOMPARE(&json_data::upload(), &json_data::upload());
        QCOMPARE(&AboutScreen::helpFor(QStringLiteral("Dictate Notes")), &json_data::dictateNotes());
        for (const Json *list :
             {&json_data::captureConversation(), &json_data::dictateNotes(), &json_data::upload()})
            for (const Json &entry : *list) {
                // at() throws when the key is missing, so a title is required in each entry. The
                // content is optional, as section headings have none, but must be text when
                // present.
                QVERIFY(entry.at("title").is_string());
                if (entry.contains("content"))
                    QVERIFY(entry.at("content").is_string());
            }
    }
};

QTEST_MAIN(TestAboutScreen)
#include "tst_about_screen.moc"
