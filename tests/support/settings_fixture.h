#pragma once

// The frame of the settings pages' tests: the service fixture, a main window on the home route,
// the messages it shows, and the server's answers scripted by action (or by path, for files);
// an action no test scripted is refused with "not scripted".

#include "support/message_recorder.h"
#include "support/service_fixture.h"
#include "views/settings/setting_screen.h"
#include "views/shell/navigator.h"

#include <functional>
#include <map>
#include <memory>

namespace test_support {

// The application-wide holders and the file picker that start-up registers beside the services,
// registered when the test has not put its own in place yet (after the service fixture).
void registerSettingsHolders();
// What the route table hands the settings screen: the registered services and holders.
SettingsParts settingsParts();

class SettingsFixture {
protected:
    using Answer = std::function<ScriptedReply(const RecordedRequest &)>;

    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MessageRecorder> messages;
    std::map<QByteArray, Answer> replies;
    // Answers by request path, before the actions.
    std::map<QByteArray, ScriptedReply> files;

    Navigator *nav() const { return window->navigator(); }
    LocalDatas &local() { return fx->local(); }
    HiveServices &hive() { return fx->hive(); }

    void reply(const QByteArray &action, const ScriptedReply &answer);
    void reply(const QByteArray &action, Answer answer);
    QList<RecordedRequest> sent(const QByteArray &action) const;

    // Before a test: no scripts, a fresh 1366x768 window on the home route.
    void openWindow();
    // After a test: the window gone, its deletions done and every reply settled.
    void closeWindow();
};

} // namespace test_support
