#include "services/visits/visit_list_reader.h"

#include "base/common/json_listed.h"
#include "services/server/api_services.h"

#include <QHashFunctions>

#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace visit_list_reader {

namespace {

constexpr const char *kEncodedApostrophe = "&#039;";
constexpr const char *kListKey = "data";

bool holdsEncodedApostrophe(const Json &value) {
    if (value.is_string())
        return value.get_ref<const std::string &>().find(kEncodedApostrophe) != std::string::npos;
    return (value.is_array() || value.is_object()) && ApiServices::needsApostropheRepair(value);
}

// The members of one row, kept by key as they come, then read as a record at the row's end.
// Each row's apostrophes are mended as its row is written out, mended and read back would be.
class RowReader : public json_reader::ListRows {
public:
    std::optional<AppointmentDetails> row;
    std::optional<std::string> error;

    void beginRow() override {
        for (std::optional<Json> &slot : mSlots)
            slot.reset();
    }
    void text(const std::string &key, std::string &value) override {
        const int at = slotOf(key);
        if (at < 0)
            return;
        Json held(std::move(value));
        if (held.get_ref<const std::string &>().find(kEncodedApostrophe) != std::string::npos)
            held = ApiServices::repairApostrophes(held);
        mSlots[std::size_t(at)] = std::move(held);
    }
    void value(const std::string &key, Json &&value) override {
        const int at = slotOf(key);
        if (at < 0)
            return;
        mSlots[std::size_t(at)] =
            holdsEncodedApostrophe(value) ? ApiServices::repairApostrophes(value) : std::move(value);
    }
    void endRow() override {
        std::array<const Json *, AppointmentDetails::keyCount> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = mSlots[i] ? &*mSlots[i] : nullptr;
        try {
            row = AppointmentDetails::fromMembers(values);
        } catch (const std::exception &e) {
            error = e.what();
        }
    }
    void otherRow(Json &&element) override {
        // Anything but an object is no row; fromJson says so in its own words.
        try {
            AppointmentDetails::fromJson(element);
            error = "record is not a JSON object";
        } catch (const std::exception &e) {
            error = e.what();
        }
    }
    void restart() override {}

    // Reads the row in [begin, end); false when the bytes are no JSON value.
    bool read(const char *begin, const char *end) {
        row.reset();
        error.reset();
        return json_reader::parseListElement(begin, end, *this);
    }

private:
    // The field of a key: looked for after the last one found first, since rows come in the
    // order of their keys.
    int slotOf(const std::string &key) {
        const auto &keys = AppointmentDetails::keys();
        const std::size_t count = keys.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = (mNext + i) % count;
            if (key == keys[at]) {
                mNext = at + 1;
                return int(at);
            }
        }
        return -1;
    }

    std::array<std::optional<Json>, AppointmentDetails::keyCount> mSlots;
    std::size_t mNext = 0;
};

// Splits the reply's bytes as they come into the rows of its list and the rest (the envelope,
// where the list stands as "[]"), checking only what lies between: the JSON of each row and of the
// envelope is read by the parser. Each byte is looked at once.
class Splitter {
public:
    Splitter(const std::shared_ptr<const Print> &last, const RecordAt &recordAt, qsizetype bound)
        : mLast(last), mRecordAt(recordAt), mBound(bound) {}

    void take(const char *at, const char *end) {
        while (at < end && !mBroken) {
            switch (mMode) {
            case Mode::Envelope:
                at = envelope(at, end);
                break;
            case Mode::List:
                at = list(at, end);
                break;
            case Mode::Row:
                at = row(at, end);
                break;
            }
        }
    }

    Read finish() {
        Read out;
        if (mBroken || mMode != Mode::Envelope || mEnvelope.isEmpty())
            return out;
        Json envelope;
        try {
            envelope = json_reader::parse(mEnvelope);
        } catch (const ReadError &) {
            return out;
        }
        if (!envelope.is_object())
            return out;
        out.object = true;
        if (mListed)
            envelope.erase(kListKey);
        out.envelope = std::move(envelope);
        out.rowsParsed = mParsed;
        if (!mListed) {
            out.rowsError = QStringLiteral("the visit list is not a list");
        } else if (mError) {
            out.rowsError = QString::fromStdString(*mError);
        } else if (mLast && mLast->envelope == mEnvelope && mLast->rows == mRows) {
            // Nothing to build: the last list stands for this one.
            out.same = true;
            out.print = mLast;
            return out;
        }
        auto print = std::make_shared<Print>();
        print->envelope = std::move(mEnvelope);
        print->rows = std::move(mRows);
        if (mListed && !mError) {
            // The records, taken again from the last list or read now, in the list's order.
            out.rows.reserve(qsizetype(mKept.size()));
            print->keptAt.reserve(qsizetype(mKept.size()));
            std::size_t fresh = 0;
            out.keptFromLast.reserve(mKept.size());
            for (const Kept &kept : mKept) {
                out.keptFromLast.push_back(kept.fromLast);
                print->keptAt.insert(kept.print.hash, Print::Place{kept.print.size, out.rows.size()});
                if (kept.fromLast >= 0)
                    out.rows.append(mRecordAt(kept.fromLast));
                else
                    out.rows.append(std::move(mFresh[fresh++]));
            }
            print->keptCount = out.rows.size();
            out.rowsLeftOut = mLeftOut;
        }
        out.print = std::move(print);
        return out;
    }

private:
    enum class Mode { Envelope, List, Row };

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void keep(const char *from, const char *to) {
        if (mEnvelope.size() + (to - from) > maxEnvelopeBytes) {
            mBroken = true;
            return;
        }
        mEnvelope.append(from, to - from);
    }

