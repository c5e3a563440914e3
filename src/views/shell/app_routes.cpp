/*
 * Turns a route name and its argument into a new page widget. A table pairs each name with a
 * builder, which checks the argument, creates the page with the services it needs and, for some
 * pages, registers state holders that are made on first request. generateRoute() looks the name up
 * and answers an unknown one with the error page, while an argument of the wrong type throws
 * std::invalid_argument. The home page needs parts from outside, so a navigator that has to reach
 * it uses the function from withHome() instead.
 */
#include "views/shell/app_routes.h"

#include "base/common/logging.h"
#include "base/common/route_models.h"
#include "services/common/app_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/common/service_locator.h"
#include "services/common/store_retrive_keys.h"
#include "services/server/dio_services.h"
#include "state/account/details_bloc.h"
#include "state/account/forgot_password_bloc.h"
#include "state/common/theme_bloc.h"
#include "state/notes/notes_bloc.h"
#include "state/support/create_ticket_bloc.h"
#include "state/support/feedback_bloc.h"
#include "state/support/ticket_bloc.h"
#include "state/visits/appointment_form_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "views/account/forgot_password_screen.h"
#include "views/account/landing_screen.h"
#include "views/common/custom_web_view.h"
#include "views/notes/full_screen_view_notes.h"
#include "views/notes/print_screen.h"
#include "views/onboarding/custom_pricing_form.h"
#include "views/onboarding/pc_ehr_information_screen.h"
#include "views/onboarding/pc_scribe_choosing_screen.h"
#include "views/onboarding/pc_scribe_details_getting_screen.h"
#include "views/onboarding/pc_sign_up_complete_screen.h"
#include "views/onboarding/pc_signup_screen.h"
#include "views/onboarding/pc_subscription_form_filling_screen.h"
#include "views/onboarding/pc_subscription_screen.h"
#include "views/onboarding/sign_up_screen_new.h"
#include "views/settings/setting_screen.h"
#include "views/shell/navigator.h"
#include "views/shell/pending_screen.h"
#include "views/shell/splash_screen.h"
#include "views/shell/startup_notices.h"
#include "views/support/create_ticket_screen.h"
#include "views/support/feedback_screen.h"
#include "views/support/ticket_chat_screen.h"
#include "views/support/tickets_screen.h"
#include "views/visits/about_screen.h"
#include "views/visits/add_patient_form.h"
#include "views/visits/appointment_creation_screen.h"
#include "views/visits/home_factories.h"
#include "views/visits/home_screen_pc.h"

#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace {
// Each builder hands the page and its state holders what they need from `services`.
using Builder = std::function<QWidget *(const AppServices &services, const QVariant &)>;

// Asks for the exact type, not merely a convertible one. An int 1 for "/web_view" could be
// converted to bool, but is refused here, so a caller's mistake shows at once instead of as a
// silently converted value. An absent argument, being an invalid variant, is refused too.
template <typename T> T argumentAs(const QVariant &arg, const char *route) {
    if (!arg.canConvert<T>() || arg.metaType() != QMetaType::fromType<T>())
        throw std::invalid_argument(std::string("wrong argument type for route ") + route);
    return arg.value<T>();
}

// The length has to match exactly, so the builders can read the entries by index without further
// bounds checks: a list of four for "/add_patient" throws here, before at(4) is reached. The types
// of the entries are left to the builder.
QVariantList listArgument(const QVariant &arg, qsizetype size, const char *route) {
    if (arg.metaType() != QMetaType::fromType<QVariantList>() || arg.toList().size() != size)
        throw std::invalid_argument(std::string("wrong argument for route ") + route);
    return arg.toList();
}

// The counterpart of argumentAs() for one entry of a list, with the same exact match: an int where
// a bool belongs throws. The different message tells a wrong entry from a wrong argument as a
// whole.
template <typename T> T entryAs(const QVariant &entry, const char *route) {
    if (entry.metaType() != QMetaType::fromType<T>())
        throw std::invalid_argument(std::string("wrong argument entry for route ") + route);
    return entry.value<T>();
}

// An entry that may be left empty (an invalid or null variant).
template <typename T> std::optional<T> optionalEntry(const QVariant &entry, const char *route) {
    if (!entry.isValid() || entry.isNull())
        return std::nullopt;
    // Only emptiness is forgiven; an entry that holds a value of another type still throws.
    return entryAs<T>(entry, route);
}

