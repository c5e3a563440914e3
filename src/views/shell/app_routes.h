#pragma once

#include <QString>
#include <QVariant>

#include <functional>

struct HomeFactories;
class QWidget;

// The route table: every screen is reached by name, compared exactly, case included.
class AppRoutes {
public:
    using RouteBuilder = std::function<QWidget *(const QString &name, const QVariant &arg)>;

    // The page of the first route whose name equals `name`; the error page when none does. An
    // argument of the wrong type throws std::invalid_argument. This table has no parts for the
    // home page: "/home" is the error page here (and logged); use withHome().
    static QWidget *generateRoute(const QString &name, const QVariant &arg);
    // The same table with the home page built from `home` (the program passes
    // home_wiring::factories()); a set with a factory left unset gives the error page for "/home".
    static RouteBuilder withHome(HomeFactories home);
    // The page shown for a name the table does not know.
    static QWidget *errorRoute();
    // Every name of the table, in the order compared.
    static QStringList names();
};
