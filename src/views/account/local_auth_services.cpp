/*
 * Shows a full-window passcode page and turns its outcome into a bool that callers can await.
 * LocalAuthServices pushes a PasscodeDialog as an overlay route and waits for that route to be
 * popped. In the dialog, the buttons and the keyboard feed one entry; when it is full, it is
 * either kept and confirmed or checked against HiveServices, and finish() slides the page away
 * before popping the route with the result. Flags for clearing, storing and closing, together with
 * the route's place on the stack, decide whether input counts. Work that outlives a call runs in
 * detached coroutines, which hold the dialog by QPointer and test it after each wait.
 */
#include "views/account/local_auth_services.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/logging.h"
#include "services/account/biometrics.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>
#include <exception>

using namespace std::chrono_literals;

namespace {

const QString setTitle = QStringLiteral("Set Passcode");
const QString confirmTitle = QStringLiteral("Confirm Passcode");
const QString enterTitle = QStringLiteral("Enter Passcode");
const QString wrongHint = QStringLiteral("Wrong passcode. Please try again.");
const QString mismatchHint = QStringLiteral("The passcodes do not match. Please try again.");
// Why the fingerprint button did not unlock: no reader set up, the check locked, or not recognised.
const QString noReaderHint =
    QStringLiteral("No fingerprint reader is set up on this computer. Please enter your passcode.");
const QString lockedOutHint =
    QStringLiteral("Fingerprint sign-in is locked for now. Please enter your passcode.");
const QString notRecognisedHint =
    QStringLiteral("Your fingerprint could not be confirmed. Please enter your passcode.");
const QString forgotTitle =
    QStringLiteral("Forgot your passcode?\n Simply sign in again to create a new one");
const QString authReason = QStringLiteral("Please authenticate to log in");

// Wrong entries are counted per dialog, and the count starts again after each alert.
constexpr int wrongEntriesBeforeAlert = 3;

// The platform's check as the lock asks for it; its error code says why it could not run.
[[nodiscard]] QCoro::Task<biometrics::Result> platformCheck() {
    // Both the fingerprint button and LocalAuthServices::authenticate come through here, so they
    // ask with the same options.
    biometrics::Options options;
    options.biometricOnly = false;
    options.useErrorDialogs = false;
    options.stickyAuth = false;
    options.sensitiveTransaction = true;
    QCoro::Task<biometrics::Result> checking = biometrics::authenticate(authReason, options);
    co_return co_await checking;
}
// How long a refused entry stays on show before the circles empty.
constexpr auto clearPause = 300ms;
constexpr auto slideDuration = 300ms;
// The page starts (and ends) this many of its own heights below its place.
constexpr double slideDistance = 2.4;
constexpr double backdropBlurSigma = 3.5;
constexpr int barrierAlpha = 51; // black at 20%

constexpr int dotSize = 16;
constexpr int dotSpacing = 12;
constexpr int keySize = 72;

// The window as it was when the dialog opened, blurred, for the moments the page is sliding.
QPixmap blurredSnapshot(QWidget *window) {
    QImage source = window->grab().toImage();
    if (source.isNull())
        return QPixmap();
    // With the ratio at 1, scene units equal image pixels. A 400 by 800 window on a screen with
    // ratio 2 gives an image of 800 by 1600; left at 2, the pixmap would fill only a quarter of
    // the area rendered below.
    source.setDevicePixelRatio(1.0);
    QGraphicsScene scene;
    QGraphicsPixmapItem *item = scene.addPixmap(QPixmap::fromImage(source));
    auto *effect = new QGraphicsBlurEffect;
    // The blur effect's radius spans about three standard deviations.
    effect->setBlurRadius(backdropBlurSigma * 3.0);
    effect->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    // The item takes ownership of the effect and the scene owns the item, so both are gone when
    // the local scene is.
    item->setGraphicsEffect(effect);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted.
        QPainter painter(&out);
        scene.render(&painter, QRectF(out.rect()), QRectF(out.rect()));
    }
    return QPixmap::fromImage(out);
}

