#include "Views/pending_screens.h"

#include <QLabel>
#include <QVBoxLayout>

PendingScreen::PendingScreen(const QString &title, QWidget *parent) : QWidget(parent), mTitle(title) {
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("screenTitle"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
