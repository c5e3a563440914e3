#pragma once

#include <QString>
#include <QVariant>

class QWidget;

// The route table: every screen is reached by name, compared exactly, case included.
class AppRoutes {
public:
    // The page of the first route whose name equals `name`; the error page when none does. An
    // argument of the wrong type throws std::invalid_argument.
    static QWidget *generateRoute(const QString &name, const QVariant &arg);
    // The page shown for a name the table does not know.
    static QWidget *errorRoute();
    // Every name of the table, in the order compared.
    static QStringList names();
};
