#pragma once

#include "base/common/json_listed.h"
#include "base/common/json_members.h"

#include <QDateTime>
#include <QString>

#include <QList>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <variant>
#include <vector>

// A record whose fields map one to one onto JSON keys is described once, as a list of fields in
// the order of its keys; that one list reads and writes it, so a key cannot be read under one
// spelling and written under another.
namespace record_fields {

template <class R> struct Field {
    enum class Kind { Text, TextOr, OptText, AsText, Integer, OptInteger, Date };
    using Member = std::variant<QString R::*, std::optional<QString> R::*, qint64 R::*,
                                std::optional<qint64> R::*, QDateTime R::*, DateAndTime R::*>;

    const char *key;
    Kind kind;
    Member member;
    const char *fallback = nullptr;

    // Required JSON string.
    static Field text(const char *key, QString R::*m) { return {key, Kind::Text, m}; }
    // JSON string; missing or null give `fallback`.
    static Field textOr(const char *key, QString R::*m, const char *fallback) {
        return {key, Kind::TextOr, m, fallback};
    }
    static Field optText(const char *key, std::optional<QString> R::*m) { return {key, Kind::OptText, m}; }
    // Any value as its text form; written back as that text.
    static Field asText(const char *key, QString R::*m) { return {key, Kind::AsText, m}; }
    static Field integer(const char *key, qint64 R::*m) { return {key, Kind::Integer, m}; }
    static Field optInteger(const char *key, std::optional<qint64> R::*m) {
        return {key, Kind::OptInteger, m};
    }
    // ISO-8601 both ways.
    static Field date(const char *key, QDateTime R::*m) { return {key, Kind::Date, m}; }
    // The same, kept as the text's date and time (see DateAndTime).
    static Field date(const char *key, DateAndTime R::*m) { return {key, Kind::Date, m}; }
};

template <class R> using Fields = std::vector<Field<R>>;

// One field from its member's value as found; null when the key is missing.
template <class R> void readField(R &record, const Field<R> &f, const Json *value) {
    namespace jr = json_reader;
    using K = typename Field<R>::Kind;
    switch (f.kind) {
    case K::Text:
        record.*std::get<QString R::*>(f.member) = jr::textOf(value, f.key);
        break;
    case K::TextOr:
        record.*std::get<QString R::*>(f.member) =
            jr::optTextOf(value, f.key).value_or(QString::fromUtf8(f.fallback));
        break;
    case K::OptText:
        record.*std::get<std::optional<QString> R::*>(f.member) = jr::optTextOf(value, f.key);
        break;
    case K::AsText:
        record.*std::get<QString R::*>(f.member) = jr::asTextOf(value, QStringLiteral("null"));
        break;
    case K::Integer:
        record.*std::get<qint64 R::*>(f.member) = jr::integerOf(value, f.key);
        break;
    case K::OptInteger:
        record.*std::get<std::optional<qint64> R::*>(f.member) = jr::optIntegerOf(value, f.key);
        break;
    case K::Date:
        if (const auto *kept = std::get_if<DateAndTime R::*>(&f.member))
            record.**kept = jr::dateAndTimeOf(value, f.key);
        else
            record.*std::get<QDateTime R::*>(f.member) = jr::dateOf(value, f.key);
        break;
    }
}

template <class R> void read(const Json &row, R &record, const Fields<R> &fields) {
    json_reader::Members members(row);
    for (const Field<R> &f : fields)
        readField(record, f, members.find(f.key));
}

// The rows of a reply's list, read straight from the reply's bytes.
template <class R> struct Listed {
    // The reply object without its list; none when the reply is no readable JSON object.
    std::optional<Json> envelope;
    // The records, or none when the list is missing, is no list, or holds a row that does not
    // read: one unreadable row makes the whole list unreadable, as with the rows read from JSON.
    std::optional<QList<R>> rows;
    // Why there are no rows.
    QString rowsError;
};

namespace detail {
// Reads each element of the list as read() reads a row: every field from its key, in the order
// of the fields, the first failure being the row's.
template <class R> class RecordRows : public json_reader::ListRows {
public:
    explicit RecordRows(const Fields<R> &fields) : mFields(fields), mSeen(fields.size()) {}

    QList<R> rows;
    std::optional<std::string> error;

    void beginRow() override {
        // Read in place: a record of many texts costs more to move than to fill.
        if (!error)
            mRecord = &rows.emplaceBack();
        std::fill(mSeen.begin(), mSeen.end(), false);
        mFailures.clear();
        mNext = 0;
    }
    void text(const std::string &key, std::string &value) override {
        const int at = fieldAt(key);
        if (at < 0 || error)
            return;
        const Field<R> &f = mFields[std::size_t(at)];
        using K = typename Field<R>::Kind;
        switch (f.kind) {
        case K::Text:
        case K::TextOr:
        case K::AsText:
            seen(at);
            mRecord->*std::get<QString R::*>(f.member) = json_reader::fromUtf8(value);
            return;
        case K::OptText:
            seen(at);
            mRecord->*std::get<std::optional<QString> R::*>(f.member) = json_reader::fromUtf8(value);
            return;
        default:
            readValue(at, Json(std::move(value)));
        }
    }
    void value(const std::string &key, Json &&value) override {
        const int at = fieldAt(key);
        if (at >= 0 && !error)
            readValue(at, value);
    }
    void endRow() override {
        if (error)
            return;
        for (std::size_t at = 0; at < mFields.size(); ++at)
            if (!mSeen[at])
                read(int(at), nullptr);
        if (!mFailures.empty())
            error = std::min_element(mFailures.begin(), mFailures.end())->second;
    }
    void otherRow(Json &&element) override {
        if (error)
            return;
        try {
            R record;
            record_fields::read(element, record, mFields);
            rows.append(std::move(record));
        } catch (const ReadError &e) {
            error = e.what();
        }
    }
    void restart() override {
        rows.clear();
        error.reset();
    }

private:
    // The field of a key: looked for after the last one found first, since rows come in the
    // order of their fields.
    int fieldAt(const std::string &key) {
        const std::size_t count = mFields.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = (mNext + i) % count;
            if (key == mFields[at].key) {
                mNext = at + 1;
                return int(at);
            }
        }
        return -1;
    }
    void seen(int at) {
        mSeen[std::size_t(at)] = true;
        // A key given twice is read from its last value, as in a parsed row.
        std::erase_if(mFailures, [at](const auto &failure) { return failure.first == at; });
    }
    void read(int at, const Json *value) {
        if (value)
            seen(at);
        try {
            readField(*mRecord, mFields[std::size_t(at)], value);
        } catch (const ReadError &e) {
            mFailures.emplace_back(at, e.what());
        }
    }
    void readValue(int at, const Json &value) { read(at, &value); }