// The callback draws in a space of 28 by 28 pixels with the pen already set; the shapes below use
// those coordinates.
QIcon drawnIcon(const QColor &colour, const std::function<void(QPainter &)> &draw) {
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    return QIcon(pixmap);
}

QIcon fingerprintIcon(const QColor &colour) {
    return drawnIcon(colour, [](QPainter &p) {
        const QPointF centre(14, 15);
        for (int ring = 0; ring < 4; ++ring) {
            // Half-axes of the ring's ellipse: they grow from 2.5 by 4 for the innermost to 11.5
            // by 13.6 for the outermost.
            const double rx = 2.5 + ring * 3.0;
            const double ry = 4.0 + ring * 3.2;
            const QRectF box(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry);
            // Loops open at the bottom, the outer ones a little more than the inner.
            const int open = 40 + ring * 12;
            // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock, so
            // 270 degrees is the bottom. For the innermost ring open is 40: the arc starts at 230
            // and runs 280 degrees clockwise over the top, which leaves a gap of 80 degrees
            // centred on the bottom.
            p.drawArc(box, (270 - open) * 16, -(360 - 2 * open) * 16);
        }
    });
}

QIcon backspaceIcon(const QColor &colour) {
    return drawnIcon(colour, [](QPainter &p) {
        QPainterPath outline;
        outline.moveTo(3, 14);
        outline.lineTo(9, 7);
        outline.lineTo(25, 7);
        outline.lineTo(25, 21);
        outline.lineTo(9, 21);
        outline.closeSubpath();
        p.drawPath(outline);
        p.drawLine(QPointF(13, 10.5), QPointF(20, 17.5));
        p.drawLine(QPointF(20, 10.5), QPointF(13, 17.5));
    });
}

QPushButton *keyButton(const QString &name, QWidget *parent) {
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    // The keys never take the focus, so after a click the keyboard still types into the dialog's
    // keyPressEvent.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(keySize, keySize);
    return button;
}

Navigator::OverlayOptions dialogOverlay() {
    Navigator::OverlayOptions options;
    // The page covers the window and draws its own barrier over the blurred backdrop.
    options.barrierDismissible = false;
    options.barrierColor = Qt::transparent;
    return options;
}

// The order matters. The snapshot is taken while the dialog is being constructed, before it is on
// screen, so the page is not in its own backdrop. The route id exists only after the push, and
// until setRouteId has run the dialog refuses input.
int pushDialog(AppLockParts parts, Navigator *navigator, PasscodeDialog::Mode mode, bool canCancel) {
    auto *dialog =
        new PasscodeDialog(parts, mode, LocalAuthServices::pinLength, canCancel, blurredSnapshot(navigator));
    const int route = navigator->pushOverlay(dialog, dialogOverlay(), QStringLiteral("passcode"));
    dialog->setRouteId(route);
    return route;
}

// Gives callers without a navigator something to await; false reads the same as a dialog that was
// cancelled.
[[nodiscard]] QCoro::Task<bool> noResult() {
    co_return false;
}

// The route's outcome as the dialog's result: a route removed from under it (a sign-out) is false.
[[nodiscard]] QCoro::Task<bool> dialogResult(Navigator *navigator, int route) {
    QCoro::Task<QVariant> popped = navigator->popped(route);
    const QVariant value = co_await popped;
    // An empty QVariant converts to false, so a route that ended without a value counts as not
    // passed.
    co_return value.toBool();
}

} // namespace

// One circle per digit, filled for the digits entered.
class PasscodeDigits : public QWidget {
public:
    PasscodeDigits(int count, QColor empty, QWidget *parent) : QWidget(parent), mCount(count), mEmpty(empty) {
        setObjectName(QStringLiteral("digits"));
        setFilled(0);
    }

    void setFilled(int filled) {
        mFilled = filled;
        setProperty("filled", filled);
        update();
    }

