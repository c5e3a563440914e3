/*
 * Reads a category row, flattening its issue objects to a list of names, and writes those names as
 * bare texts.
 */
#include "base/support/issue_category_model.h"

namespace jr = json_reader;

IssueCategoryModel IssueCategoryModel::fromJson(const Json &row) {
    jr::object(row);
    IssueCategoryModel c;
    c.category = jr::text(row, "category");
    const Json issues = jr::any(row, "issues");
    // Checked explicitly because looping over a JSON null would run zero times and pass as an
    // empty list.
    if (!issues.is_array())
        throw ReadError("field \"issues\": not a list");
    for (const Json &issue : issues)
        c.issues << jr::text(jr::object(issue), "support_type");
    return c;
}

Json IssueCategoryModel::toJson() const {
    Json out = Json::object();
    out["category"] = jr::write(category);
    // Starting from an array makes a category without issues write [], not null.
    Json list = Json::array();
    for (const QString &issue : issues)
        list.push_back(jr::write(issue));
    out["issues"] = std::move(list);
    return out;
}
