#pragma once

#include "base/account/user_info.h"
#include "base/notes/template_model.h"

#include <QList>
#include <QString>

#include <optional>

// Which template a new visit is sent with. Both visit forms (the appointment form and the patient
// panel's) ask here, so that a visit never goes out with another template for the form it came
// from.
namespace visit_templates {

struct Choice {
    QString id;
    QString name;
    bool operator==(const Choice &) const = default;
};

// The service's own default template ("128", "Default Template"), which every provider has.
Choice serviceDefault();

// The provider's own template whose id is the profile's default template id, if any.
std::optional<TemplateModel> profileDefault(const QList<TemplateModel> &own,
                                            const std::optional<UserInfo> &profile);

// The general template at the position; none when the position is none or outside the list.
std::optional<TemplateModel> generalAt(const QList<TemplateModel> &general, std::optional<int> index);

// The template a save sends, online or not: the selected general template; else a chosen custom
// name with the id of the provider's first template of that name (the service default's id when
// none has it); else the profile's default among the provider's templates; else the service
// default.
Choice choose(const std::optional<TemplateModel> &general, const std::optional<QString> &customName,
              const QList<TemplateModel> &own, const std::optional<UserInfo> &profile);

} // namespace visit_templates
