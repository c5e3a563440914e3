/*
 * Maps an addendum to and from its JSON row through one table of keys and members, which fromJson
 * and toJson share, so a field added there is both read and written.
 */
#include "base/notes/addendum.h"

#include "base/common/record_fields.h"

namespace {
using F = record_fields::Field<Addendum>;

const record_fields::Fields<Addendum> &fields() {
    // Built on the first call and then reused for each row. The two placeholder texts also stand
    // in fromJson and as the members' defaults in the header; change them together.
    static const record_fields::Fields<Addendum> table = {
        F::integer("id", &Addendum::id),
        F::integer("user_id", &Addendum::user_id),
        F::date("posteddate", &Addendum::posteddate),
        F::text("displayVisitDt", &Addendum::displayVisitDt),
        F::integer("provider_id", &Addendum::provider_id),
        F::text("practice_id", &Addendum::practice_id),
        F::text("audioFilePath", &Addendum::audioFilePath),
        F::text("file_name", &Addendum::file_name),
        F::text("file_size", &Addendum::file_size),
        F::text("audio_length", &Addendum::audio_length),
        F::text("audioType", &Addendum::audioType),
        F::textOr("transcribe_text", &Addendum::transcribe_text, "No Transcript available"),
        F::textOr("description", &Addendum::description, "No Notes available"),
    };
    return table;
}
} // namespace

Addendum Addendum::fromJson(const Json &row) {
    Addendum a;
    record_fields::read(row, a, fields());
    // An empty text says as little as a missing one: the screen shows the same placeholder.
    if (a.transcribe_text.isEmpty())
        a.transcribe_text = QStringLiteral("No Transcript available");
    // Only a text of length zero is replaced; one made of blanks stays. The placeholder sits in
    // the member itself, so later code sees it as ordinary text.
    if (a.description.isEmpty())
        a.description = QStringLiteral("No Notes available");
    return a;
}

Json Addendum::toJson() const {
    return record_fields::write(*this, fields());
}
