/*
 * Reads a JSON reply in one pass, streaming the elements of one chosen list to a ListRows and
 * building the rest as a Json envelope. Reader pulls bytes from Pieces, checks the grammar and
 * calls an event on ListedParse for every key, value and bracket. ListedParse sends each event by
 * its current place to the envelope, to the row in hand or to a value being collected, with one
 * Builder for the envelope and one for such values. An event that returns false ends the reading
 * at once. Rows are handed over before the end of the reply is known to be good, so they count
 * only if an envelope comes back.
 */
#include "base/common/json_listed.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace json_reader {

namespace {

// Builds one value from parse events, as the parser's own tree builder does: a repeated key
// keeps its first place and takes the last value.
class Builder {
public:
    // True from a begin() until the end() that matches it; a scalar on its own never makes it
    // true.
    bool building() const { return !mOpen.empty(); }
    void setKey(std::string &key) { mKey = std::move(key); }

    // Each pointer in mOpen points into the storage of the container before it. That holds because
    // a container gets no new member while one inside it is open; adding to an outer one too early
    // could move the inner one and leave its pointer dangling.
    void begin(Json container) { mOpen.push_back(&place(std::move(container))); }
    // Closes the innermost container; true when that was the value's outermost.
    bool end() {
        mOpen.pop_back();
        return mOpen.empty();
    }
    // A value that is no container: when nothing is open it is the whole value.
    void scalar(Json value) { place(std::move(value)); }

    // Call it once the value is closed. The next value simply overwrites mRoot, so one Builder
    // serves for many values in turn.
    Json take() { return std::move(mRoot); }
    Json &root() { return mRoot; }

private:
    // Returns where the value now lives, which begin() needs for its pointer. mKey is used up
    // here, so the keys of a nested object may overwrite it afterwards. For {"a":1,"a":2} the
    // second top[mKey] finds the first slot and 2 replaces 1 there.
    Json &place(Json value) {
        if (mOpen.empty()) {
            mRoot = std::move(value);
            return mRoot;
        }
        Json &top = *mOpen.back();
        if (top.is_object()) {
            Json &slot = top[mKey];
            slot = std::move(value);
            return slot;
        }
        top.push_back(std::move(value));
        return top.back();
    }

    Json mRoot;
    std::vector<Json *> mOpen;
    std::string mKey;
};

// mDepth counts the open containers and mPlace says who gets the next event. With the list key
// "items", {"n":1,"items":[{"a":2}]} puts n in the envelope at depth 1, opens the list at depth 2
// and a row at depth 3, and a reaches mRows.value(). The list is never begun in mEnvelope, so its
// closing bracket must not be passed on there either.
class ListedParse : public nlohmann::json_sax<Json> {
public:
    ListedParse(const char *listKey, ListRows &rows) : mListKey(listKey), mRows(rows) {}

    // Starts inside the list of a reply object, before one element.
    void enterListOfElement() {
        // Depth 2 stands for the reply object and its list, so an element's own container is level
        // 3 as in a whole reply. mObject is set by hand because no reply object will open.
        mDepth = 2;
        mObject = true;
        mPlace = Place::List;
        mListed = true;
    }

    // Both tests are needed: a reply can open as an object and still break further on.
    bool readable() const { return mObject && !mBroken; }
    bool listed() const { return mListed; }
    Json envelope() { return mEnvelope.take(); }

    bool null() override { return scalar(Json()); }
    bool boolean(bool value) override { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t &) override { return scalar(Json(value)); }
    // JSON text has no binary values, so Reader makes no such event.
    bool binary(binary_t &) override { return false; }

    bool string(string_t &value) override {
        // A text directly in a row is passed on without making a Json of it. Inside a nested value
        // of the row it must go to mValue instead, hence the building() test.
        if (mPlace == Place::Row && !mValue.building()) {
            mRows.text(mRowKey, value);
            return true;
        }
        return scalar(Json(std::move(value)));
    }