    QSize sizeHint() const override {
        // Four digits take 4 times 16 plus 3 gaps of 12, which is 100 pixels. The max() keeps a
        // count of 0 from giving a negative gap.
        return QSize(mCount * dotSize + std::max(0, mCount - 1) * dotSpacing, dotSize);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = ThemeDatas::current().primaryColor;
        painter.setPen(QPen(primary, 1));
        const double left = (width() - sizeHint().width()) / 2.0;
        const double top = (height() - dotSize) / 2.0;
        for (int i = 0; i < mCount; ++i) {
            const QRectF circle(left + i * (dotSize + dotSpacing), top, dotSize, dotSize);
            painter.setBrush(i < mFilled ? primary : mEmpty);
            // Drawn half a pixel inside its square, so that the outline, 1 pixel wide, is not cut
            // off at the widget's edge.
            painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    int mCount;
    int mFilled = 0;
    QColor mEmpty;
};

// The labels and the circles receive mSheet as their parent in the initialiser list, so the class
// has to declare mSheet ahead of them.
PasscodeDialog::PasscodeDialog(AppLockParts parts, Mode mode, int digits, bool canCancel, QPixmap backdrop,
                               QWidget *parent)
    : QWidget(parent), mParts(parts), mMode(mode), mDigits(digits), mCanCancel(canCancel),
      mBackdrop(std::move(backdrop)), mSheet(new QWidget(this)), mTitle(new QLabel(mSheet)),
      mDots(new PasscodeDigits(digits, mode == Mode::Create ? QColor(Qt::white) : QColor(Qt::transparent),
                               mSheet)),
      mHint(new QLabel(mSheet)), mSlider(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("passcodeDialog"));
    // The dialog itself takes the keyboard, as none of its buttons accept focus.
    setFocusPolicy(Qt::StrongFocus);
    const AppTheme &theme = ThemeDatas::current();
    const QColor primary = theme.primaryColor;

    mSheet->setObjectName(QStringLiteral("passcodeSheet"));
    mSheet->setAutoFillBackground(true);
    // The sheet's fill and its round keys (half a key's side as corner) come from the theme sheet.
    static_assert(keySize == 72, "the theme sheet rounds the passcode keys for 72-pixel keys");
    theme_roles::setRole(mSheet, "passcodeSheet");

    mTitle->setObjectName(QStringLiteral("title"));
    mTitle->setAlignment(Qt::AlignCenter);
    mTitle->setFont(LocalDatas::deviceFontStyle());
    theme_roles::setRole(mTitle, "accentText");
    mTitle->setText(mode == Mode::Create ? setTitle : enterTitle);

    auto *column = new QVBoxLayout(mSheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(mTitle);
    column->addSpacing(20);
    column->addWidget(mDots, 0, Qt::AlignHCenter);
    // Says why the entry was cleared, in the room under the circles; empty until then.
    mHint->setObjectName(QStringLiteral("hint"));
    mHint->setAlignment(Qt::AlignCenter);
    mHint->setWordWrap(true);
    theme_roles::setRole(mHint, "errorText");
    // A fixed height keeps the title and the keypad in place when a message appears or goes.
    mHint->setFixedHeight(30);
    column->addSpacing(10);
    column->addWidget(mHint);
    column->addSpacing(10);

    auto *pad = new QGridLayout;
    pad->setHorizontalSpacing(28);
    pad->setVerticalSpacing(18);
    for (int digit = 0; digit <= 9; ++digit) {
        QPushButton *key = keyButton(QStringLiteral("digit%1").arg(digit), mSheet);
        key->setText(QString::number(digit));
        connect(key, &QPushButton::clicked, this, [this, digit] { pressDigit(digit); });
        // Digits 1 to 9 fill three rows of three: 5 gives row 4 / 3 = 1 and column 4 % 3 = 1, the
        // middle. 0 goes below 8, between the fingerprint and backspace keys.
        if (digit == 0)
            pad->addWidget(key, 3, 1);
        else
            pad->addWidget(key, (digit - 1) / 3, (digit - 1) % 3);
    }
    // Only an existing passcode can be replaced by a fingerprint; while creating one, that corner
    // of the pad stays empty.
    if (mode == Mode::Unlock) {
        QPushButton *fingerprint = keyButton(QStringLiteral("fingerprintButton"), mSheet);
        fingerprint->setIcon(fingerprintIcon(primary));
        fingerprint->setIconSize(QSize(34, 34));
        fingerprint->setToolTip(QStringLiteral("Fingerprint"));
        connect(fingerprint, &QPushButton::clicked, this, [this] { runBiometric(); });
        pad->addWidget(fingerprint, 3, 0);
    }
    QPushButton *backspace = keyButton(QStringLiteral("backspaceButton"), mSheet);
    backspace->setIcon(backspaceIcon(primary));
    backspace->setIconSize(QSize(30, 30));
    connect(backspace, &QPushButton::clicked, this, [this] { pressBackspace(); });
    pad->addWidget(backspace, 3, 2);

    auto *padRow = new QHBoxLayout;
    padRow->addStretch(1);
    padRow->addLayout(pad);
    padRow->addStretch(1);
    column->addLayout(padRow);

    if (canCancel) {
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), mSheet);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        cancel->setFocusPolicy(Qt::NoFocus);
        cancel->setCursor(Qt::PointingHandCursor);
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (!mClosing)
                finish(false);
        });
        column->addSpacing(24);
        column->addWidget(cancel, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);

    mSlider->setEasingCurve(curves::easeOut());
    // mSlide runs from 1.0, away below, to 0.0, in place. It is stored at each step so that
    // finish() can start from wherever the page is.
    connect(mSlider, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        mSlide = value.toDouble();
        placeSheet();
    });
    placeSheet();
}

