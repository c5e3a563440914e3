/*
 * Lets the provider replace their password. The constructor lays out three password fields and a
 * save button whose press runs save(). That checks the fields and starts the change() coroutine,
 * which has the sign-out confirmed, puts up a loader, sends the request and ends with a message or
 * on the landing screen. mBusy is set from the start of change() until the answer is in, so
 * another press meanwhile does nothing, and mLoaderRoute tells closeLoader() which route it may
 * pop.
 */
#include "views/settings/update_password.h"

#include "base/common/detached.h"
#include "base/common/logging.h"
#include "base/common/validators.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/widgets.h"
#include "views/settings/settings_widgets.h"
#include "views/shell/custom_app_bar.h"
#include "views/shell/navigator.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The field comes back without a parent; the constructor gives it one before it goes into the
// layout.
DecoratedTextField *passwordField(const QString &label, const QString &hint,
                                  std::function<std::optional<QString>(const QString &)> validator) {
    DecoratedTextField::Options options;
    options.label = label;
    options.hint = hint;
    options.isPassword = true;
    options.keyboardType = Qt::ImhHiddenText | Qt::ImhNoPredictiveText;
    options.validator = std::move(validator);
    return new DecoratedTextField(options);
}

} // namespace

UpdatePassword::UpdatePassword(ApiServices &api, const LocalDatas &local, HiveServices &hive, QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local), mHive(hive) {
    setObjectName(QStringLiteral("updatePassword"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    const int margin = sizes::scaledPx(10, this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(16);

    mOld = passwordField(QStringLiteral("Old Password"), QStringLiteral("Enter Old Password"),
                         &Validators::basicPasswordValidation);
    mNew = passwordField(QStringLiteral("New Password"), QStringLiteral("Enter New Password"),
                         &Validators::basicPasswordValidation);
    // The check reads mNew each time it runs, so it is given what New Password holds then, not
    // what it held when the fields were built.
    mConfirm = passwordField(
        QStringLiteral("Confirm Password"), QStringLiteral("Enter New Password"),
        [this](const QString &value) { return Validators::validatePasswordTextField(value, mNew->text()); });
    mOld->setObjectName(QStringLiteral("oldPassword"));
    mNew->setObjectName(QStringLiteral("newPassword"));
    mConfirm->setObjectName(QStringLiteral("confirmPassword"));
    // The width is a 30 percent share, but at least 260: a share of 200 px becomes 260, one of 400
    // px stays.
    const int fieldWidth = std::max(260, sizes::px(sizes::widthPercent(30, this)));
    for (DecoratedTextField *field : {mOld, mNew, mConfirm}) {
        field->setParent(content);
        field->setFixedWidth(fieldWidth);
        field->reserveErrorLine();
        column->addWidget(field, 0, Qt::AlignLeft);
    }
    column->addSpacing(14);
    mSave = settings_widgets::saveButton([this] { save(); }, content);
    mSave->setObjectName(QStringLiteral("savePassword"));
    column->addWidget(mSave, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Handed over last, because QScrollArea wants the content's layout in place before
    // setWidget().
    scroll->setWidget(content);
}

void UpdatePassword::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The first keys go into Old Password, unless the keyboard is walking the tabs: the arrows
    // stay with the tab bar.
    QTimer::singleShot(0, mOld, [this] {
        // By the time the zero timer fires the tab may be hidden again, and the focus must not be
        // pulled into a hidden field.
        if (isVisible() && !qobject_cast<QTabBar *>(QApplication::focusWidget()))
            mOld->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

void UpdatePassword::save() {
    if (mBusy)
        return;
    // Every field shows its message, not only the first that fails.
    const bool oldOk = mOld->validate();
    // Each result gets its own variable: calls chained with && would stop at the first failure and
    // leave the later fields unchecked.
    const bool newOk = mNew->validate();
    const bool confirmOk = mConfirm->validate();
    if (!oldOk || !newOk || !confirmOk)
        return;
    if (mOld->text() == mConfirm->text() || mOld->text() == mNew->text()) {
        ContextExtension::toSnack(this, samePasswordText);
        return;
    }
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    detached(change(QPointer<UpdatePassword>(this), mOld->text(), mNew->text(), mConfirm->text()),
             "password change");
}

// Pops only while the loader is still the top route. If it opened as route 7 and route 8 now lies
// over it, nothing is popped, since pop() would take the wrong page. An id of 0 stands for no
// loader.
void UpdatePassword::closeLoader() {
    Navigator *navigator = Navigator::of(this);
    if (mLoaderRoute && navigator && navigator->topRouteId() == mLoaderRoute)
        navigator->pop();
    mLoaderRoute = 0;
}

// Static, with the texts taken by value, because the page can be destroyed during any co_await.
// `self` then turns null and has to be tested again before each use after a suspension.
QCoro::Task<> UpdatePassword::change(QPointer<UpdatePassword> self, QString oldPassword, QString newPassword,
                                     QString confirmPassword) {
    // Both references are taken before the first suspension, so the code below can use them
    // without going through `self`.
    ApiServices &api = self->mApi;
    const LocalDatas &local = self->mLocal;
    self->mBusy = true;
    // An accepted change ends with a sign-out, which forgets the upload queue: the provider is
    // asked first, before anything is sent.
    if (!co_await CustomAppBar::confirmSignOut(self->mHive, QPointer<QWidget>(self.data()))) {
        if (self)
            self->mBusy = false;
        co_return;
    }
    if (!self)
        co_return;
    const QPointer<Navigator> navigator = Navigator::of(self);
    detached(ContextExtension::showPopUpLoader(self), "password change loader");
    // Whatever route is on top right after the loader call is remembered as the loader, so nothing
    // may be pushed between the two.
    if (navigator)
        self->mLoaderRoute = navigator->topRouteId();
    const ApiResult<> changed = co_await api.updatePassword(oldPassword, newPassword, confirmPassword);
    // Comes before the test of `self`, so the outcome is reported even when the page has gone in
    // the meantime.
    outcome_messages::show(local, changed);
    const bool accepted = changed.accepted();
    const bool failed = changed.failed();
    if (failed)
        qCDebug(klvrDev) << "the password change request failed";
    if (!self)
        co_return;
    self->closeLoader();
    self->mBusy = false;
    if (!accepted) {
        // Refused: the server's message is on show. Failed: nothing was said of it yet.
        if (failed)
            ContextExtension::toSnack(self, failedText);
        co_return;
    }
    co_await api.logout();
    // Only `navigator` is used after the logout, never `self`, as the page may not have outlived
    // the wait.
    if (navigator)
        ContextExtension::navigationPushRemoveUntil(navigator, QStringLiteral("/landing_screen"));
}
