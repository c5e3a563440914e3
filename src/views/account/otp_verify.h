#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ExpiryTimer;
class QLabel;
class QLineEdit;
class QPushButton;

// The panel that asks for a 5-digit code sent to a new account's mobile number or e-mail
// address: the code field, "Verify" and the resend countdown.
class OTPVerify : public QWidget {
    Q_OBJECT
public:
    static constexpr int codeLength = 5;

    OTPVerify(bool isMobile, std::function<void(const QString &code)> onVerify,
              std::function<void()> onResend, QWidget *parent = nullptr);

    const bool isMobile;
    const std::function<void(const QString &)> onVerify;
    const std::function<void()> onResend;

    QLabel *titleLabel() const { return mTitle; }
    QLineEdit *codeField() const { return mCode; }
    QPushButton *verifyButton() const { return mVerify; }
    ExpiryTimer *expiryTimer() const { return mTimer; }
    // The message shown under the code field, if any.
    std::optional<QString> errorText() const { return mError; }

    // "Verify": hands the code on only when it is complete.
    void verify();

private:
    void codeEdited();

    QFont textStyle;
    QLabel *mTitle;
    QLabel *mFieldLabel;
    QLineEdit *mCode;
    QLabel *mErrorLabel;
    QPushButton *mVerify;
    ExpiryTimer *mTimer;
    std::optional<QString> mError;
};
