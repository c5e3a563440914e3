#pragma once

#include <QString>
#include <QVariant>

class QWidget;

// The route table: every screen is reached by name.
class AppRoutes {
public:
    static QWidget *generateRoute(const QString &name, const QVariant &arg);
};