// A holder made by `make` the first time the screen asks for it (the parts it is handed are asked
// for then), with its first event added then.
template <typename T, typename Event, typename Make> void provideWithFirstEvent(QWidget *page, Make make) {
    // `make` is captured by copy, because the holder is built on the page's first request, long
    // after this function and its parameter are gone. The event is added inside the same lambda,
    // so it goes in once, right as the holder is created, and a page that never asks starts no
    // loading.
    BlocProvider::provideLazily<T>(page, [make] {
        T *bloc = make();
        bloc->add(Event{});
        return bloc;
    });
}

// The one spelling of the home route, shared by the table and withHome(). Were it written out in
// both, a change to one would send the home page to the table's entry, which has no parts to give.
const QString &homeRouteName() {
    static const QString name = QStringLiteral("/home");
    return name;
}

// Answers with the error page instead of throwing when the parts are null or incomplete, and logs
// which ones are absent. `parts` is only borrowed and has to stay valid for the length of the
// call.
QWidget *homeRoute(const AppServices &services, const HomeFactories *parts) {
    // The home page has no parts of its own; building it without the ones it is given would
    // show an empty shell as if it were the real page.
    if (!parts) {
        qCCritical(klvrDev) << "The home page was asked for without its parts";
        return AppRoutes::errorRoute();
    }
    if (const QStringList missing = parts->missing(); !missing.isEmpty()) {
        qCCritical(klvrDev) << "The home page was asked for without" << missing.join(QStringLiteral(", "));
        return AppRoutes::errorRoute();
    }
    // Set only after both checks have passed, so a refused request does not count as an opened
    // home page.
    services.local().homeOpened = true;
    auto *page = new HomeScreenPc(*parts, services.local(), services.files());
    // These holders need nothing from `services`, so their lambdas capture nothing.
    BlocProvider::provideLazily<HomeScreenPcBloc>(page, [] { return new HomeScreenPcBloc; });
    BlocProvider::provideLazily<NotesBloc>(page, [] { return new NotesBloc; });
    startup_notices::showOnFirstHome(page, services.local());
    return page;
}