    // Moves to the end of the string the scan stands in; gives where it stopped (after the
    // closing quote when `mInString` is false on return). Most of a list's bytes are in its texts:
    // they are searched, not walked.
    const char *throughString(const char *at, const char *end) {
        if (mEscaped) {
            if (at == end)
                return at;
            mEscaped = false;
            ++at;
        }
        for (;;) {
            const auto *quote = static_cast<const char *>(std::memchr(at, '"', std::size_t(end - at)));
            const char *limit = quote ? quote : end;
            const auto *slash = static_cast<const char *>(std::memchr(at, '\\', std::size_t(limit - at)));
            if (slash) {
                if (slash + 1 == end) {
                    mEscaped = true;
                    return end;
                }
                at = slash + 2;
                continue;
            }
            if (!quote)
                return end;
            mInString = false;
            return quote + 1;
        }
    }

    // The reply outside its list: kept whole; the keys of the reply object are watched for the
    // list's.
    const char *envelope(const char *at, const char *end) {
        const char *start = at;
        while (at < end && mMode == Mode::Envelope) {
            if (mInString) {
                const char *from = at;
                at = throughString(at, end);
                if (mInKey)
                    keyText(from, mInString ? at : at - 1);
                if (!mInString && mInKey) {
                    mInKey = false;
                    mKeyDone = true;
                }
                continue;
            }
            const char c = *at;
            if (blank(c)) {
                ++at;
                continue;
            }
            if (mAfterColon && mDepth == 1) {
                mAfterColon = false;
                if (isListKey()) {
                    if (c == '[') {
                        // The list's bytes go to the rows; the envelope keeps its place.
                        keep(start, at);
                        keep("[]", "[]" + 2);
                        startList();
                        return at + 1;
                    }
                    // The key came again with something that is no list.
                    dropList();
                }
            }
            switch (c) {
            case '"':
                mInString = true;
                mEscaped = false;
                if (mDepth == 1 && mExpectKey) {
                    mInKey = true;
                    mExpectKey = false;
                    mKey.clear();
                    mKeyTooLong = false;
                }
                ++at;
                continue;
            case '{':
            case '[':
                ++mDepth;
                if (mDepth > json_reader::maxDepth) {
                    mBroken = true;
                    return end;
                }
                mExpectKey = mDepth == 1 && c == '{';
                break;
            case '}':
            case ']':
                --mDepth;
                break;
            case ',':
                mExpectKey = mDepth == 1;
                break;
            case ':':
                if (mDepth == 1 && mKeyDone) {
                    mAfterColon = true;
                    mKeyDone = false;
                }
                break;
            default:
                break;
            }
            ++at;
        }
        keep(start, at);
        return at;
    }

    void keyText(const char *from, const char *to) {
        if (mKeyTooLong || mKey.size() + (to - from) > 64) {
            mKeyTooLong = true;
            return;
        }
        mKey.append(from, to - from);
    }

    bool isListKey() const {
        if (mKeyTooLong)
            return false;
        if (!mKey.contains('\\'))
            return mKey == kListKey;
        try {
            const Json key = json_reader::parse('"' + mKey + '"');
            return key.is_string() && key.get_ref<const std::string &>() == kListKey;
        } catch (const ReadError &) {
            return false;
        }
    }

    void startList() {
        // A list under the key again: the reply's list is this one.
        dropList();
        mListed = true;
        mMode = Mode::List;
        mFirst = true;
        mAfterElement = false;
    }

    void dropList() {
        mListed = false;
        mRows.clear();
        mKept.clear();
        mFresh.clear();
        mLeftOut = 0;
        mParsed = 0;
        mError.reset();
    }

    // Between the list's elements.
    const char *list(const char *at, const char *end) {
        while (at < end) {
            const char c = *at;
            if (blank(c)) {
                ++at;
                continue;
            }
            if (c == ']' && (mAfterElement || mFirst)) {
                mMode = Mode::Envelope;
                return at + 1;
            }
            if (mAfterElement) {
                if (c != ',') {
                    mBroken = true;
                    return end;
                }
                mAfterElement = false;
                ++at;
                continue;
            }
            if (c == ',') {
                mBroken = true;
                return end;
            }
            mFirst = false;
            mMode = Mode::Row;
            mRow.clear();
            mRowDepth = 0;
            mScalar = c != '{' && c != '[' && c != '"';
            return at;
        }
        return at;
    }

