/*
 * Holds two ways of reading the same JSON reply against each other: parsed whole into a tree, or
 * its list read straight from the bytes. byTree and byList each reduce a reply to a Reading, and
 * the comparing test wants the two equal part by part. Both go through the one field table of
 * Sample, so a difference points to the way of reading and not to the fields. A further test feeds
 * the same replies byte by byte and compares the logged events. Smaller tables pin the nesting
 * limit, the accessors by kind, date texts and the key lookup.
 */
#include "base/common/json_listed.h"
#include "base/common/json_members.h"
#include "base/common/json_reader.h"
#include "base/common/record_fields.h"

#include <QtTest>

namespace {

// arrays(3, "1") gives [[[1]]]. With an empty inner text the innermost array is simply empty, so
// arrays(100000, "") is still well-formed JSON and can be refused for its depth alone.
QByteArray arrays(int levels, const QByteArray &inner) {
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

// objects(2) gives {"k":{"k":1}}: the number sits inside the innermost object, so the depth is
// exactly the number asked for.
QByteArray objects(int levels) {
    QByteArray out;
    for (int i = 0; i < levels; ++i)
        out += "{\"k\":";
    return out + "1" + QByteArray(levels, '}');
}

// A text holding many opening brackets and an escaped quote.
QByteArray bracketsInAString() {
    // Together 200 brackets in one string value, far over the limit. The escaped quote in the
    // middle would trip a depth count that took it for the end of the string and then counted the
    // 100 braces after it.
    return "\"" + QByteArray(100, '[') + "\\\"" + QByteArray(100, '{') + "\"";
}

// An escaped quote inside a string, then 64 more levels: 65 in all.
QByteArray escapedQuoteThenDeep() {
    // A scan that ended the string at the escaped quote would take the three closing brackets for
    // real ones and the next quote for an opening one, and so miss the 64 levels that follow.
    return "[\"\\\"]]]\"," + arrays(64, "1") + "]";
}

// A record with a field of every kind, to read replies of its rows both ways.
struct Sample {
    QString name;
    QString kind;
    // The cases expect this to stay empty when the key is missing or null, while a value of
    // another kind, such as a list, is still an error.
    std::optional<QString> note;
    QString any;
    qint64 count = 0;
    std::optional<qint64> rank;
    // The same date forms are read into a QDateTime here and into a DateAndTime below, so that
    // both uses of F::date are run on each row.
    QDateTime at;
    DateAndTime kept;
};

const record_fields::Fields<Sample> &sampleFields() {
    using F = record_fields::Field<Sample>;
    // Built on the first call and kept for the whole run, so the returned reference stays good.
    // The same table serves reading and writing back; a field added to Sample takes part in the
    // comparisons only once it is listed here.
    static const record_fields::Fields<Sample> fields = {
        F::text("name", &Sample::name),      F::textOr("kind", &Sample::kind, "plain"),
        F::optText("note", &Sample::note),   F::asText("any", &Sample::any),
        F::integer("count", &Sample::count), F::optInteger("rank", &Sample::rank),
        F::date("at", &Sample::at),          F::date("kept", &Sample::kept),
    };
    return fields;
}

// What a reply of Sample rows reads to: whether it is an object, that object without its list,
// and the rows as written back, or the error that leaves them out.
struct Reading {
    bool object = false;
    std::string envelope;
    QStringList rows;
    // Empty when the rows were read. An empty list and a list that failed both leave rows empty,
    // so this is what tells them apart.
    QString error;
};

// Turns a row into JSON text through the same field table, so rows can be compared as strings and
// Sample needs no equality operator.
QString written(const Sample &row) {
    return QString::fromStdString(record_fields::write(row, sampleFields()).dump());
}

// The reply parsed whole, then its rows read one by one.
Reading byTree(const QByteArray &reply) {
    Reading out;
    Json body;
    try {
        // Text that does not parse, including text nested too deeply, gives a Reading with object
        // false, the same as valid JSON that is no object.
        body = json_reader::parse(reply);
    } catch (const ReadError &) {
        return out;
    }
    if (!body.is_object())
        return out;
    out.object = true;
    Json payload;
    // The member leaves the envelope only when it is an array. A reply {"data":[1],"status":"x"}
    // leaves {"status":"x"}, while {"data":null,"status":"x"} keeps its data member and fails
    // below as no list.
    if (const auto it = body.find("data"); it != body.end() && it->is_array()) {
        // Copied before the erase, which destroys the member and makes the iterator invalid.
        payload = *it;
        body.erase(it);
    }
    out.envelope = body.dump();
    // payload is still a null Json when no list was found, so this covers a missing key as well as
    // a member of another kind. The envelope is already set and is reported even though the rows
    // fail.
    if (!payload.is_array()) {
        // readListed has to give this very text in rowsError, since the test compares the error
        // strings.
        out.error = QStringLiteral("payload is not a list");
        return out;
    }
    try {
        for (const Json &row : payload) {
            // A new Sample for each row, so a field that one row lacks cannot keep the value of
            // the row before.
            Sample s;
            record_fields::read(row, s, sampleFields());
            out.rows << written(s);
        }
    } catch (const ReadError &e) {
        // One unreadable row drops the rows already read: the list counts as a whole or not at
        // all.
        out.rows.clear();
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

// Maps the result of readListed onto a Reading: no envelope means no object, and absent rows leave
// the list empty with the reason in rowsError.
Reading byList(const QByteArray &reply) {
    const record_fields::Listed<Sample> listed = record_fields::readListed(reply, "data", sampleFields());
    Reading out;
    if (!listed.envelope)
        return out;
    out.object = true;
    out.envelope = listed.envelope->dump();
    if (listed.rows) {
        for (const Sample &s : *listed.rows)
            out.rows << written(s);
    }
    out.error = listed.rowsError;
    return out;
}

// The parse events of a reply's rows as text, and the rest of the reply: what a reader of the
// rows is handed, however the bytes come.
class EventText : public json_reader::ListRows {
public:
    // The calls in the order they came. beginRow, text(name, Ann), value(count, 3), endRow logs as
    // {name="Ann";count=3;}.
    QString log;
    void beginRow() override { log += QStringLiteral("{"); }
    // The text goes in as it is, without escaping, while other values go through dump. The log is
    // there to be compared, not to be parsed back.
    void text(const std::string &key, std::string &value) override {
        log += QString::fromStdString(key + "=\"" + value + "\";");
    }
    void value(const std::string &key, Json &&value) override {
        log += QString::fromStdString(key + "=" + value.dump() + ";");
    }
    void endRow() override { log += QStringLiteral("}"); }
    // Angle brackets set an element handed over here apart from an object row: the number 1 logs
    // as <1>.
    void otherRow(Json &&element) override { log += QString::fromStdString("<" + element.dump() + ">"); }
    // Rows logged before a restart stay in the log, so two readings compare equal only if they
    // also restart at the same point.
    void restart() override { log += QStringLiteral("|restart|"); }
};

// The bytes one at a time.
class BytePieces : public json_reader::Pieces {
public:
    explicit BytePieces(const QByteArray &bytes) : mBytes(bytes) {}
    // The pointers lead into the array itself and span one byte. At the end it returns false and
    // leaves both pointers untouched; an empty array gives false on the first call.
    bool next(const char *&begin, const char *&end) override {
        if (mAt >= mBytes.size())
            return false;
        begin = mBytes.constData() + mAt++;
        end = begin + 1;
        return true;
    }

private:
    // A reference and no copy: the bytes have to outlive this object and stay unchanged while a
    // reader still holds a piece.
    const QByteArray &mBytes;
    qsizetype mAt = 0;
};

QString listedEvents(const json_reader::Listed &listed, const EventText &events) {
    // Events are left out when there is no object, so rows handed over before a reply turned out
    // unreadable are not compared, just the fact that both readings refused it.
    if (!listed.envelope)
        return QStringLiteral("no object");
    return events.log + QString::fromStdString(" / " + listed.envelope->dump()) +
           (listed.list ? QStringLiteral(" listed") : QString());
}

// Changes are appended after the full set of fields, so changing a field makes its key appear
// twice. sampleRow with "rank":"1" holds rank first as 1 and then as a text, and the cases count
// on the last one being read.
QByteArray sampleRow(const QByteArray &changes = {}) {
    return R"({"name":"Ann","kind":"k","note":"n","any":"a","count":3,"rank":1,)"
           R"("at":"2026-03-02T08:30:00.000Z","kept":"2026-03-02 08:30:00")" +
           (changes.isEmpty() ? QByteArray() : "," + changes) + "}";
}

// listOf("") gives {"data":[],"status":"success"}. The list stands before the rest by default, so
// a reader meets the rows before it has seen the status.
QByteArray listOf(const QByteArray &rows, const QByteArray &after = R"(,"status":"success")") {
    return R"({"data":[)" + rows + "]" + after + "}";
}

} // namespace

// Qt Test fills a table from the _data slot and then calls the slot of the same name once for each
// row.
class TestJsonReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every walk over a parsed value recurses per level: the parser takes no deeper value.
    void nestingIsBounded_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        // The deepest text that must be read and, next to it, the first that must be refused:
        // together they pin the limit at 64 from both sides.
        QTest::newRow("64 arrays") << arrays(64, "1") << true;
        QTest::newRow("65 arrays") << arrays(65, "1") << false;
        // Must come back as a ReadError and not by running out of stack.
        QTest::newRow("100,000 arrays") << arrays(100000, "") << false;
        QTest::newRow("65 objects") << objects(65) << false;
        QTest::newRow("brackets inside strings do not count") << arrays(3, bracketsInAString()) << true;
        QTest::newRow("an escaped quote does not end a string") << escapedQuoteThenDeep() << false;
    }
    void nestingIsBounded() {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        bool threw = false;
        // ReadError alone counts as a refusal; an exception of another type is not taken for one.
        try {
            json_reader::parse(text);
        } catch (const ReadError &) {
            threw = true;
        }
        QCOMPARE(!threw, readable);
    }

    void asText_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer") << R"({"k":12})"
                                 << "12";
        QTest::newRow("double keeps its point") << R"({"k":2.0})"
                                                << "2.0";
        QTest::newRow("flag") << R"({"k":true})"
                              << "true";
        QTest::newRow("text") << R"({"k":"abc"})"
                              << "abc";
        // Null and a missing key both come out as the text null, so the result does not tell a
        // caller which of the two it was.
        QTest::newRow("null") << R"({"k":null})"
                              << "null";
        QTest::newRow("missing") << R"({})"
                                 << "null";
    }
    void asText() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(json_reader::asText(json_reader::parse(json.toUtf8()), "k"), expected);
    }

    void strictKinds_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("textOk");
        QTest::addColumn<bool>("optTextOk");
        QTest::addColumn<bool>("integerOk");
        QTest::newRow("string") << R"({"k":"x"})" << true << true << false;
        QTest::newRow("null") << R"({"k":null})" << false << true << false;
        QTest::newRow("missing") << R"({})" << false << true << false;
        QTest::newRow("number") << R"({"k":3})" << false << false << true;
        // The kind written in the JSON decides, not the value: 3.0 is refused as an integer
        // although it is whole.
        QTest::newRow("float is no integer") << R"({"k":3.0})" << false << false << false;
    }
    void strictKinds() {
        QFETCH(QString, json);
        QFETCH(bool, textOk);
        QFETCH(bool, optTextOk);
        QFETCH(bool, integerOk);
        const Json obj = json_reader::parse(json.toUtf8());
        // Turns a throwing read into a flag, so that one object can go through all three accessors
        // in the same row.
        auto ok = [](auto f) {
            try {
                f();
                return true;
            } catch (const ReadError &) {
                return false;
            }
        };
        QCOMPARE(ok([&] { json_reader::text(obj, "k"); }), textOk);
        QCOMPARE(ok([&] { json_reader::optText(obj, "k"); }), optTextOk);
        QCOMPARE(ok([&] { json_reader::integer(obj, "k"); }), integerOk);
    }

    void iso8601_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("written");
        // A date alone is read as midnight. Texts without an offset are written back without a Z,
        // while those with one are turned into UTC.
        QTest::newRow("date") << "2026-12-14" << true << "2026-12-14T00:00:00.000";
        QTest::newRow("blank") << "2026-12-14 12:16:08" << true << "2026-12-14T12:16:08.000";
        QTest::newRow("fraction") << "2026-12-14T12:16:08.123456" << true << "2026-12-14T12:16:08.123";
        QTest::newRow("utc") << "2026-12-14T12:16:08Z" << true << "2026-12-14T12:16:08.000Z";
        // 12:16:08 two hours east of UTC is 10:16:08 in UTC.
        QTest::newRow("offset") << "2026-12-14T12:16:08+02:00" << true << "2026-12-14T10:16:08.000Z";
        QTest::newRow("bad month") << "2026-13-14" << false << "";
        QTest::newRow("words") << "yesterday" << false << "";
        QTest::newRow("trailing newline") << "2026-12-14\nx" << false << "";
        // The server's own two forms are read by position; their near misses still go by the
        // pattern or fail.
        QTest::newRow("T form") << "2026-12-14T12:16:08" << true << "2026-12-14T12:16:08.000";
        QTest::newRow("spaces around") << " 2026-12-14 12:16:08 " << true << "2026-12-14T12:16:08.000";
        QTest::newRow("leap day") << "2024-02-29 23:59:59" << true << "2024-02-29T23:59:59.000";
        QTest::newRow("no leap day") << "2025-02-29 10:00:00" << false << "";
        // Hour 24 is refused and not read as midnight of the following day.
        QTest::newRow("bad hour") << "2026-12-14 24:00:00" << false << "";
        QTest::newRow("letter in the day") << "2026-12-1a 12:16:08" << false << "";
        QTest::newRow("letter in the time") << "2026-12-14 12:1x:08" << false << "";
        QTest::newRow("other separators") << "2026/12/14 12:16:08" << false << "";
        QTest::newRow("no seconds") << "2026-12-14 12:16" << true << "2026-12-14T12:16:00.000";
        // The first digit is a full-width 2. Unicode classes it as a digit, and so does
        // QChar::isDigit, but a date must not accept it.
        QTest::newRow("wide digits") << "２026-12-14" << false << "";
        QTest::newRow("short fraction") << "2026-12-14 12:16:08.5" << true << "2026-12-14T12:16:08.500";
        QTest::newRow("utc with fraction")
            << "2026-12-14T12:16:08.123Z" << true << "2026-12-14T12:16:08.123Z";
        // An hour and a half west of UTC: 23:30:00.250 plus 1:30 passes midnight and gives
        // 01:00:00.250 on the 15th.
        QTest::newRow("offset west, no colon")
            << "2026-12-14T23:30:00.250-0130" << true << "2026-12-15T01:00:00.250Z";
        QTest::newRow("offset of hours only")
            << "2026-12-14 12:16:08+05" << true << "2026-12-14T07:16:08.000Z";
        QTest::newRow("offset colon without minutes") << "2026-12-14 12:16:08+05:" << false << "";
    }
    void iso8601() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, written);
        const auto parsed = json_reader::parseIso8601(text);
        QCOMPARE(parsed.has_value(), valid);
        // A refused text has no value to write back, so dereferencing the result has to wait for
        // this check.
        if (valid)
            QCOMPARE(json_reader::writeIso8601(*parsed), written);
    }

    // The server's forms are read by position; every text must come out as the pattern reads it.
    // A leading blank is never taken by position, so " " + text is the pattern's own reading.
    void datesByPositionAsByPattern_data() {
        QTest::addColumn<QString>("text");
        // No outcome is listed with the texts, since the test works out the expected one itself
        // from the padded text. A new form can be added here without working out its date; each
        // text is also the name of its row.
        for (const char *text :
             {"2026-12-14", "2026-12-14 12:16:08", "2026-12-14T12:16:08", "2026-12-14T12:16:08.1",
              "2026-12-14T12:16:08.12", "2026-12-14T12:16:08.123", "2026-12-14T12:16:08,123456789",
              "2026-12-14T12:16:08Z", "2026-12-14T12:16:08z", "2026-12-14T12:16:08.000Z",
              "2026-12-14 12:16:08 Z", "2026-12-14T12:16:08+02:00", "2026-12-14T12:16:08-02:30",
              "2026-12-14T12:16:08+0230", "2026-12-14T12:16:08.5+02", "2026-12-14T00:10:00+01:00",
              "2026-12-31T23:59:59.999-10:00", "2026-12-14T12:16:08-00:00", "2024-02-29T10:00:00.000",
              // Near misses: impossible values, and shapes the position reading leaves to the pattern.
              "2025-02-29T10:00:00.000Z", "2026-12-14T24:00:00Z", "2026-12-14T12:60:00.000", "0000-01-01",
              "2026-12-14T12:16:08.", "2026-12-14T12:16:08.Z", "2026-12-14T12:16:08+2",
              "2026-12-14T12:16:08+02:0", "2026-12-14T12:16:08+02:000", "2026-12-14T12:16:08 ",
              "2026-12-14T12:16:08  Z", "2026-12-14T12:16:08Zx", "2026-12-14T12:16:08 .5",
              "2026-12-14t12:16:08", "2026-12-14T12:16", "2026-12-14T121608", "2026-12-14Z",
              "2026-12-14T12:16:08\n", "2026-12-14T12:16:0８", ""})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void datesByPositionAsByPattern() {
        QFETCH(QString, text);
        // The added blank sends this call through the pattern, while the next one may go by
        // position. A refusal is an empty value on both sides, so near misses are compared as
        // strictly as good dates.
        const std::optional<DateAndTime> byPattern = json_reader::parseDateAndTime(QLatin1Char(' ') + text);
        QCOMPARE(json_reader::parseDateAndTime(text), byPattern);
        // Straight from the reply's bytes, as the records read them.
        Json row = Json::object();
        row["k"] = text.toStdString();
        // Maps a thrown ReadError to an empty value, which is how the pattern reports a refusal.
        // The fixed return type lets the different readers share this helper.
        auto read = [&row](auto how) -> std::optional<QDateTime> {
            try {
                return how(row);
            } catch (const ReadError &) {
                return std::nullopt;
            }
        };
        const std::optional<QDateTime> expected =
            byPattern ? std::optional<QDateTime>(byPattern->toDateTime()) : std::nullopt;
        QCOMPARE(read([](const Json &r) { return json_reader::date(r, "k"); }), expected);
        QCOMPARE(read([](const Json &r) { return json_reader::optDate(r, "k"); }), expected);
        QCOMPARE(read([](const Json &r) {
                     // Held in a variable so that it outlives the pointer its find hands to
                     // dateOf.
                     json_reader::Members members(r);
                     return json_reader::dateOf(members.find("k"), "k");
                 }),
                 expected);
        // Compared as a DateAndTime, without the conversion to QDateTime, so a difference that the
        // conversion hides would still show.
        const auto asHeld = [&row]() -> std::optional<DateAndTime> {
            try {
                return json_reader::optDateAndTime(row, "k");
            } catch (const ReadError &) {
                return std::nullopt;
            }
        }();
        QCOMPARE(asHeld, byPattern);
    }

    // Members finds exactly what a search of the row finds, whatever order the keys are asked in.
    void membersFindAsTheRowDoes_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QStringList>("asked");
        const QByteArray abc = R"({"a":1,"b":"x","c":null})";
        QTest::newRow("in order") << abc << QStringList{"a", "b", "c"};
        QTest::newRow("backwards") << abc << QStringList{"c", "b", "a"};
        // b stands before the place where c was found, so a lookup that only moved forward would
        // miss it.
        QTest::newRow("one skipped, then on") << abc << QStringList{"a", "c", "b"};
        // z is not in the row; failing to find it must not cost the lookup b and c, which are
        // asked for afterwards.
        QTest::newRow("missing in the middle") << abc << QStringList{"a", "z", "b", "c"};
        QTest::newRow("asked twice") << abc << QStringList{"a", "a", "b", "b", "c", "c"};
        QTest::newRow("past the end, then from the start") << abc << QStringList{"c", "z", "a"};
        // A comparison that stopped at the end of the shorter key would take ab for a.
        QTest::newRow("a prefix of a key") << QByteArray(R"({"ab":1,"a":2})") << QStringList{"a", "ab"};
        QTest::newRow("empty row") << QByteArray("{}") << QStringList{"a"};
    }
    void membersFindAsTheRowDoes() {
        QFETCH(QByteArray, row);
        QFETCH(QStringList, asked);
        const Json obj = json_reader::parse(row);
        json_reader::Members members(obj);
        for (const QString &key : asked) {
            const std::string k = key.toStdString();
            const auto it = obj.find(k);
            // Compares addresses and not values: find has to return the very member inside the
            // row, or null where the row has none. The row therefore has to stay unchanged while
            // members is in use.
            QCOMPARE(members.find(k.c_str()), it == obj.end() ? nullptr : &*it);
        }
        QVERIFY_THROWS_EXCEPTION(ReadError, json_reader::Members(json_reader::parse("[1]")));
    }

    // A long list read straight from the reply reads to what the parsed reply reads to: the same
    // records, the same first error, the same rest of the reply, or no object at all.
    void listedReadAgreesWithTheTree_data() {
        QTest::addColumn<QByteArray>("reply");
        // Whether the reply is an object whose list can be read, which is what the test derives
        // from the tree's object flag and empty error.
        QTest::addColumn<bool>("rows");
        const QByteArray row = sampleRow();
        QTest::newRow("two rows") << listOf(row + "," + row) << true;
        QTest::newRow("no rows") << listOf("") << true;
        QTest::newRow("the status before the list")
            << QByteArray(R"({"status":"success","message":"ok","data":[)") + row + "]}" << true;
        // x and w belong to no field and have to be passed over with everything nested in them.
        QTest::newRow("keys backwards, with keys of its own and nested values")
            << listOf(R"({"x":{"y":[1,{"z":null}]},"kept":"2026-03-02","at":"2026-03-02 08:30:00",)"
                      R"("rank":null,"count":-4,"any":2.5,"note":null,"kind":null,"name":"B","w":[[]]})")
            << true;
        QTest::newRow("optional members missing")
            << listOf(R"({"name":"C","count":0,"at":"2026-01-01","kept":"2026-01-01T00:00:00+05:30"})")
            << true;
        // 12345678901234567890 lies beyond the largest signed 64-bit value, 9223372036854775807,
        // and still has to keep all its digits as text.
        QTest::newRow("any value as its text")
            << listOf(sampleRow(R"("any":{"b":[1,true]})") + "," + sampleRow(R"("any":null)") + "," +
                      sampleRow(R"("any":12345678901234567890)"))
            << true;
        QTest::newRow("escapes and characters beyond ASCII")
            << listOf(
                   sampleRow("\"name\":\"\\u00e9\\ud83d\\ude00 \\\"q\\\" \\\\ \\n\",\"note\":\"Zo\\u00eb\""))
            << true;
        // count is 3, then "three", then 4, and name is "Ann", then 5, then "D". A reader must not
        // fail on an unreadable value before it knows that no later one replaces it.
        QTest::newRow("a key twice: the last is read")
            << listOf(sampleRow(R"("count":"three","count":4,"name":5,"name":"D")")) << true;
        QTest::newRow("a key twice: the last is unreadable")
            << listOf(sampleRow(R"("count":"three")")) << false;
        // All three values are unreadable and stand in the reverse of the field table's order.
        // Both readings have to report the same one of them, as the error texts are compared.
        QTest::newRow("the first failure by field, not by place")
            << listOf(R"({"at":"no date","count":"x","name":1})") << false;
        QTest::newRow("required text missing")
            << listOf(R"({"count":3,"at":"2026-03-02","kept":"2026-03-02"})") << false;
        QTest::newRow("text holds an object") << listOf(sampleRow(R"("name":{"a":1})")) << false;
        QTest::newRow("text holds a list") << listOf(sampleRow(R"("note":[])")) << false;
        QTest::newRow("integer as a float") << listOf(sampleRow(R"("count":2.0)")) << false;
        QTest::newRow("integer as a text") << listOf(sampleRow(R"("rank":"1")")) << false;
        QTest::newRow("date null") << listOf(sampleRow(R"("kept":null)")) << false;
        QTest::newRow("date as a number") << listOf(sampleRow(R"("at":20260302)")) << false;
        // {} lacks the required name, and the readable rows on both sides of it are dropped too.
        QTest::newRow("an unreadable row among readable ones") << listOf(row + ",{}," + row) << false;
        QTest::newRow("a row that is a number") << listOf(row + ",1") << false;
        QTest::newRow("a row that is a list") << listOf("[" + row + "]") << false;
        QTest::newRow("no list") << QByteArray(R"({"status":"success"})") << false;
        QTest::newRow("list null") << QByteArray(R"({"status":"success","data":null})") << false;
        QTest::newRow("list an object") << QByteArray(R"({"data":)") + row + "}" << false;
        // The first list holds {}, which is no readable Sample. The row is still expected to read,
        // because the second list under the same key replaces the first one.
        QTest::newRow("list twice: the last list")
            << QByteArray(R"({"data":[{}],"data":[)") + row + "]}" << true;
        QTest::newRow("list, then a text under its key")
            << QByteArray(R"({"data":[)") + row + R"(],"data":"none"})" << false;
        QTest::newRow("a text, then the list under its key")
            << QByteArray(R"({"data":"none","status":"success","data":[)") + row + "]}" << true;
        // Only a data member of the outermost object is the list. The one inside meta stays in the
        // envelope, and the rows come from the empty list.
        QTest::newRow("a list of that name deeper down is not the list")
            << QByteArray(R"({"meta":{"data":[)") + row + R"(]},"data":[]})" << true;
        // The status has no say in the reading: a refused reply still gives its rows.
        QTest::newRow("refused, with rows")
            << listOf(row, R"(,"status":"error","message":"Not allowed")") << true;
        // The outer object, the list and the row make three levels, so 61 arrays under x reach 64
        // and 62 arrays reach 65.
        QTest::newRow("64 levels") << listOf(sampleRow(R"("x":)" + arrays(61, "1"))) << true;
        QTest::newRow("65 levels") << listOf(sampleRow(R"("x":)" + arrays(62, "1"))) << false;
        QTest::newRow("100,000 levels") << listOf(arrays(100000, "")) << false;
        QTest::newRow("a list, not an object") << "[" + row + "]" << false;
        QTest::newRow("a number") << QByteArray("7") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Takes off the final brace, the closing quote and the last letter of success, so the
        // reply ends inside a string.
        QTest::newRow("cut short") << listOf(row).chopped(3) << false;
        QTest::newRow("something after the object") << listOf(row) + "{}" << false;
        QTest::newRow("broken UTF-8 in a text")
            << listOf(sampleRow(QByteArray("\"name\":\"\xff\""))) << false;
        // The reply's own reading of every form JSON allows, and of the near misses it refuses: the
        // tree has the last word on these, whether they read or not.
        const auto withAny = [](const QByteArray &any) { return listOf(sampleRow("\"any\":" + any)); };
        // Two of these sit on the ends of the 64-bit ranges, each with its neighbour one step
        // beyond. The false given to each row is a filler: the test leaves the rows column alone
        // for tags that start with number, literal or text.
        for (const char *number : {"-0",
                                   "0",
                                   "1e5",
                                   "1E+2",
                                   "-1.5e-3",
                                   "2.50",
                                   "18446744073709551615",
                                   "18446744073709551616",
                                   "-9223372036854775808",
                                   "-9223372036854775809",
                                   "1e400",
                                   "-1e400",
                                   "1e-400",
                                   "01",
                                   "-",
                                   "1.",
                                   ".5",
                                   "+1",
                                   "1e",
                                   "1e+",
                                   "0x10",
                                   "-01"})
            QTest::newRow(qPrintable(QStringLiteral("number %1").arg(QLatin1String(number))))
                << withAny(number) << false;
        for (const char *literal : {"true", "false", "null", "tru", "nulll", "True", "nul"})
            QTest::newRow(qPrintable(QStringLiteral("literal %1").arg(QLatin1String(literal))))
                << withAny(literal) << false;
        // The last entry has no closing quote, so its string runs on over the end of the row and
        // the list, up to the quote that opens status.
        const char *const texts[] = {"\"plain\"",
                                     "\"\\u0000\"",
                                     "\"\\/\\b\\f\\r\\t\"",
                                     "\"\\x\"",
                                     "\"\\u00zz\"",
                                     "\"\\udc00\"",
                                     "\"\\ud800x\"",
                                     "\"\\ud800\\u0041\"",
                                     "\"\\ud83d\\ude00\"",
                                     "\"\\uD83D\\uDE00\"",
                                     "\"\x01\"",
                                     "\"\x7f\"",
                                     "\"\xc0\x80\"",
                                     "\"\xc2\x80\"",
                                     "\"\xe0\x80\x80\"",
                                     "\"\xe0\xa0\x80\"",
                                     "\"\xed\xa0\x80\"",
                                     "\"\xed\x9f\xbf\"",
                                     "\"\xf0\x8f\xbf\xbf\"",
                                     "\"\xf0\x90\x80\x80\"",
                                     "\"\xf4\x8f\xbf\xbf\"",
                                     "\"\xf4\x90\x80\x80\"",
                                     "\"\xf5\x80\x80\x80\"",
                                     "\"\xe2\x82\"",
                                     "\"\xe2\x82\xac\"",
                                     "\"tab\tinside\"",
                                     "\"open"};
        // The row is named by the hex of its bytes, because the text itself can hold control
        // characters and broken UTF-8.
        for (const char *text : texts)
            QTest::newRow(
                qPrintable(QStringLiteral("text %1").arg(QString::fromLatin1(QByteArray(text).toHex()))))
                << withAny(text) << false;
        // Space, tab, carriage return and line feed are the four characters JSON takes as white
        // space between its parts.
        QTest::newRow("white space of every kind")
            << QByteArray(" \t\r\n{ \"data\" :\n[ ") + sampleRow() + " ] ,\t\"status\":\"success\" }\r\n"
            << true;
        QTest::newRow("a form feed is no white space") << "\f" + listOf(sampleRow()) << false;
        QTest::newRow("a byte order mark") << "\xef\xbb\xbf" + listOf(sampleRow()) << true;
        QTest::newRow("half a byte order mark") << "\xef\xbb" + listOf(sampleRow()) << false;
        QTest::newRow("a comment") << "/* x */" + listOf(sampleRow()) << false;
        QTest::newRow("a trailing comma") << QByteArray(R"({"data":[],})") << false;
        QTest::newRow("a key without a value") << QByteArray(R"({"data":[{"name"}]})") << false;
    }
    void listedReadAgreesWithTheTree() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, rows);
        const Reading tree = byTree(reply);
        const Reading listed = byList(reply);
        // QCOMPARE leaves the test at the first difference, so the checks go from the reply as a
        // whole down to its rows.
        QCOMPARE(listed.object, tree.object);
        QCOMPARE(listed.envelope, tree.envelope);
        QCOMPARE(listed.error, tree.error);
        QCOMPARE(listed.rows, tree.rows);
        // The row says what it holds, so that a reply read to nothing both ways is not missed; the
        // rows of single forms leave that to the tree.
        const QByteArray tag = QTest::currentDataTag();
        if (tag.startsWith("number ") || tag.startsWith("literal ") || tag.startsWith("text "))
            return;
        QCOMPARE(tree.object && tree.error.isEmpty(), rows);
    }

    // The bytes one at a time hand a reader of the rows what the whole reply hands it.
    void listedReadAsItArrivesAgreesWithTheWhole_data() { listedReadAgreesWithTheTree_data(); }
    void listedReadAsItArrivesAgreesWithTheWhole() {
        QFETCH(QByteArray, reply);
        EventText whole;
        const json_reader::Listed fromWhole = json_reader::parseListed(reply, "data", whole);
        EventText bytes;
        BytePieces pieces(reply);
        const json_reader::Listed fromBytes = json_reader::parseListed(pieces, "data", bytes);
        // Compares the events as well as the result, so a text split over many pieces must still
        // arrive as one event, in the same place.
        QCOMPARE(listedEvents(fromBytes, bytes), listedEvents(fromWhole, whole));
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