// Built once, on first use, and shared by the lookup and names(). The names are compared as whole
// strings, and some start without a slash, so "/print_screen" does not find "print_screen". The
// first match wins, so a second entry under the same name would never be reached. Services are
// passed in on each call and must not be stored in the table, which lives until the program ends.
const std::vector<std::pair<QString, Builder>> &table() {
    static const std::vector<std::pair<QString, Builder>> routes = {
        {QStringLiteral("/"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             return new SplashScreen(services.hive(), services.api(), services.local(),
                                     services.deviceInfo());
         }},
        {homeRouteName(),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             // Without the parts from withHome() this entry can only give the error page. It is
             // still listed, so that names() includes the home route.
             return homeRoute(services, nullptr);
         }},
        {QStringLiteral("/sign_up_screen_new"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             return new SignUpScreenNew(services.api(), services.local());
         }},
        {QStringLiteral("/forgot_password_screen"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             auto *page = new ForgotPasswordScreen;
             // `services` is captured by copy, here and in the similar builders below. The
             // reference the builder receives points to a temporary made in generateRoute(), which
             // is gone by the time the page asks for its holder.
             BlocProvider::provideLazily<ForgotPasswordBloc>(
                 page, [services] { return new ForgotPasswordBloc(services.api(), services.local()); });
             return page;
         }},
        {QStringLiteral("/contact_us_screen"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             return new CustomPricingForm(services.api(), services.local());
         }},
        {QStringLiteral("/landing_screen"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             return new LandingScreen(services.api(), services.hive(), services.local());
         }},
        {QStringLiteral("/web_view"),
         [](const AppServices &, const QVariant &arg) -> QWidget * {
             return new CustomWebView(argumentAs<bool>(arg, "/web_view"));
         }},
        {QStringLiteral("/sample_Web"),
         [](const AppServices &, const QVariant &arg) -> QWidget * {
             return new CustomSampleWebView(argumentAs<QString>(arg, "/sample_Web"));
         }},
        {QStringLiteral("/settings_screen"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             // The theme and the profile's holders are start-up's application-wide ones.
             ServiceLocator &locator = get_it_bindings::getIt();
             return new SettingScreen({services.api(), services.local(), services.hive(), services.files(),
                                       services.dio(), locator.get<ThemeBloc>(), locator.get<DetailsBloc>()});
         }},
        {QStringLiteral("/record_screen_mac"),
         [](const AppServices &, const QVariant &arg) -> QWidget * {
             // Called for its check alone and the value is dropped: a wrong argument throws here
             // although the page shown does not use it.
             argumentAs<RecordRouteModel>(arg, "/record_screen_mac");
             return new PendingScreen(QStringLiteral("Recording"));
         }},
        {QStringLiteral("/add_patient"),
         [](const AppServices &services, const QVariant &arg) -> QWidget * {
             // The list is positional, so its order is a contract with whoever opens the route.
             // One for a picked file could be an empty variant, a duration text, a path, true and
             // an empty variant. Entries 0 and 4 may be empty, but must still be present to make
             // up the five.
             const QVariantList list = listArgument(arg, 5, "/add_patient");
             // 0: the visit kind (none for a picked file), 1: the duration text, 2: the file, 3: the
             // completed flag, 4: the paused visit's ids or none.
             const std::optional<bool> isDictate = optionalEntry<bool>(list.at(0), "/add_patient");
             // The entries are all read before the page is created, so a wrong one throws without
             // leaving a half-built widget behind.
             const QString duration = entryAs<QString>(list.at(1), "/add_patient");
             const QString path = entryAs<QString>(list.at(2), "/add_patient");
             const bool completed = entryAs<bool>(list.at(3), "/add_patient");
             const std::optional<PausedData> paused = optionalEntry<PausedData>(list.at(4), "/add_patient");
             ApiServices &api = services.api();
             // The arguments part ways here: the visit kind, path and duration go to the form,
             // while the completed flag and the paused visit go to its state holder below.
             auto *page = new AddPatientForm(api, services.local(),
                                             get_it_bindings::getIt().get<NetworkConnectionChecker>(),
                                             isDictate, path, duration);
             LocalDatas &local = services.local();
             // The references are bound to the service objects themselves, not to the short-lived
             // `services`, and the two values are copied, since the list they came from does not
             // last until the holder is made.
             BlocProvider::provideLazily<AddAppointmentBloc>(page, [&api, &local, completed, paused] {
                 return new AddAppointmentBloc(api, local, completed, paused);
             });
             return page;
         }},
        {QStringLiteral("/create_appointment"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             ApiServices &api = services.api();
             auto *page = new AppointmentCreationScreen(api, services.local());
             LocalDatas &local = services.local();
             BlocProvider::provideLazily<CreateAppointmentBloc>(
                 page, [&api, &local] { return new CreateAppointmentBloc(api, local); });
             return page;
         }},
        {QStringLiteral("/show_audio"),
         [](const AppServices &, const QVariant &arg) -> QWidget * {
             // As with the recording route, only the type is checked and the value is not kept.
             argumentAs<AudioPlayerModel>(arg, "/show_audio");
             return new PendingScreen(QStringLiteral("Audio"));
         }},
        {QStringLiteral("/feedback_screen"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             auto *page = new FeedbackScreen;
             provideWithFirstEvent<FeedbackBloc, FeedbackBloc::FecthFeedBack>(
                 page, [services] { return new FeedbackBloc(services.api(), services.local()); });
             return page;
         }},
        {QStringLiteral("/tickets_screen"),
         [](const AppServices &services, const QVariant &arg) -> QWidget * {
             auto *page = new TicketsScreen(StoreRetriveKeys::baseUrl(), services.dio().dio());
             // A notification about one ticket opens that ticket once the list has come.
             if (arg.typeId() == QMetaType::QString)
                 page->openWhenListed(arg.toString());
             // Registered after openWhenListed(), and the fetch starts only when the page asks for
             // the holder, so the wanted ticket is noted before the list can arrive.
             provideWithFirstEvent<TicketBloc, TicketBloc::FecthTicket>(
                 page, [services] { return new TicketBloc(services.api(), services.local()); });
             return page;
         }},
        {QStringLiteral("/ticket_chat_screen"),
         [](const AppServices &services, const QVariant &arg) -> QWidget * {
             // Taken as a local copy so that it can be moved into the page; the caller's variant
             // keeps its own.
             Ticket ticket = argumentAs<Ticket>(arg, "/ticket_chat_screen");
             return new TicketChatScreen(std::move(ticket), services.api(), services.local(),
                                         services.dio().dio());
         }},
        {QStringLiteral("/create_ticket_screen"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             auto *page = new CreateTicketScreen(services.files());
             provideWithFirstEvent<CreateTicketBloc, CreateTicketBloc::FecthIssueTypes>(
                 page, [services] { return new CreateTicketBloc(services.api(), services.local()); });
             return page;
         }},
        {QStringLiteral("/about_screent"),
         [](const AppServices &, const QVariant &arg) -> QWidget * {
             return new AboutScreen(argumentAs<QString>(arg, "/about_screent"));
         }},
        {QStringLiteral("/full_screen"),
         [](const AppServices &, const QVariant &arg) -> QWidget * {
             return new FullScreenViewNotes(argumentAs<Soap>(arg, "/full_screen"));
         }},
        {QStringLiteral("/pc_signup_screen"),
         [](const AppServices &, const QVariant &) -> QWidget * { return new PcSignupScreen; }},
        {QStringLiteral("/pc_subscription_screen"),
         [](const AppServices &, const QVariant &) -> QWidget * { return new PcSubscriptionScreen; }},
        {QStringLiteral("pc_scribe_choosing_screen"),
         [](const AppServices &services, const QVariant &arg) -> QWidget * {
             // The subscription details must be there and of the right type, but are not passed on
             // to the page.
             argumentAs<SubscriptionDetails>(arg, "pc_scribe_choosing_screen");
             return new PcScribeChoosingScreen(services.api(), services.local(), services.dio().dio());
         }},
        {QStringLiteral("pc_subscription_forms_screen"),
         [](const AppServices &, const QVariant &) -> QWidget * {
             return new PcSubscriptionFormFillingScreen;
         }},
        {QStringLiteral("pc_scribe_details_getting_screen"),
         [](const AppServices &, const QVariant &) -> QWidget * { return new PcScribeDetailsGettingScreen; }},
        {QStringLiteral("pc_ehr_information_screen"),
         [](const AppServices &, const QVariant &) -> QWidget * { return new PcEhrInformationScreen; }},
        {QStringLiteral("pc_sign_up_complete_screen"),
         [](const AppServices &services, const QVariant &) -> QWidget * {
             return new PcSignUpCompleteScreen(services.dio().dio());
         }},
        {QStringLiteral("print_screen"),
         [](const AppServices &services, const QVariant &arg) -> QWidget * {
             const QVariantList list = listArgument(arg, 3, "print_screen");
             // The three types are tested before any value is read, because value<Soap>() on a
             // variant of another type would quietly give a default-constructed one, and an empty
             // note would be printed.
             if (list[0].metaType() != QMetaType::fromType<QString>() ||
                 list[1].metaType() != QMetaType::fromType<Soap>() ||
                 list[2].metaType() != QMetaType::fromType<QStringList>())
                 throw std::invalid_argument("wrong argument for route print_screen");
             return new PrintScreen(services.local(), services.api(), services.dio(), list[0].toString(),
                                    list[1].value<Soap>(), list[2].toStringList());
         }},
    };
    return routes;
}
} // namespace

