/*
 * Adds to the locator what the settings tests need beyond the service fixture, and runs a main
 * window against the fake API with replies scripted by action. Opening the window clears earlier
 * scripts, so a test sets its replies afterwards; each request looks up the script in force when
 * it arrives. Closing waits for outstanding replies before the message recorder goes.
 */
#include "support/settings_fixture.h"

#include "services/common/file_picker_services.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"
#include "services/server/api_services.h"
#include "state/account/details_bloc.h"
#include "state/common/theme_bloc.h"
#include "support/home_replies.h"
#include "support/waits.h"

#include <QtTest>

namespace test_support {

// Adds only what is missing, so a picker or holder registered beforehand stays in use. The theme
// holder is built over the store, which must be registered by then.
void registerSettingsHolders() {
    ServiceLocator &locator = get_it_bindings::getIt();
    if (!locator.isRegistered<DetailsBloc>())
        locator.registerSingleton(new DetailsBloc);
    if (!locator.isRegistered<ThemeBloc>())
        locator.registerSingleton(new ThemeBloc(locator.get<HiveServices>(), false));
    if (!locator.isRegistered<FilePickerServices>())
        locator.registerSingleton(new FilePickerServices);
}

SettingsParts settingsParts() {
    ServiceLocator &locator = get_it_bindings::getIt();
    return {locator.get<ApiServices>(),        locator.get<LocalDatas>(),  locator.get<HiveServices>(),
            locator.get<FilePickerServices>(), locator.get<DioServices>(), locator.get<ThemeBloc>(),
            locator.get<DetailsBloc>()};
}

void SettingsFixture::reply(const QByteArray &action, const ScriptedReply &answer) {
    replies[action] = [answer](const RecordedRequest &) { return answer; };
}

void SettingsFixture::reply(const QByteArray &action, Answer answer) {
    replies[action] = std::move(answer);
}

QList<RecordedRequest> SettingsFixture::sent(const QByteArray &action) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : fx->api.requests())
        if (actionOf(r) == action)
            out << r;
    return out;
}

void SettingsFixture::openWindow() {
    replies.clear();
    files.clear();
    fx->api.setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedReply> {
        // Files are matched by path before the action is looked up. A request with neither gets a
        // plain refusal, so a forgotten script shows up in its own words.
        if (const auto file = files.find(request.path); file != files.end())
            return file->second;
        const auto it = replies.find(actionOf(request));
        if (it == replies.end())
            return ScriptedReply::json(R"({"status":"error","message":"not scripted"})");
        return it->second(request);
    });
    messages = std::make_unique<MessageRecorder>();
    window = std::make_unique<MainWindow>();
    window->resize(1366, 768);
    window->show();
    nav()->push(QStringLiteral("/home"));
}

void SettingsFixture::closeWindow() {
    window.reset();
    // Destroys what was left to deleteLater before the wait for replies begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY_WITH_TIMEOUT(repliesSettled(fx->dio().dio()), 10000);
    messages.reset();
}

} // namespace test_support
