/*
 * Reads a text macro from a JSON row and writes it back in two shapes that differ only in carrying
 * the id.
 */
#include "base/notes/macros_model.h"

namespace jr = json_reader;

MacrosModel MacrosModel::fromJson(const Json &row) {
    jr::object(row);
    MacrosModel m;
    m.long_text = jr::text(row, "long_text");
    m.short_text = jr::text(row, "short_text");
    m.id = jr::optInteger(row, "id");
    return m;
}

Json MacrosModel::toJson() const {
    Json out = Json::object();
    // Tests presence, not value: an id of 0 is written as 0, and a missing one as an explicit
    // null.
    out["id"] = id ? Json(*id) : Json();
    out["short_text"] = jr::write(short_text);
    out["long_text"] = jr::write(long_text);
    return out;
}

Json MacrosModel::toInsetJson() const {
    Json out = Json::object();
    out["short_text"] = jr::write(short_text);
    out["long_text"] = jr::write(long_text);
    return out;
}