PasscodeDialog::~PasscodeDialog() {
    mEntry.clear();
    mKept.clear();
}

QString PasscodeDialog::title() const {
    return mTitle->text();
}

QString PasscodeDialog::hint() const {
    return mHint->text();
}

QSize PasscodeDialog::sizeHint() const {
    return parentWidget() ? parentWidget()->size() : sizes::designSize;
}

// Must follow the push, as the navigator is looked up from the dialog. Meant for one call per
// dialog, since each call adds another connection.
void PasscodeDialog::setRouteId(int id) {
    mRouteId = id;
    // Back on top (the alert over it closed): the keyboard is the dialog's again.
    if (Navigator *navigator = Navigator::of(this))
        connect(navigator, &Navigator::routesChanged, this, [this] {
            // Without the mClosing test, a dialog on its way out would take the focus back.
            if (isTopRoute() && !mClosing)
                setFocus();
        });
}

bool PasscodeDialog::isTopRoute() const {
    const Navigator *navigator = Navigator::of(this);
    // An id of 0 counts as not placed yet, so the dialog is then not on top.
    return navigator && mRouteId != 0 && navigator->topRouteId() == mRouteId;
}

// Input is refused while a wrong entry is on show, while the new passcode is being written, once
// the dialog is closing, and while another route such as the alert lies over it. Digits have an
// exception to the first case in pressDigit.
bool PasscodeDialog::acceptsInput() const {
    return !mClearing && !mStoring && !mClosing && isTopRoute();
}

void PasscodeDialog::pressDigit(int digit) {
    if (mClearing && !mStoring && !mClosing && isTopRoute()) {
        // Typed while a wrong entry was still showing: the new entry starts now, with this digit.
        ++mClearRound;
        mClearing = false;
        mEntry.clear();
    }
    // An entry that is already full or a value outside 0 to 9 is dropped without a message.
    if (!acceptsInput() || mEntry.size() >= mDigits || digit < 0 || digit > 9)
        return;
    mEntry.append(QChar(u'0' + digit));
    // A message from the last attempt goes away with the first digit of the next.
    mHint->clear();
    showEntry();
    if (mEntry.size() == mDigits)
        entryComplete();
}

// Unlike a digit, backspace does not cut the pause after a wrong entry short; it is ignored until
// the circles are empty.
void PasscodeDialog::pressBackspace() {
    if (!acceptsInput() || mEntry.isEmpty())
        return;
    mEntry.chop(1);
    showEntry();
}

