#pragma once

// The forms a reply to a save or an upload may take, from a sound service and from a broken
// script or proxy, with what a server that answers so has done with what it was sent. The screens'
// tables run each save over all of them: a reply that does not plainly refuse is taken (nothing
// said, nothing sent again), and what was made is let go only once the list or the reload that
// follows shows it.

#include "support/fake_server.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace test_support {

struct ReplyForm {
    const char *name;
    ScriptedReply reply;
    // The client takes it: a 2xx that does not plainly refuse, unbroken.
    bool taken;
    // The server kept what it answers for, so the next list or reload shows it.
    bool stored;
    // The words of a plain refusal, which the page shows as they are.
    const char *refusal = nullptr;

    // What a page says after it: nothing when the list or reload shows it kept (whatever the reply
    // said), notShown when taken but not shown back, the refusal's own words, or failed.
    QString says(const QString &notShown, const QString &failed) const {
        if (stored)
            return QString();
        if (taken)
            return notShown;
        return refusal ? QString::fromUtf8(refusal) : failed;
    }
};

inline ScriptedReply servedAs(ScriptedReply reply, const QByteArray &contentType) {
    reply.contentType = contentType;
    return reply;
}

inline QList<ReplyForm> replyForms() {
    const QByteArray html = "text/html; charset=utf-8";
    return {
        {"empty", ScriptedReply::json(""), true, true},
        {"1 as text/html", servedAs(ScriptedReply::text("1"), html), true, true},
        {"JSON served as text/html",
         servedAs(ScriptedReply::json(R"({"status":"success","message":"Saved"})"), html), true, true},
        {"{} and kept", ScriptedReply::json("{}"), true, true},
        {"{} and not kept", ScriptedReply::json("{}"), true, false},
        {"message without status", ScriptedReply::json(R"({"message":"Upload failed: storage full"})"), true,
         false},
        {"success", ScriptedReply::json(R"({"status":"success"})"), true, true},
        {"error with message", ScriptedReply::json(R"({"status":"error","message":"Storage full"})"), false,
         false, "Storage full"},
        {"HTML error page",
         servedAs(ScriptedReply::text("<html><body><b>Fatal error</b></body></html>"), html), true, false},
        {"[]", ScriptedReply::json("[]"), true, false},
        {"500", ScriptedReply::withStatus(500), false, false},
        // The server may well have kept it: the client cannot tell, so it keeps it too.
        {"cut reply", ScriptedReply::broken(ScriptedReply::Failure::CloseMidBody), false, true},
    };
}

} // namespace test_support
