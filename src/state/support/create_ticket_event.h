#pragma once

#include "base/support/issue_category_model.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace create_ticket {

// Loads the support categories.
struct FecthIssueTypes {};
// Shows the form again with these categories.
struct UpdateDatas {
    QList<IssueCategoryModel> categories;
};
struct CreateTicket {
    std::optional<QString> attachmentPath;
    QString supportType;
    QString priority;
    QString description;

    bool operator==(const CreateTicket &) const = default;
};
// Reads the ticket list again for the ticket sent last, which the service took and the list did
// not show: nothing is sent.
struct FindTicket {};

using CreateTicketEvent = std::variant<FecthIssueTypes, UpdateDatas, CreateTicket, FindTicket>;

} // namespace create_ticket
