#pragma once

#include "base/common/json_reader.h"

#include <QByteArray>

#include <optional>
#include <string>

// A reply whose payload is a long list is read as it is parsed: each element of the list goes
// straight to its record, and only the rest of the reply is built as JSON. Building a long list as
// ordered JSON first, then reading it, takes several times the parse itself.
namespace json_reader {

// What the elements of a reply's list are handed to, in order.
class ListRows {
public:
    virtual ~ListRows() = default;
    // An element that is an object begins; its members follow, then endRow().
    virtual void beginRow() = 0;
    // A member whose value is a text, as parsed (the value may be moved from).
    virtual void text(const std::string &key, std::string &value) = 0;
    // A member with any other value: a number, a flag, null, or an object or list within the row.
    virtual void value(const std::string &key, Json &&value) = 0;
    virtual void endRow() = 0;
    // An element that is not an object.
    virtual void otherRow(Json &&element) = 0;
    // The list's key came again: the rows handed over so far are not the reply's.
    virtual void restart() = 0;
};

struct Listed {
    // The reply object without its list. None when the reply is no JSON, no object, or nests
    // deeper than maxDepth: the rows handed over are then not to be used.
    std::optional<Json> envelope;
    // The list's key held a list. Any other value under it stays in the envelope.
    bool list = false;
};

// Parses a reply whose member `listKey` is a list, handing that list's elements to `rows`.
// Everything else of the reply is read as parse() reads it.
Listed parseListed(const QByteArray &body, const char *listKey, ListRows &rows);
// Where the bytes of a reply still arriving come from, piece by piece.
class Pieces {
public:
    virtual ~Pieces() = default;
    // The next piece, [begin, end), which stays where it is until the parse is done; false at
    // the end.
    virtual bool next(const char *&begin, const char *&end) = 0;
};

// The same over bytes that are still arriving: read to their end as they come.
Listed parseListed(Pieces &body, const char *listKey, ListRows &rows);

// One element of such a list, given as its own bytes, handed to `rows` as parseListed hands each
// element (nesting counted as it is in the reply, the list inside the reply object). False when the
// bytes are not one JSON value.
bool parseListElement(const char *begin, const char *end, ListRows &rows);

} // namespace json_reader