    // Inside one element of the list.
    const char *row(const char *at, const char *end) {
        const char *start = at;
        while (at < end) {
            if (mInString) {
                at = throughString(at, end);
                if (!mInString && mRowDepth == 0)
                    return endRow(start, at);
                continue;
            }
            const char c = *at;
            if (mScalar) {
                if (blank(c) || c == ',' || c == ']')
                    return endRow(start, at);
                ++at;
                continue;
            }
            switch (c) {
            case '"':
                mInString = true;
                mEscaped = false;
                break;
            case '{':
            case '[':
                ++mRowDepth;
                if (mRowDepth + 2 > json_reader::maxDepth) {
                    mBroken = true;
                    return end;
                }
                break;
            case '}':
            case ']':
                if (--mRowDepth == 0)
                    return endRow(start, at + 1);
                break;
            default:
                break;
            }
            ++at;
        }
        gather(start, at);
        return at;
    }

    void gather(const char *from, const char *to) {
        if (mRow.size() + (to - from) > maxRowBytes) {
            mBroken = true;
            return;
        }
        mRow.append(from, to - from);
    }

    const char *endRow(const char *from, const char *to) {
        mMode = Mode::List;
        mAfterElement = true;
        if (mRow.isEmpty()) {
            // The whole row lies in this piece: read where it lies.
            if (to - from > maxRowBytes) {
                mBroken = true;
                return to;
            }
            element(from, to);
            return to;
        }
        gather(from, to);
        if (!mBroken)
            element(mRow.constData(), mRow.constData() + mRow.size());
        return to;
    }

    // One element's bytes are in: its record, from the last list when it held the same bytes.
    void element(const char *begin, const char *end) {
        const qsizetype size = end - begin;
        const Print::Row print{quint64(qHashBits(begin, std::size_t(size), mSeed)), size};
        mRows.push_back(print);
        if (mError)
            return;
        const bool kept = qsizetype(mKept.size()) < mBound;
        if (mLast && mRecordAt) {
            const auto it = mLast->keptAt.constFind(print.hash);
            if (it != mLast->keptAt.cend() && it->size == print.size) {
                if (kept)
                    mKept.push_back(Kept{print, it->at});
                else
                    ++mLeftOut;
                return;
            }
        }
        ++mParsed;
        if (!mRowReader.read(begin, end)) {
            // No JSON: the reply is none either.
            mBroken = true;
            return;
        }
        if (mRowReader.error) {
            mError = mRowReader.error;
            return;
        }
        if (kept) {
            mKept.push_back(Kept{print, -1});
            mFresh.push_back(std::move(*mRowReader.row));
        } else {
            ++mLeftOut;
        }
    }

    // A row kept: taken again from the last list at `fromLast`, or the next of mFresh.
    struct Kept {
        Print::Row print;
        qsizetype fromLast = -1;
    };

    const std::shared_ptr<const Print> &mLast;
    const RecordAt &mRecordAt;
    const qsizetype mBound;
    const std::size_t mSeed = QHashSeed::globalSeed();
    RowReader mRowReader;
    std::vector<Print::Row> mRows;
    std::vector<Kept> mKept;
    std::vector<AppointmentDetails> mFresh;

    Mode mMode = Mode::Envelope;
    bool mBroken = false;
    QByteArray mEnvelope;
    // The envelope's scan.
    int mDepth = 0;
    bool mInString = false;
    bool mEscaped = false;
    bool mExpectKey = false;
    bool mInKey = false;
    bool mKeyDone = false;
    bool mAfterColon = false;
    bool mKeyTooLong = false;
    QByteArray mKey;
    // The list's.
    bool mListed = false;
    bool mFirst = false;
    bool mAfterElement = false;
    QByteArray mRow;
    int mRowDepth = 0;
    bool mScalar = false;
    qsizetype mLeftOut = 0;
    qsizetype mParsed = 0;
    std::optional<std::string> mError;
};

} // namespace

Read read(ByteFeed &feed, const std::shared_ptr<const Print> &last, const RecordAt &recordAt,
          qsizetype rowBound) {
    Splitter splitter(last, recordAt, rowBound);
    for (QByteArray piece; feed.next(piece);)
        splitter.take(piece.constData(), piece.constData() + piece.size());
    if (feed.abandoned()) {
        Read out;
        out.abandoned = true;
        return out;
    }
    return splitter.finish();
}

Read read(const QByteArray &bytes, const std::shared_ptr<const Print> &last, const RecordAt &recordAt,
          qsizetype rowBound) {
    ByteFeed feed;
    feed.push(bytes);
    feed.finish();
    return read(feed, last, recordAt, rowBound);
}

} // namespace visit_list_reader