    bool key(string_t &key) override {
        // The key is compared before setKey() moves it away. Only depth 1 sets the flag, so the
        // inner key of {"meta":{"items":[1]}} stays ordinary data in the envelope.
        if (mPlace == Place::Envelope && mDepth == 1) {
            mAtListKey = key == mListKey;
            mEnvelope.setKey(key);
        } else if (mPlace == Place::Row && !mValue.building()) {
            // Kept apart from mValue's key: in a row {"a":{"b":1}} the key b arrives before end()
            // hands the whole value over under a. A key repeated in a row is passed on each time,
            // in order, with no merging here.
            mRowKey = std::move(key);
        } else if (mPlace == Place::Row || mPlace == Place::List) {
            mValue.setKey(key);
        } else {
            mEnvelope.setKey(key);
        }
        return true;
    }

    bool start_object(std::size_t) override { return begin(Json::object()); }
    bool start_array(std::size_t) override { return begin(Json::array()); }

    bool end_object() override { return end(); }
    bool end_array() override { return end(); }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
        return fail();
    }
    // The bytes are no JSON.
    bool fail() {
        mBroken = true;
        return false;
    }

private:
    // Where the events of the moment go: the reply's own members, the list between its
    // elements, or the members of one row.
    enum class Place { Envelope, List, Row };

    bool scalar(Json value) {
        // With no container open, the whole reply is a lone value such as 5.
        if (mDepth == 0)
            return notAnObject();
        switch (mPlace) {
        case Place::Envelope:
            if (mDepth == 1 && mAtListKey)
                leaveList();
            mEnvelope.scalar(std::move(value));
            return true;
        case Place::List:
            if (mValue.building())
                mValue.scalar(std::move(value));
            else
                mRows.otherRow(std::move(value));
            return true;
        case Place::Row:
            if (mValue.building())
                mValue.scalar(std::move(value));
            else
                mRows.value(mRowKey, std::move(value));
            return true;
        }
        return true;
    }

    bool begin(Json container) {
        // Counted before anything is built: level maxDepth is still taken, the next one is
        // refused. The false also stops Reader's recursion, which keeps its use of the stack
        // bounded.
        if (++mDepth > maxDepth) {
            mBroken = true;
            return false;
        }
        if (mDepth == 1) {
            if (!container.is_object())
                return notAnObject();
            mObject = true;
            mEnvelope.begin(std::move(container));
            return true;
        }
        switch (mPlace) {
        case Place::Envelope:
            // mAtListKey stays set until the next key at depth 1, so the depth test is what keeps
            // arrays further down from being taken for the list.
            if (mDepth == 2 && mAtListKey) {
                if (container.is_array()) {
                    enterList();
                    return true;
                }
                leaveList();
            }
            mEnvelope.begin(std::move(container));
            return true;
        case Place::List:
            // An object standing directly in the list is streamed as a row. An array there, with
            // whatever it holds, is collected in mValue and goes to otherRow() when it closes.
            if (!mValue.building() && container.is_object()) {
                mPlace = Place::Row;
                mRows.beginRow();
                return true;
            }
            mValue.begin(std::move(container));
            return true;
        case Place::Row:
            mValue.begin(std::move(container));
            return true;
        }
        return true;
    }

    bool end() {
        // While a value is being collected, the bracket belongs to it; otherwise it closes the row
        // or the list itself. mValue.end() is true just for the outermost bracket, so for
        // "a":[[1],[2]] the two inner ones pass quietly and the last one hands the value over.
        --mDepth;
        switch (mPlace) {
        case Place::Envelope:
            mEnvelope.end();
            return true;
        case Place::List:
            if (mValue.building()) {
                if (mValue.end())
                    mRows.otherRow(mValue.take());
            } else {
                mPlace = Place::Envelope;
            }
            return true;
        case Place::Row:
            if (mValue.building()) {
                if (mValue.end())
                    mRows.value(mRowKey, mValue.take());
            } else {
                mPlace = Place::List;
                mRows.endRow();
            }
            return true;
        }
        return true;
    }

