#pragma once

// Conditions for tests to wait on (QTRY_VERIFY), so that they wait for a state rather than for a
// time that a loaded machine may overrun.

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace test_support {

// No reply of the manager is under way: every request it sent has had its answer (or its failure),
// and the code that awaited the reply has resumed.
inline bool repliesSettled(const QNetworkAccessManager &manager) {
    const QList<QNetworkReply *> replies = manager.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    return std::none_of(replies.begin(), replies.end(),
                        [](const QNetworkReply *r) { return r->isRunning(); });
}

} // namespace test_support
