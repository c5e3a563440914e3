#include "base/common/json_listed.h"

#include <utility>
#include <vector>

namespace json_reader {

namespace {

// Builds one value from parse events, as the parser's own tree builder does: a repeated key
// keeps its first place and takes the last value.
class Builder {
public:
    bool building() const { return !mOpen.empty(); }
    void setKey(std::string &key) { mKey = std::move(key); }

    void begin(Json container) { mOpen.push_back(&place(std::move(container))); }
    // Closes the innermost container; true when that was the value's outermost.
    bool end() {
        mOpen.pop_back();
        return mOpen.empty();
    }
    // A value that is no container: when nothing is open it is the whole value.
    void scalar(Json value) { place(std::move(value)); }

    Json take() { return std::move(mRoot); }
    Json &root() { return mRoot; }

private:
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

class ListedParse : public nlohmann::json_sax<Json> {
public:
    ListedParse(const char *listKey, ListRows &rows) : mListKey(listKey), mRows(rows) {}

    bool readable() const { return mObject && !mBroken; }
    bool listed() const { return mListed; }
    Json envelope() { return mEnvelope.take(); }

    bool null() override { return scalar(Json()); }
    bool boolean(bool value) override { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t &) override { return scalar(Json(value)); }
    bool binary(binary_t &) override { return false; }

    bool string(string_t &value) override {
        if (mPlace == Place::Row && !mValue.building()) {
            mRows.text(mRowKey, value);
            return true;
        }
        return scalar(Json(std::move(value)));
    }

    bool key(string_t &key) override {
        if (mPlace == Place::Envelope && mDepth == 1) {
            mAtListKey = key == mListKey;
            mEnvelope.setKey(key);
        } else if (mPlace == Place::Row && !mValue.building()) {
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
        mBroken = true;
        return false;
    }

private:
    // Where the events of the moment go: the reply's own members, the list between its
    // elements, or the members of one row.
    enum class Place { Envelope, List, Row };

    bool scalar(Json value) {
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
        if (mListed)
            mRows.restart();
        mListed = false;
    }

    bool notAnObject() {
        mObject = false;
        mBroken = true;
        return false;
    }

    const char *mListKey;
    ListRows &mRows;
    Builder mEnvelope;
    Builder mValue;
    std::string mRowKey;
    Place mPlace = Place::Envelope;
    int mDepth = 0;
    bool mAtListKey = false;
    bool mListed = false;
    bool mListedBefore = false;
    bool mObject = false;
    bool mBroken = false;
};

} // namespace

Listed parseListed(const QByteArray &body, const char *listKey, ListRows &rows) {
    ListedParse parse(listKey, rows);
    Listed out;
    const char *begin = body.constData();
    if (!Json::sax_parse(begin, begin + body.size(), &parse) || !parse.readable())
        return out;
    out.envelope = parse.envelope();
    out.list = parse.listed();
    return out;
}

} // namespace json_reader