// The page has no parent, so the caller has to take it over. A new one is made on each call, which
// lets several unknown routes be open at once.
QWidget *AppRoutes::errorRoute() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("404 Not Found"), page);
    QFont font = label->font();
    font.setPointSize(24);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

// The lookup walks the table in order and is case-sensitive. Exceptions from a builder are not
// caught here, so a caller has to expect std::invalid_argument for a bad argument, but not for an
// unknown name.
QWidget *AppRoutes::generateRoute(const QString &name, const QVariant &arg) {
    for (const auto &[routeName, build] : table()) {
        // The AppServices object lives only until the builder returns; whatever a page needs later
        // has to be copied or bound to the service itself.
        if (routeName == name)
            return build(AppServices(get_it_bindings::getIt()), arg);
    }
    return errorRoute();
}

// The parts are moved into the returned function and live as long as it does, so the pointer
// handed to homeRoute() is valid on each call. They are reused every time the home page is opened,
// not used up by the first.
AppRoutes::RouteBuilder AppRoutes::withHome(HomeFactories home) {
    return [home = std::move(home)](const QString &name, const QVariant &arg) -> QWidget * {
        // Tested before the table is asked, since the table's own home entry would give the error
        // page.
        if (name == homeRouteName())
            return homeRoute(AppServices(get_it_bindings::getIt()), &home);
        return generateRoute(name, arg);
    };
}

// Lists the names in table order, the home route included, whether or not a route needs an
// argument.
QStringList AppRoutes::names() {
    QStringList out;
    for (const auto &entry : table())
        out.append(entry.first);
    return out;
}
