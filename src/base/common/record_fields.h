#pragma once

#include "base/common/json_members.h"

#include <QDateTime>
#include <QString>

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
                                std::optional<qint64> R::*, QDateTime R::*>;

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
};

template <class R> using Fields = std::vector<Field<R>>;

template <class R> void read(const Json &row, R &record, const Fields<R> &fields) {
    namespace jr = json_reader;
    jr::Members members(row);
    for (const Field<R> &f : fields) {
        using K = typename Field<R>::Kind;
        const Json *value = members.find(f.key);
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
            record.*std::get<QDateTime R::*>(f.member) = jr::dateOf(value, f.key);
            break;
        }
    }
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
