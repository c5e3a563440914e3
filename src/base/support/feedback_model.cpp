/*
 * Converts a feedback entry between its JSON row and three texts.
 */
#include "base/support/feedback_model.h"

namespace jr = json_reader;

FeedbackModel FeedbackModel::fromJson(const Json &row) {
    jr::object(row);
    // Filled by position, so this order must follow the member declarations; all three are
    // QStrings, and a swap would still compile.
    return {jr::asText(row, "id"), jr::text(row, "txt_content"), jr::text(row, "date")};
}

Json FeedbackModel::toJson() const {
    Json out = Json::object();
    out["id"] = jr::write(id);
    out["txt_content"] = jr::write(txt_content);
    out["date"] = jr::write(date);
    return out;
}
