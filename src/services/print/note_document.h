#pragma once

#include "base/account/user_info.h"
#include "base/notes/soap.h"
#include "services/print/pdf_layout.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

class ApiServices;
class DioServices;

// The printed note: the name line, the chosen sections in the note's own order and the closing
// lines, between the header and footer of the print settings.
namespace note_document {

class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Input {
    QString patientName;
    Soap soap;
    QStringList titles;
    std::optional<UserInfo> profile;
};

// The title run together with the name, or the name alone when it already starts with that
// title (whatever its case, dot or spacing).
QString titledName(const QString &title, const QString &name);

// The closing lines: "Regards,", title and name run together, specialty, practice.
QString closingText(const UserInfo &profile);

// A section's HTML as a document element. HTML the safe import cannot carry (its text would be
// lost) prints as its plain text instead.
pdf_layout::ElementPtr sectionContent(const QString &html);

// The body without header and footer; raises BuildError without a signed-in profile.
[[nodiscard]] QCoro::Task<QList<pdf_layout::ElementPtr>> body(Input input);

// The whole frame: header, footer and body, the print settings asked of `api` and their logos
// fetched by `dio`. Raises BuildError when the body cannot be made.
[[nodiscard]] QCoro::Task<pdf_layout::Frame> printPagetoDoc(ApiServices &api, DioServices &dio, Input input);

} // namespace note_document