    void enterList() {
        // For {"items":[1],"items":[2]} the element 1 is already with mRows and must be withdrawn
        // before 2 arrives. With a list, then 5, then a list, leaveList() and this line both call
        // restart() with no rows in between, so restart() has to bear that.
        if (mListedBefore)
            mRows.restart();
        // The key held something else before: the list is the reply's now.
        mEnvelope.root().erase(mListKey);
        mListed = true;
        mListedBefore = true;
        mPlace = Place::List;
    }

    // The list's key came again with something that is no list.
    void leaveList() {
        // The caller then stores the new value in the envelope, so the last value under the key
        // wins here too.
        if (mListed)
            mRows.restart();
        mListed = false;
    }

    bool notAnObject() {
        mObject = false;
        mBroken = true;
        return false;
    }

    // Held as a pointer, not copied, so the key's text must outlive the parse.
    const char *mListKey;
    ListRows &mRows;
    Builder mEnvelope;
    // Holds one value at a time: a list element that is no object, or an object or array inside a
    // row.
    Builder mValue;
    std::string mRowKey;
    Place mPlace = Place::Envelope;
    // Counts the list and its rows too, although no Builder holds them.
    int mDepth = 0;
    bool mAtListKey = false;
    bool mListed = false;
    // Unlike mListed it never goes back to false, so a list after a non-list still triggers
    // restart().
    bool mListedBefore = false;
    bool mObject = false;
    bool mBroken = false;
};

} // namespace

namespace {

// The reply's JSON read from its pieces and handed to the parse events as nlohmann's own parser
// hands them (the same grammar, the same strings, the same kinds of number), but a text's bytes
// are taken in runs rather than one by one: most of a long list's bytes are its texts.
class Reader {
public:
    Reader(Pieces &pieces, ListedParse &parse) : mPieces(pieces), mParse(parse) {}

    // One value and nothing after it but blanks.
    bool lone() {
        if (!value())
            return false;
        skipSpace();
        return peek() < 0 || broken();
    }

    // Unlike lone(), accepts a leading mark. It peeks before taking bytes, so a reply without the
    // mark loses nothing, while a mark cut short breaks the parse.
    bool document() {
        // A byte order mark may lead, whole.
        if (peek() == 0xEF && !(get() == 0xEF && get() == 0xBB && get() == 0xBF))
            return broken();
        if (!value())
            return false;
        skipSpace();
        return peek() < 0 || broken();
    }

private:
    // Loops because a piece may be empty. mDone keeps the source from being asked again after its
    // end, since a peek() there comes back here each time.
    bool fill() {
        while (mAt == mEnd) {
            if (mDone || !mPieces.next(mAt, mEnd)) {
                mDone = true;
                return false;
            }
        }
        return true;
    }
    // Gives a byte as 0 to 255, or -1 at the end. Without the cast, bytes from 0x80 up could turn
    // negative and 0xFF would look like the end.
    int peek() { return mAt != mEnd || fill() ? static_cast<unsigned char>(*mAt) : -1; }
    int get() { return mAt != mEnd || fill() ? static_cast<unsigned char>(*mAt++) : -1; }

    bool broken() { return mParse.fail(); }

    void skipSpace() {
        for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek())
            ++mAt;
    }

    bool value() {
        skipSpace();
        const int c = peek();
        // The first byte alone settles the kind of value. At the end of input c is -1, which falls
        // through to broken().
        switch (c) {
        case '{':
            ++mAt;
            return object();
        case '[':
            ++mAt;
            return array();
        case '"': {
            ++mAt;
            std::string text;
            return string(text) && mParse.string(text);
        }
        case 't':
            return literal("true") && mParse.boolean(true);
        case 'f':
            return literal("false") && mParse.boolean(false);
        case 'n':
            return literal("null") && mParse.null();
        default:
            if (c == '-' || (c >= '0' && c <= '9'))
                return number();
            return broken();
        }
    }

