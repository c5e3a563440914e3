#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Whose a recording kept on this computer is. The provider who made it is marked in its file's name
// (a short digest of the provider id, never the id itself), so the mark goes wherever the file goes
// and survives a crash, a kill and a sign-out without a write of its own: a take of provider A is
// offered, listed and sent only in A's session. A file without a mark was made before recordings
// were marked, or while no provider was known: it belongs to whoever signs in.
//
// Names: a take "audio-<ms since the epoch>[-<mark>].wav"; a copy beside it
// "visit_<yyyy_MM_dd_HH_mm_ss>[_<n>][-<mark>].<extension>".
namespace recording_owners {

// The mark of a provider ("p" and 16 hexadecimal digits); empty for none.
QString markOf(const std::optional<QString> &providerId);
// The mark in the file's name; empty when it carries none.
QString markIn(const QString &path);
// Whether the recording is the provider's: it carries the provider's mark, or none at all.
bool belongsTo(const QString &path, const std::optional<QString> &providerId);
// "<base>-<mark>", or the base alone for an empty mark.
QString marked(const QString &base, const QString &mark);
// The file's name as the provider sees it: without the mark.
QString shownName(const QString &path);
// When the recording began: the time in its name (a take's start, or the stamp of its copy),
// else the file's last change.
QDateTime startedAt(const QString &path);

} // namespace recording_owners
