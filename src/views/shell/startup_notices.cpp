#include "views/shell/startup_notices.h"

#include "base/common/detached.h"
#include "services/common/hive_services.h"
#include "services/common/service_locator.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace startup_notices {

namespace {

bool gShown = false;

Choice okChoice() {
    Choice choice;
    choice.label = QStringLiteral("OK");
    choice.value = true;
    choice.objectName = QStringLiteral("okButton");
    return choice;
}

} // namespace

[[nodiscard]] QCoro::Task<QVariant> ask(QPointer<QWidget> context, QString text, QList<Choice> choices) {
    const QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return QVariant();
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("startupNotice"));
    theme_roles::setRole(frame, "outlinedDialog");
    frame->setMinimumWidth(420);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(16);
    QLabel *label = widgets::plainLabel(text, frame);
    label->setObjectName(QStringLiteral("title"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(17);
    label->setFont(font);
    theme_roles::setRole(label, "text");
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    QPushButton *first = nullptr;
    for (const Choice &choice : choices) {
        auto *button =
            new QPushButton(QString(choice.label).replace(QLatin1Char('&'), QStringLiteral("&&")), frame);
        button->setObjectName(choice.objectName);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        theme_roles::setRole(button, choice.role);
        QObject::connect(button, &QPushButton::clicked, frame, [navigator, value = choice.value] {
            if (navigator)
                navigator->pop(value);
        });
        row->addWidget(button, 1);
        if (!first)
            first = button;
    }
    column->addLayout(row);
    Navigator::OverlayOptions options;
    // Nothing is decided by a press beside the dialog or by Esc.
    options.barrierDismissible = false;
    options.onEscape = [navigator] {
        if (navigator)
            navigator->pop();
    };
    const int route = navigator->pushOverlay(frame, options, QStringLiteral("startup_notice"));
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    co_return co_await navigator->popped(route);
}

[[nodiscard]] QCoro::Task<> showNotices(QPointer<QWidget> home) {
    auto &locator = get_it_bindings::getIt();
    if (!locator.isRegistered<HiveServices>())
        co_return;
    // Queued recordings the store could not read back: how many, and where their audio is offered.
    if (const QString notice = locator.get<HiveServices>().takeQueueNotice(); !notice.isEmpty()) {
        QList<Choice> ok;
        ok.append(okChoice());
        co_await ask(home, notice, std::move(ok));
    }
}

void showOnFirstHome(QWidget *home) {
    if (gShown || !home)
        return;
    gShown = true;
    // Once the page stands in the navigator, so that the dialog goes over it.
    QTimer::singleShot(0, home,
                       [page = QPointer<QWidget>(home)] { detached(showNotices(page), "start-up notices"); });
}

namespace testing {
void reset() {
    gShown = false;
}
} // namespace testing

} // namespace startup_notices