    bool object() {
        // The count of -1 means the size is not known beforehand, as nlohmann's text parser passes
        // it. A refusal needs no broken() here, because the event has already set mBroken.
        if (!mParse.start_object(std::size_t(-1)))
            return false;
        skipSpace();
        // The empty object is settled before the loop, so that after a comma a key is required:
        // {"a":1,} breaks at the closing brace.
        if (peek() == '}') {
            ++mAt;
            return mParse.end_object();
        }
        for (;;) {
            skipSpace();
            if (get() != '"')
                return broken();
            std::string key;
            if (!string(key) || !mParse.key(key))
                return false;
            skipSpace();
            if (get() != ':')
                return broken();
            if (!value())
                return false;
            skipSpace();
            const int c = get();
            if (c == '}')
                return mParse.end_object();
            if (c != ',')
                return broken();
        }
    }

    bool array() {
        if (!mParse.start_array(std::size_t(-1)))
            return false;
        skipSpace();
        // Likewise [] is settled here, and in [1,] value() meets the bracket and breaks.
        if (peek() == ']') {
            ++mAt;
            return mParse.end_array();
        }
        for (;;) {
            if (!value())
                return false;
            skipSpace();
            const int c = get();
            if (c == ']')
                return mParse.end_array();
            if (c != ',')
                return broken();
        }
    }

    bool literal(const char *word) {
        // Letters after the word are left unread: in truex the x reaches the caller, which expects
        // a comma, a closing bracket or the end.
        for (const char *at = word; *at; ++at)
            if (get() != static_cast<unsigned char>(*at))
                return broken();
        return true;
    }

    // After the opening quote, up to and with the closing one.
    bool string(std::string &out) {
        for (;;) {
            if (mAt == mEnd && !fill())
                return broken();
            // The run of plain characters in the piece at hand, taken at once.
            const char *run = mAt;
            while (mAt != mEnd) {
                const auto c = static_cast<unsigned char>(*mAt);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++mAt;
            }
            out.append(run, std::size_t(mAt - run));
            // The piece ended inside the text. Its run is already in out, so the next turn fetches
            // a new piece and starts a new run there; a text cut as ab and cd comes out as abcd.
            if (mAt == mEnd)
                continue;
            const int c = get();
            if (c == '"')
                return true;
            // JSON wants control characters escaped, so a raw line break inside a text is refused.
            if (c < 0x20)
                return broken();
            if (c == '\\') {
                if (!escape(out))
                    return broken();
            } else if (!multibyte(c, out)) {
                return broken();
            }
        }
    }

    // Gives -1 on a byte that is no hex digit and at the end of input. For 00e9 the value goes 0,
    // 0, 14, 233.
    int hex4() {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = get();
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    bool escape(std::string &out) {
        switch (get()) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        int code = hex4();
        // Covers a failed hex4() and a low surrogate with no high one before it.
        if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate takes its low one, escaped, at once.
            if (get() != '\\' || get() != 'u')
                return false;
            const int low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // For D83D and DE00: 0x3D shifted by 10 is 0xF400, plus 0x200, plus 0x10000, gives
            // U+1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        // Written as UTF-8 in the shortest form that fits: U+00E9 becomes C3 A9, U+20AC becomes E2
        // 82 AC, and U+1F600 becomes F0 9F 98 80.
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        return true;
    }

    // A character of two to four bytes, as UTF-8 allows them (no overlong forms, no surrogates,
    // nothing past U+10FFFF).
    bool multibyte(int lead, std::string &out) {
        int count = 0;
        int low = 0x80, high = 0xBF;
        // Four lead bytes narrow the range of the byte after them: E0 80 and F0 80 would be
        // overlong, ED A0 a surrogate, F4 90 past the last character. Leads 80 to C1 and F5 upward
        // fit no branch and are refused.
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        out += char(lead);
        for (int i = 0; i < count; ++i) {
            // get() fetches the next piece when needed, so a character may be split between two.
            // At the end of input -1 lies below low and is refused.
            const int c = get();
            if (c < low || c > high)
                return false;
            out += char(c);
            // The narrowed range holds for the second byte alone.
            low = 0x80;
            high = 0xBF;
        }
        return true;
    }

    bool digits(std::string &token) {
        bool any = false;
        for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
            token += char(c);
            ++mAt;
            any = true;
        }
        return any;
    }