void PasscodeDialog::showEntry() {
    mDots->setFilled(int(mEntry.size()));
}

void PasscodeDialog::entryComplete() {
    if (mMode == Mode::Create)
        completeCreate();
    else
        completeUnlock();
}

// Runs twice for a new passcode. The first full entry moves to mKept and the circles empty for the
// confirmation; the second is compared with it.
void PasscodeDialog::completeCreate() {
    if (mKept.isEmpty()) {
        mKept = mEntry;
        mEntry.clear();
        showEntry();
        mTitle->setText(confirmTitle);
    } else if (mEntry == mKept) {
        // Set before the write starts, so that nothing can be typed until storeAndClose resets it.
        mStoring = true;
        detached(storeAndClose(QPointer<PasscodeDialog>(this), &mParts.hive, mKept), "passcode store");
    } else {
        // mKept is left as it is, so after a mismatch only the confirmation has to be typed again.
        mHint->setText(mismatchHint);
        clearLater();
    }
}

// Goes back to the very first entry; used after a failed write, when mKept has to be chosen anew.
void PasscodeDialog::restartCreate() {
    mKept.clear();
    mEntry.clear();
    showEntry();
    mTitle->setText(setTitle);
}

void PasscodeDialog::completeUnlock() {
    if (mParts.hive.checkPin(mEntry)) {
        finish(true);
        return;
    }
    mHint->setText(wrongHint);
    clearLater();
    // The first two wrong entries only show the hint; the third also brings up the alert. The
    // count is reset first, so the next alert takes three more. The entry is cleared by the timer
    // underneath the alert.
    if (++mWrong >= wrongEntriesBeforeAlert) {
        mWrong = 0;
        showForgotAlert();
    }
}

void PasscodeDialog::clearLater() {
    mClearing = true;
    // Each pause gets its own number. If this one is 5 and a digit arrives early, pressDigit
    // raises the counter to 6; the timer for 5 then sees the difference and leaves the new entry
    // alone.
    const int round = ++mClearRound;
    QTimer::singleShot(delays::ms(clearPause), this, [this, round] {
        // A digit typed meanwhile has cleared the entry already and started the next.
        if (round != mClearRound)
            return;
        mClearing = false;
        mEntry.clear();
        showEntry();
    });
}

// Gets all it needs as arguments, which the coroutine keeps for itself, so it can go on after the
// dialog is destroyed. The HiveServices object is held by plain pointer and has to outlive the
// write.
QCoro::Task<> PasscodeDialog::storeAndClose(QPointer<PasscodeDialog> dialog, HiveServices *hive,
                                            QString pin) {
    bool stored = false;
    try {
        QCoro::Task<> storing = hive->storePin(pin);
        co_await storing;
        stored = true;
    } catch (const std::exception &error) {
        DevDebugExtension::toLog(QString::fromUtf8(error.what()), QStringLiteral("passcode not stored =>"));
    }
    pin.clear();
    // The dialog may have gone during the wait, for example when its route was removed; nothing of
    // it may be touched before this test.
    if (!dialog)
        co_return;
    // Reset ahead of both outcomes, because restartCreate() leads back to typing, which mStoring
    // would block.
    dialog->mStoring = false;
    // Only a stored passcode ends the dialog; after a failed write the provider starts again.
    if (stored)
        dialog->finish(true);
    else
        dialog->restartCreate();
}

// One check at a time: further presses do nothing until biometricCheck resets the flag. Digits are
// still accepted meanwhile, so the passcode can win over a check that is still running.
void PasscodeDialog::runBiometric() {
    if (mBiometricRunning || mClosing || !isTopRoute())
        return;
    mBiometricRunning = true;
    detached(biometricCheck(QPointer<PasscodeDialog>(this)), "biometric check");
}

