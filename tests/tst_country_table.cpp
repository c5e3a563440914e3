/*
 * Pins down the country table, the lookups over it, the flag emoji and image address derived from
 * a country code, and the drop-down that presents the rows. Several rows share a dial code, and
 * the widget holds its value as a dial code, so much of the checking concerns which row such a
 * value leads back to. Control runs from a value or a chosen row, through the dial code, to the
 * selected row and the callback. Widgets are built afresh inside the tests, while the table is one
 * shared list that gives the same row numbers throughout.
 */
#include "base/common/country_list.h"
#include "services/common/local_datas.h"
#include "views/common/country_drop_down_widget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QSet>
#include <QStyleOption>
#include <QtTest>

using country_list::Country;
using country_list::countrys;

// QtTest runs the private slots as tests, except that a slot ending in _data fills the rows for
// the slot of the same name without the suffix, which then runs once per row.
class TestCountryTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void table() {
        const QList<Country> &rows = countrys();
        // The row count is written out again in the widget tests, as a loop bound and as the first
        // index past the end, so adding or removing a country means changing those too.
        QCOMPARE(rows.size(), 245);
        QCOMPARE(rows.first().name, QStringLiteral("India"));
        QCOMPARE(rows.first().code, QStringLiteral("IN"));
        QCOMPARE(rows.first().dial_code, QStringLiteral("+91"));
        QCOMPARE(rows.first().value(u"dial_code"), QStringLiteral("+91"));
        QCOMPARE(rows.last().name, QStringLiteral("Zimbabwe"));
        QCOMPARE(rows.at(2).name, QString::fromUtf8("Åland Islands"));
        // The same list every time.
        QCOMPARE(&countrys(), &rows);

