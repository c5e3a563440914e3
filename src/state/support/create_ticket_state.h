#pragma once

#include "base/support/issue_category_model.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace create_ticket {

struct CreateTicketLoading {};
struct CreateTicketLoaded {
    QList<IssueCategoryModel> categories;
    // Why the last try did not create the ticket; the form keeps its entries.
    std::optional<QString> error;
};

using CreateTicketState = std::variant<CreateTicketLoading, CreateTicketLoaded>;

} // namespace create_ticket
