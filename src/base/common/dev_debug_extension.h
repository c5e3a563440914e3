#pragma once

#include <QString>

#include <functional>
#include <optional>

// Logging and text clean-up on plain texts; callers turn other values into text first.
namespace DevDebugExtension {

// One record on the developer log: the label, "=> ", then the text. A label that already ends in
// "=>" gets a second "=> " right after it.
void toLog(const QString &text, const QString &label = QStringLiteral("dev log "));

// One console line "dev log => " + text. Lines go through a throttled printer: a burst of long
// output waits its turn instead of being dropped.
void toPrint(const QString &text);

// Where the throttled printer writes its lines (standard output unless replaced); an empty
// function restores standard output.
void setPrintSink(std::function<void(const QString &line)> sink);

// The first character in upper case, the rest unchanged.
QString capitalize(const QString &text);

// Shortens a label for display: up to 37 characters it is only capitalised; longer, it is cut to
// `max` characters (kept whole below `max`), or without a maximum to 35 characters and "...".
QString makeSmall(const QString &text, std::optional<int> max = std::nullopt);

// Plain text from a fragment of HTML: tags dropped, entities decoded, ends trimmed.
QString removeTags(const QString &text);

// A category label with its count back to the category's key: "Completed (12)" gives "completed".
QString removeInt(const QString &text);

} // namespace DevDebugExtension