QCoro::Task<> PasscodeDialog::biometricCheck(QPointer<PasscodeDialog> dialog) {
    bool passed = false;
    QString errorCode;
    try {
        QCoro::Task<biometrics::Result> checking = platformCheck();
        const biometrics::Result result = co_await checking;
        // An error code counts as a refusal even if the result also says ok.
        passed = result.ok && !result.isError();
        errorCode = result.errorCode;
        if (result.isError())
            DevDebugExtension::toLog(result.errorCode + QStringLiteral(": ") + result.message,
                                     QStringLiteral("local authentication error =>"));
    } catch (const std::exception &error) {
        DevDebugExtension::toLog(QString::fromUtf8(error.what()),
                                 QStringLiteral("biometric check failed =>"));
    }
    if (!dialog)
        co_return;
    dialog->mBiometricRunning = false;
    // A result that comes after the dialog began to close is ignored. For a refusal the code picks
    // the hint: the two lockout codes give the locked one, an empty code the not recognised one,
    // and all others the missing reader. An exception leaves the code empty and so reads as not
    // recognised.
    if (passed && !dialog->mClosing)
        dialog->finish(true);
    else if (!passed && !dialog->mClosing)
        dialog->mHint->setText(errorCode == biometrics::lockedOut ||
                                       errorCode == biometrics::permanentlyLockedOut
                                   ? lockedOutHint
                               : errorCode.isEmpty() ? notRecognisedHint
                                                     : noReaderHint);
}

// While the alert is the top route, isTopRoute() is false and the dialog ignores keys. The
// callback holds a QPointer because the dialog can go before the alert is answered.
void PasscodeDialog::showForgotAlert() {
    ContextExtension::AlertOptions options;
    options.okText = QStringLiteral("Log Out");
    options.cancelText = QStringLiteral("Try Again");
    options.changePlace = true;
    options.cancelIsDefault = true; // signing out here forgets the passcode
    // "Try Again" is the alert's plain close; the dialog takes input again once it is on top.
    auto alert = ContextExtension::showAlertPopUp(
        this, nullptr,
        [dialog = QPointer<PasscodeDialog>(this)] {
            if (dialog)
                dialog->signOut();
        },
        forgotTitle, options);
    detached(std::move(alert), "forgotten passcode alert");
}

void PasscodeDialog::signOut() {
    // Not awaited: the store applies it in call order.
    detached(mParts.hive.deletePin(), "passcode removal");
    detached(mParts.api.logout(), "sign-out");
    // The removal and the sign-out have been started by now, so they go ahead even when no
    // navigator is found and the pages stay where they are.
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Set before the routes change, so that a fingerprint result arriving now is ignored and the
    // dialog does not grab the focus when the alert closes.
    mClosing = true;
    mEntry.clear();
    mKept.clear();
    // The alert lies on top and has to go first; otherwise popRoute() would find that the dialog
    // is not the top route and leave it in place.
    navigator->pop(); // the alert
    popRoute(false);
    ContextExtension::navigationPushRemoveUntil(navigator, QStringLiteral("/landing_screen"));
}

// The first outcome wins: once mClosing is set, later calls return without effect. The route is
// popped only when the slide has ended, so whoever awaits the result gets it after the animation.
void PasscodeDialog::finish(bool result) {
    if (mClosing)
        return;
    mClosing = true;
    mEntry.clear();
    mKept.clear();
    mSlider->stop();
    // A dialog closed while still sliding in turns round where it is, for example from 0.4 back to
    // 1.0.
    mSlider->setStartValue(mSlide);
    mSlider->setEndValue(1.0);
    mSlider->setDuration(delays::ms(slideDuration));
    // Connected here and not in the constructor, so the end of the opening slide does not pop the
    // route. It has to come before start(), or a slide that ends at once would be missed.
    connect(
        mSlider, &QVariantAnimation::finished, this, [this, result] { popRoute(result); },
        Qt::SingleShotConnection);
    mSlider->start();
}

void PasscodeDialog::popRoute(bool result) {
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // pop() acts on the top route, whichever that is. Without this test, a route that opened over
    // the dialog would be closed in its place and be given its result.
    if (navigator->topRouteId() == mRouteId)
        navigator->pop(result);
    else
        qCWarning(klvrDev) << "passcode dialog is not the top route; left in place";
}