    bool number() {
        std::string token;
        bool integer = true;
        if (peek() == '-') {
            token += '-';
            ++mAt;
        }
        // A leading zero stands alone: in 01 the token ends after the 0, and the caller then meets
        // a 1 where no digit may stand.
        if (peek() == '0') {
            token += '0';
            ++mAt;
        } else if (!digits(token)) {
            return broken();
        }
        if (peek() == '.') {
            token += '.';
            ++mAt;
            integer = false;
            if (!digits(token))
                return broken();
        }
        if (peek() == 'e' || peek() == 'E') {
            token += char(get());
            integer = false;
            if (peek() == '+' || peek() == '-')
                token += char(get());
            if (!digits(token))
                return broken();
        }
        const char *first = token.data();
        const char *last = first + token.size();
        if (integer) {
            // As nlohmann's parser: a whole number that does not fit its kind is read as a float.
            if (token.front() == '-') {
                Json::number_integer_t value = 0;
                if (const auto [end, error] = std::from_chars(first, last, value); error == std::errc())
                    return mParse.number_integer(value);
            } else {
                // The token is known to be digits, so the one possible error is the range:
                // 18446744073709551616, one past the largest value, drops to the float reading
                // below.
                Json::number_unsigned_t value = 0;
                if (const auto [end, error] = std::from_chars(first, last, value); error == std::errc())
                    return mParse.number_unsigned(value);
            }
        }
        // from_chars does not depend on the locale, so a point is the decimal sign everywhere.
        double value = 0;
        if (const auto [end, error] = std::from_chars(first, last, value); error == std::errc())
            return mParse.number_float(value, token);
        // Past the range of a double: nlohmann's own parser tells an overflow (an error) from an
        // underflow (a tiny number); it has the last word on these rare ones.
        try {
            return mParse.number_float(Json::parse(token).get<double>(), token);
        } catch (const Json::exception &) {
            return broken();
        }
    }

    Pieces &mPieces;
    ListedParse &mParse;
    const char *mAt = nullptr;
    const char *mEnd = nullptr;
    bool mDone = false;
};

// The whole reply as its one piece.
class OnePiece : public Pieces {
public:
    // Keeps a reference and hands out pointers into it, so the bytes must outlive the parse.
    explicit OnePiece(const QByteArray &bytes) : mBytes(bytes) {}
    bool next(const char *&begin, const char *&end) override {
        if (mTaken)
            return false;
        mTaken = true;
        begin = mBytes.constData();
        end = begin + mBytes.size();
        return true;
    }

private:
    const QByteArray &mBytes;
    bool mTaken = false;
};

// A reply that broke part-way has a half-built envelope; it is dropped here, and the caller sees
// the failure by the envelope being absent.
Listed outcomeOf(bool parsed, ListedParse &parse) {
    Listed out;
    if (!parsed || !parse.readable())
        return out;
    out.envelope = parse.envelope();
    out.list = parse.listed();
    return out;
}

} // namespace

Listed parseListed(const QByteArray &body, const char *listKey, ListRows &rows) {
    OnePiece piece(body);
    return parseListed(piece, listKey, rows);
}

// On false, part of a row may already be with rows, even a beginRow() with no endRow() after it,
// so the caller has to discard it.
bool parseListElement(const char *begin, const char *end, ListRows &rows) {
    class Span : public Pieces {
    public:
        Span(const char *b, const char *e) : mBegin(b), mEnd(e) {}
        bool next(const char *&b, const char *&e) override {
            if (mTaken)
                return false;
            mTaken = true;
            b = mBegin;
            e = mEnd;
            return true;
        }

    private:
        const char *mBegin;
        const char *mEnd;
        bool mTaken = false;
    } span(begin, end);
    // The list key is not consulted here: the parse starts inside the list, and one balanced value
    // never leads it back to the envelope.
    ListedParse parse("", rows);
    parse.enterListOfElement();
    Reader reader(span, parse);
    return reader.lone() && parse.readable();
}

Listed parseListed(Pieces &body, const char *listKey, ListRows &rows) {
    ListedParse parse(listKey, rows);
    Reader reader(body, parse);
    const bool parsed = reader.document();
    return outcomeOf(parsed, parse);
}

} // namespace json_reader