        // A repeated code would make a lookup by code ambiguous, so the set catches the second
        // occurrence and the failure message prints it.
        QSet<QString> codes;
        for (const Country &row : rows) {
            QVERIFY2(!codes.contains(row.code), qPrintable(row.code));
            codes.insert(row.code);
            // \A and \z tie the pattern to the whole string, and \z also refuses a trailing
            // newline, which $ would let through. "+1939" passes; "44" and "+1-939" do not.
            QVERIFY2(QRegularExpression(QStringLiteral("\\A\\+[0-9]+\\z")).match(row.dial_code).hasMatch(),
                     qPrintable(row.name));
            // Every flag is the emoji of its own code, except the one row that has none.
            const QString expected = row.code == u"AN" ? QString() : country_list::flagEmoji(row.code);
            QCOMPARE(row.flag, expected);
        }
        for (const char *absent : {"BQ", "CA", "CW", "EH", "SX", "UM"})
            QVERIFY2(!country_list::findByCode(QString::fromLatin1(absent)), absent);
        // The lower-case spelling must find the row too, so lookup by code ignores case.
        QVERIFY(country_list::findByCode(u"xk"));
        QCOMPARE(country_list::findByCode(u"PR")->dial_code, QStringLiteral("+1939"));
    }

    // The code column names the one row that a shared dial code resolves to, which need not be the
    // best-known country: "+44" leads to GG although GB has it as well. Reordering the table can
    // change these expectations.
    void sharedDialCode_data() {
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("rowsSharing");
        QTest::newRow("+358") << "+358"
                              << "AX" << 2;
        QTest::newRow("+672") << "+672"
                              << "AQ" << 3;
        QTest::newRow("+61") << "+61"
                             << "AU" << 3;
        QTest::newRow("+47") << "+47"
                             << "BV" << 3;
        QTest::newRow("+500") << "+500"
                              << "FK" << 2;
        QTest::newRow("+262") << "+262"
                              << "TF" << 3;
        QTest::newRow("+590") << "+590"
                              << "GP" << 3;
        QTest::newRow("+44") << "+44"
                             << "GG" << 4;
        QTest::newRow("+7") << "+7"
                            << "KZ" << 2;
        QTest::newRow("+64") << "+64"
                             << "NZ" << 2;
        // Matching is on the whole dial code, not a prefix: "+1939" begins with "+1" but belongs
        // to PR alone, so both codes count one row.
        QTest::newRow("+1 alone is the United States") << "+1"
                                                       << "US" << 1;
        QTest::newRow("+91") << "+91"
                             << "IN" << 1;
        QTest::newRow("area code of Puerto Rico") << "+1939"
                                                  << "PR" << 1;
    }
    void sharedDialCode() {
        QFETCH(QString, dialCode);
        QFETCH(QString, code);
        QFETCH(int, rowsSharing);
        const qsizetype row = country_list::indexOfDialCode(countrys(), dialCode);
        // A failed QVERIFY leaves the function, so the -1 of a failed lookup never reaches at(),
        // which requires a valid index.
        QVERIFY(row >= 0);
        QCOMPARE(countrys().at(row).code, code);
        const auto sharing = std::count_if(countrys().cbegin(), countrys().cend(),
                                           [&](const Country &c) { return c.dial_code == dialCode; });
        QCOMPARE(int(sharing), rowsSharing);
    }

    void unknownDialCode() {
        QCOMPARE(country_list::indexOfDialCode(countrys(), u"+999"), -1);
        // The plus sign is part of the key: "44" is not found even though "+44" is in the table.
        QCOMPARE(country_list::indexOfDialCode(countrys(), u"44"), -1);
        QCOMPARE(country_list::indexOfDialCode(countrys(), u""), -1);
    }

    void flagEmoji_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // Each letter maps to a regional indicator symbol, counted from U+1F1E6 for A. G is 6
        // further on, giving U+1F1EC, and B is 1 further on, giving U+1F1E7.
        QTest::newRow("GB") << "GB" << QStringLiteral("\U0001F1EC\U0001F1E7");
        QTest::newRow("lower case") << "in" << QStringLiteral("\U0001F1EE\U0001F1F3");
        QTest::newRow("Kosovo") << "XK" << QStringLiteral("\U0001F1FD\U0001F1F0");
        QTest::newRow("one letter") << "G" << QString();
        QTest::newRow("three letters") << "GBR" << QString();
        QTest::newRow("digit") << "G1" << QString();
        // Once decoded this is two characters long, and É is a letter to Unicode, so neither a
        // length check nor a general letter test would reject it; the letters must be A to Z in
        // either case.
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("GÉ") << QString();
    }
    void flagEmoji() {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(country_list::flagEmoji(code), expected);
    }

    void flagUrl_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower-case code") << "https://flags.example.net"
                                         << "GB"
                                         << "https://flags.example.net/w40/gb.png";
        // The slash that ends the origin must not be doubled before the path, so both spellings of
        // an origin give the same form of address.
        QTest::newRow("trailing slash") << "https://flags.example.net/"
                                        << "IN"
                                        << "https://flags.example.net/w40/in.png";
        QTest::newRow("loopback") << "http://127.0.0.1:8080"
                                  << "XK"
                                  << "http://127.0.0.1:8080/w40/xk.png";
        QTest::newRow("no origin") << ""
                                   << "US"
                                   << "/w40/us.png";
    }
    void flagUrl() {
        QFETCH(QString, origin);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(CountryDropDownWidget::flagUrl(origin, code).toString(), expected);
    }

    void selectionFollowsValue_data() {
        QTest::addColumn<QString>("value"); // null: absent
        QTest::addColumn<QString>("code");  // empty: the hint
        QTest::newRow("absent") << QString() << QString();
        QTest::newRow("unknown") << "+999" << QString();
        QTest::newRow("+44") << "+44"
                             << "GG";
        QTest::newRow("+7") << "+7"
                            << "KZ";
        QTest::newRow("+1") << "+1"
                            << "US";
        QTest::newRow("+91") << "+91"
                             << "IN";
    }
    void selectionFollowsValue() {
        QFETCH(QString, value);
        QFETCH(QString, code);
        // Null and empty strings are told apart here: a null column becomes an absent value,
        // whereas isEmpty() would also drop a value that is present but empty. The empty first
        // argument means the widget must work without a callback.
        CountryDropDownWidget widget({}, countrys(), value.isNull() ? std::nullopt : std::optional(value));
        const int row = widget.selectedRow();
        QCOMPARE(widget.comboBox()->currentIndex(), row);
        if (code.isEmpty()) {
            QCOMPARE(row, -1);
            QCOMPARE(widget.comboBox()->placeholderText(), QStringLiteral("Country Code"));
        } else {
            QVERIFY(row >= 0);
            QCOMPARE(countrys().at(row).code, code);
        }
        // grab() renders the widget into a pixmap, so the paint code runs for the hint as well as
        // for a selected row, without showing a window.
        QVERIFY(!widget.grab().isNull());
    }

    void choiceGivesDialCode() {
        // Collects the callback's calls in order; the size checks below are running totals.
        // Declared before the widget because the lambda refers to it and it must outlive the
        // widget.
        QList<std::optional<QString>> received;
        CountryDropDownWidget widget([&](std::optional<QString> v) { received.append(v); }, countrys(),
                                     std::nullopt,
                                     CountryDropDownWidget::Decoration{QStringLiteral("Country Code")});
        QCOMPARE(widget.comboBox()->count(), 245);
        // Turns a code into a row number by subtracting the start of the list from the pointer
        // found. This holds only for a code that is in the table, and because countrys() returns
        // the same list each time.
        const auto rowOf = [](QStringView code) {
            return int(country_list::findByCode(code) - countrys().constData());
        };
        const int guernsey = rowOf(u"GG");
        widget.choose(rowOf(u"GB"));
        QCOMPARE(received, (QList<std::optional<QString>>{QStringLiteral("+44")}));
        // Only the dial code survives a choice: choosing GB reports "+44", and that value selects
        // GG again.
        QCOMPARE(widget.selectedRow(), guernsey);
        QCOMPARE(widget.value(), std::optional<QString>(QStringLiteral("+44")));

        // The provider's pick in the open list arrives as an activation of that item.
        Q_EMIT widget.comboBox()->activated(rowOf(u"JE"));
        // The value was already "+44", yet the second pick is still reported: a choice calls back
        // even when it changes nothing.
        QCOMPARE(received.size(), 2);
        QCOMPARE(received.last(), std::optional<QString>(QStringLiteral("+44")));
        QCOMPARE(widget.comboBox()->currentIndex(), guernsey);

        widget.choose(rowOf(u"RU"));
        QCOMPARE(received.last(), std::optional<QString>(QStringLiteral("+7")));
        QCOMPARE(countrys().at(widget.selectedRow()).code, QStringLiteral("KZ"));

        // Valid rows run from 0 to 244, so both calls fall just outside and must be ignored; the
        // total stays at three, from GB, JE and RU.
        widget.choose(-1);
        widget.choose(245);
        QCOMPARE(received.size(), 3);

        widget.setValue(std::nullopt);
        QCOMPARE(widget.selectedRow(), -1);
    }

    void emojiStandsInWithoutImages() {
        // No usable origin: nothing is fetched and every item keeps its emoji.
        for (const QString &origin :
             {QString(), QStringLiteral("not a url"), QStringLiteral("file:///tmp")}) {
            CountryDropDownWidget widget({}, countrys(), QStringLiteral("+91"), std::nullopt, origin);
            for (int row = 0; row < 245; ++row) {
                QVERIFY(!widget.hasFlagImage(row));
                QCOMPARE(widget.comboBox()->itemData(row, CountryDropDownWidget::FlagEmojiRole).toString(),
                         countrys().at(row).flag);
                QCOMPARE(widget.comboBox()->itemText(row), countrys().at(row).dial_code);
            }
        }
        // AN is the row without an emoji, so with no image either, its flag box has nothing to
        // draw.
        const int antilles = int(country_list::findByCode(u"AN") - countrys().constData());
        CountryDropDownWidget widget({}, countrys(), QStringLiteral("+599"));
        QCOMPARE(widget.selectedRow(), antilles);
        QVERIFY(
            widget.comboBox()->itemData(antilles, CountryDropDownWidget::FlagEmojiRole).toString().isEmpty());
        // Painting the closed field and the open list with an empty flag box.
        QVERIFY(!widget.grab().isNull());
        widget.show();
        // The open list is a separate popup, which grabbing the closed field does not paint, so it
        // is opened and grabbed through its view.
        widget.comboBox()->showPopup();
        QVERIFY(!widget.comboBox()->view()->grab().isNull());
        widget.comboBox()->hidePopup();
    }

    // Without a flag image an item reads as its dial code and the country's name, and the open
    // list is wide enough for them.
    void dialCodeAndNameStandInForAMissingFlag() {
        CountryDropDownWidget widget({}, countrys(), QStringLiteral("+91"), std::nullopt, QString());
        widget.resize(400, 40);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const int india = widget.selectedRow();
        QVERIFY(!widget.hasFlagImage(india));
        QCOMPARE(widget.comboBox()->itemData(india, CountryDropDownWidget::NameRole).toString(),
                 QStringLiteral("India"));
        const QFontMetrics metrics(LocalDatas::deviceFontStyle());
        const QModelIndex item = widget.comboBox()->model()->index(india, 0);
        QStyleOptionViewItem option;
        option.initFrom(widget.comboBox()->view());
        QVERIFY(widget.comboBox()->itemDelegate()->sizeHint(option, item).width() >
                metrics.horizontalAdvance(QStringLiteral("+91  India")));
        // The list must fit rows other than the selected one, hence a longer name than India's.
        // The minimum width is checked because the popup is never opened here.
        QVERIFY(widget.comboBox()->view()->minimumWidth() >
                metrics.horizontalAdvance(QStringLiteral("+1  United States")));
    }

    void widthFollowsWindow() {
        QWidget window;
        window.resize(2000, 800);
        // The window passed as parent owns the widget and deletes it when it goes out of scope.
        auto *widget =
            new CountryDropDownWidget({}, countrys(), std::nullopt, std::nullopt, QString(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(widget->comboBox()->width(), 200);
        window.resize(1366, 768);
        // The field takes a tenth of the window's width, rounded down: 2000 gives 200, and 1366
        // gives 136 rather than 137. The retrying comparison leaves time for the resize to be
        // processed by the event loop.
        QTRY_COMPARE(widget->comboBox()->width(), 136);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TestCountryTable)
#include "tst_country_table.moc"
