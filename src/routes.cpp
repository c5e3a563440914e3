#include "routes.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// A screen of a later road: shows its title until the screen itself is built.
QWidget *titledPage(const QString &title) {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(title, page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}
} // namespace

QWidget *AppRoutes::generateRoute(const QString &name, const QVariant &arg) {
    Q_UNUSED(arg);
    if (name == QLatin1String("/"))
        return titledPage(QStringLiteral("KLVR"));
    return nullptr;
}
