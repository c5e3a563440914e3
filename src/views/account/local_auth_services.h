#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class ApiServices;
class HiveServices;
class QLabel;
class QPushButton;
class QVariantAnimation;
class PasscodeDigits;

// What the passcode dialogs use: the store that keeps and checks the passcode, and the session
// the forgotten-passcode sign-out ends. The one who opens a dialog hands them in.
struct AppLockParts {
    HiveServices &hive;
    ApiServices &api;
};

// The app lock: the 4-digit passcode dialogs and the biometric check. Holds no state.
class LocalAuthServices {
public:
    LocalAuthServices() = default;

    static constexpr int pinLength = 4;

    // Has the provider choose a passcode and confirm it; stores it. With canCancel the dialog has a
    // cancel button and closes on Esc (false, nothing stored); without, it cannot be left otherwise.
    // True once a passcode was stored.
    [[nodiscard]] static QCoro::Task<bool> createLock(AppLockParts parts, QWidget *context,
                                                      bool canCancel = false);
    // Asks for the stored passcode. storedPin is the stored form as the store gives it; the
    // typed code is checked by the store itself. True when the passcode or the biometric check
    // was accepted; false when cancelled (canCancel only) or when the provider signed out from
    // the forgotten-passcode alert.
    [[nodiscard]] static QCoro::Task<bool> lockScreen(AppLockParts parts, QWidget *context, QString storedPin,
                                                      bool canCancel = false);
    // The platform's user check. Platform errors (nothing enrolled, locked out...) are logged and
    // give false; faults of any other kind are passed on.
    [[nodiscard]] static QCoro::Task<bool> authenticate();
};

namespace app_lock {
// The app bar's "Change Passcode": with a stored passcode, asks for it (cancellable) and, when
// accepted and the context is still there, has a new one created. Without one it does nothing.
[[nodiscard]] QCoro::Task<> changePasscode(AppLockParts parts, QWidget *context);
} // namespace app_lock

// One of the two passcode dialogs: a full-window page that slides in from below. Lives as an
// overlay route of the context's navigator and closes itself by popping that route with its
// result (true or false).
class PasscodeDialog : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Create, Unlock };

    PasscodeDialog(AppLockParts parts, Mode mode, int digits, bool canCancel, QPixmap backdrop,
                   QWidget *parent = nullptr);
    ~PasscodeDialog() override;

    Mode mode() const { return mMode; }
    QString title() const;
    int digitCount() const { return mDigits; }
    int enteredCount() const { return int(mEntry.size()); }
    // The page has slid into place and is not leaving.
    bool inPlace() const { return mSlide == 0.0 && !mClosing; }
    // Wrong entries in a row since the dialog opened or the forgotten-passcode alert last showed.
    int wrongCount() const { return mWrong; }
    // Why the last entry was cleared or the fingerprint did not open the dialog; empty otherwise.
    QString hint() const;

    // The route the dialog lives in; set once it is pushed.
    void setRouteId(int id);

    // Fills the window it is laid over.
    QSize sizeHint() const override;

    void pressDigit(int digit);
    void pressBackspace();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void entryComplete();
    void completeCreate();
    void restartCreate();
    void completeUnlock();
    // Clears the entry after the short pause that lets the last digit be seen.
    void clearLater();
    void showEntry();
    void showForgotAlert();
    // "Log Out" of the forgotten-passcode alert: the passcode and the session go, the landing
    // screen replaces every route.
    void signOut();
    void runBiometric();
    // Slides out, then pops the route with the result.
    void finish(bool result);
    void popRoute(bool result);
    void placeSheet();
    // Input is taken only while no other route (the alert) stands over the dialog.
    bool isTopRoute() const;
    bool acceptsInput() const;

    // Coroutines hold the dialog by a guard: it may be gone at any resumption.
    [[nodiscard]] static QCoro::Task<> storeAndClose(QPointer<PasscodeDialog> dialog, HiveServices *hive,
                                                     QString pin);
    [[nodiscard]] static QCoro::Task<> biometricCheck(QPointer<PasscodeDialog> dialog);

    AppLockParts mParts;
    Mode mMode;
    int mDigits;
    bool mCanCancel;
    QPixmap mBackdrop;
    int mRouteId = 0;

    QString mEntry;
    QString mKept; // the first entry of the creation dialog, until confirmed
    int mWrong = 0;
    bool mClearing = false;
    int mClearRound = 0; // tells a pending clear that a newer entry has begun
    bool mStoring = false;
    bool mBiometricRunning = false;
    bool mShown = false;
    bool mClosing = false;
    double mSlide = 1.0; // 0 in place, 1 fully below (2.4 heights down)

    QWidget *mSheet;
    QLabel *mTitle;
    PasscodeDigits *mDots;
    QLabel *mHint;
    QVariantAnimation *mSlider;
};