void PasscodeDialog::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // The codes of the digit keys follow one another, so Key_7 minus Key_0 is 7.
        pressDigit(key - Qt::Key_0);
    } else if (key == Qt::Key_Backspace) {
        pressBackspace();
    } else if (key == Qt::Key_Escape || key == Qt::Key_Back) {
        // The creation dialog, and an unlock dialog that must be passed, stay.
        if (mCanCancel && !mClosing)
            finish(false);
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    // Also reached for an Escape that closes nothing, which keeps the key from passing on to the
    // parent widget.
    event->accept();
}

// Visible wherever the sheet does not cover the dialog, which is while it slides. The snapshot is
// stretched to the present size if the window has changed since.
void PasscodeDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (!mBackdrop.isNull())
        painter.drawPixmap(rect(), mBackdrop);
    painter.fillRect(rect(), QColor(0, 0, 0, barrierAlpha));
}

void PasscodeDialog::resizeEvent(QResizeEvent *) {
    placeSheet();
}

void PasscodeDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The page slides in on its first showing only; being hidden and shown again leaves it in
    // place.
    if (mShown || mClosing)
        return;
    mShown = true;
    mSlider->setStartValue(1.0);
    mSlider->setEndValue(0.0);
    mSlider->setDuration(delays::ms(slideDuration));
    mSlider->start();
}

void PasscodeDialog::placeSheet() {
    // In a dialog 800 pixels high, mSlide 1.0 puts the sheet 1920 pixels down and 0.5 puts it at
    // 960, still out of sight. It comes into view once mSlide drops below about 0.42, so only the
    // last part of the way in is seen.
    const int offset = int(mSlide * slideDistance * height());
    mSheet->setGeometry(0, offset, width(), height());
}

// ---- LocalAuthServices

QCoro::Task<bool> LocalAuthServices::createLock(AppLockParts parts, QWidget *context, bool canCancel) {
    // An ordinary function, not a coroutine: the dialog is pushed during the call itself, and the
    // returned task only waits for its result.
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return noResult();
    const int route = pushDialog(parts, navigator, PasscodeDialog::Mode::Create, canCancel);
    return dialogResult(navigator, route);
}

QCoro::Task<bool> LocalAuthServices::lockScreen(AppLockParts parts, QWidget *context, QString storedPin,
                                                bool canCancel) {
    // The store checks the typed code against its own protected form; the stored text is not
    // compared here.
    Q_UNUSED(storedPin);
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return noResult();
    const int route = pushDialog(parts, navigator, PasscodeDialog::Mode::Unlock, canCancel);
    return dialogResult(navigator, route);
}

// Runs the platform's check without any page. An error is logged and answered with false; an
// exception is not caught here and reaches the caller when it awaits the task.
QCoro::Task<bool> LocalAuthServices::authenticate() {
    QCoro::Task<biometrics::Result> checking = platformCheck();
    const biometrics::Result result = co_await checking;
    if (result.isError()) {
        DevDebugExtension::toLog(result.errorCode + QStringLiteral(": ") + result.message,
                                 QStringLiteral("local authentication error =>"));
        co_return false;
    }
    co_return result.ok;
}

namespace app_lock {

// Asks for the present passcode, which may be cancelled, and opens the creation page only if that
// was passed. Does nothing when no passcode is stored.
[[nodiscard]] QCoro::Task<> changePasscode(AppLockParts parts, QWidget *context) {
    // The context may be destroyed while the first dialog is open, so it is tested again before
    // the second one uses it.
    const QPointer<QWidget> guard(context);
    const std::optional<QString> stored = parts.hive.getPin();
    if (!stored)
        co_return;
    QCoro::Task<bool> asking = LocalAuthServices::lockScreen(parts, context, *stored, true);
    const bool unlocked = co_await asking;
    if (!unlocked || !guard)
        co_return;
    QCoro::Task<bool> creating = LocalAuthServices::createLock(parts, guard.data());
    // The result is not needed: the old passcode is not removed beforehand, and the dialog writes
    // a new one only after two matching entries.
    co_await creating;
}

} // namespace app_lock