    const Fields<R> &mFields;
    std::vector<bool> mSeen;
    std::vector<std::pair<int, std::string>> mFailures;
    std::size_t mNext = 0;
    // The row being read, the last of `rows`.
    R *mRecord = nullptr;
};
} // namespace detail

// Reads a reply whose member `listKey` lists records of R, straight from its bytes.
template <class R> Listed<R> readListed(const QByteArray &body, const char *listKey, const Fields<R> &fields) {
    detail::RecordRows<R> rows(fields);
    json_reader::Listed parsed = json_reader::parseListed(body, listKey, rows);
    Listed<R> out;
    out.envelope = std::move(parsed.envelope);
    if (!out.envelope)
        return out;
    if (!parsed.list)
        out.rowsError = QStringLiteral("payload is not a list");
    else if (rows.error)
        out.rowsError = QString::fromStdString(*rows.error);
    else
        out.rows = std::move(rows.rows);
    return out;
}

template <class R> Json write(const R &record, const Fields<R> &fields) {
    Json out = Json::object();
    for (const Field<R> &f : fields) {
        std::visit(
            [&](auto member) {
                const auto &value = record.*member;
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, QString> || std::is_same_v<V, std::optional<QString>>)
                    out[f.key] = json_reader::write(value);
                else if constexpr (std::is_same_v<V, qint64>)
                    out[f.key] = value;
                else if constexpr (std::is_same_v<V, std::optional<qint64>>)
                    out[f.key] = value ? Json(*value) : Json();
                else
                    out[f.key] = json_reader::utf8(json_reader::writeIso8601(value));
            },
            f.member);
    }
    return out;
}

} // namespace record_fields
