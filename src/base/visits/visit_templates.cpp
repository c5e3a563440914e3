/*
 * Picks a new visit's template through a chain of fallbacks, where the first source that yields an
 * answer ends the search. The functions keep no state: they work on the lists and profile passed
 * in and return copies.
 */
#include "base/visits/visit_templates.h"

namespace visit_templates {

Choice serviceDefault() {
    return {QStringLiteral("128"), QStringLiteral("Default Template")};
}

std::optional<TemplateModel> profileDefault(const QList<TemplateModel> &own,
                                            const std::optional<UserInfo> &profile) {
    if (!profile)
        return std::nullopt;
    for (const TemplateModel &t : own)
        if (t.id == profile->defprompt_id)
            return t;
    return std::nullopt;
}

std::optional<TemplateModel> generalAt(const QList<TemplateModel> &general, std::optional<int> index) {
    if (!index || *index < 0 || *index >= general.size())
        return std::nullopt;
    return general.at(*index);
}

Choice choose(const std::optional<TemplateModel> &general, const std::optional<QString> &customName,
              const QList<TemplateModel> &own, const std::optional<UserInfo> &profile) {
    if (general)
        return {general->id, general->template_name};
    // A custom name settles the choice even when no template bears it: "B" against a list holding
    // only "A" gives id "128" with the name "B", and the profile's default is not consulted.
    if (customName) {
        for (const TemplateModel &t : own)
            if (t.template_name == *customName)
                return {t.id, *customName};
        return {serviceDefault().id, *customName};
    }
    if (const auto chosen = profileDefault(own, profile))
        return {chosen->id, chosen->template_name};
    return serviceDefault();
}

} // namespace visit_templates
