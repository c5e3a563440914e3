/*
 * Builds the one-time code panel and passes a complete code to the owner's callback. Typing runs
 * codeEdited, which validates the text and shows or clears the error; the button and the Enter key
 * both run verify, which checks only the length before calling onVerify. Resending goes through
 * the countdown's pill to onResend. The panel sends nothing itself, so the owner has to act on
 * both callbacks.
 */
#include "views/account/otp_verify.h"

#include "base/common/validators.h"
#include "services/common/local_datas.h"
#include "views/account/expiry_timer.h"
#include "views/common/app_colors.h"
#include "views/common/app_designs.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

OTPVerify::OTPVerify(bool mobile, std::function<void(const QString &)> verifyCallback,
                     std::function<void()> resendCallback, QWidget *parent)
    : QWidget(parent), isMobile(mobile), onVerify(std::move(verifyCallback)),
      onResend(std::move(resendCallback)), textStyle(LocalDatas::deviceFontStyle()) {
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the role's background would not show.
    setAttribute(Qt::WA_StyledBackground);

    auto *column = new QVBoxLayout(this);
    const int padding = sizes::scaledPx(20, parent);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);

    mTitle =
        new QLabel(isMobile ? QStringLiteral("Enter Mobile OTP") : QStringLiteral("Enter Email OTP"), this);
    mTitle->setObjectName(QStringLiteral("title"));
    QFont titleFont = textStyle;
    titleFont.setPixelSize(sizes::scaledPx(16, parent, 1));
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    titleFont.setBold(true);
    mTitle->setFont(titleFont);
    theme_roles::setRole(mTitle, "accentText");
    column->addWidget(mTitle);
    column->addSpacing(16);

    mFieldLabel = new QLabel(isMobile ? QStringLiteral("Mobile OTP") : QStringLiteral("Email OTP"), this);
    mFieldLabel->setObjectName(QStringLiteral("label"));
    mFieldLabel->setFont(textStyle);
    theme_roles::setRole(mFieldLabel, "accentText");
    column->addWidget(mFieldLabel);

    mCode = new QLineEdit(this);
    mCode->setObjectName(QStringLiteral("code"));
    mCode->setFont(textStyle);
    mCode->setMaxLength(codeLength);
    // The validator has to match the whole text, so one non-digit blocks the input. An empty or
    // short text still matches, which lets Enter reach verify with fewer than codeLength digits.
    mCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), mCode));
    mCode->setInputMethodHints(Qt::ImhDigitsOnly);
    AppDesigns::inputDec(this).applyTo(mCode);
    connect(mCode, &QLineEdit::textEdited, this, &OTPVerify::codeEdited);
    connect(mCode, &QLineEdit::returnPressed, this, &OTPVerify::verify);
    column->addWidget(mCode);

    mErrorLabel = new QLabel(this);
    mErrorLabel->setObjectName(QStringLiteral("error"));
    QFont errorFont = textStyle;
    errorFont.setPixelSize(12);
    mErrorLabel->setFont(errorFont);
    theme_roles::setRole(mErrorLabel, "errorText");
    // A hidden label takes no room in the column, so the field and the button move apart only
    // while there is a message.
    mErrorLabel->hide();
    column->addWidget(mErrorLabel);
    column->addSpacing(16);

    auto *row = new QHBoxLayout;
    mVerify = new QPushButton(QStringLiteral("Verify"), this);
    mVerify->setObjectName(QStringLiteral("verify"));
    QFont verifyFont = textStyle;
    verifyFont.setPixelSize(sizes::scaledPx(14, parent, 1));
    verifyFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    mVerify->setFont(verifyFont);
    mVerify->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(mVerify, "verifyButton");
    connect(mVerify, &QPushButton::clicked, this, &OTPVerify::verify);
    row->addWidget(mVerify, 0, Qt::AlignLeft);
    row->addStretch(1);
    mTimer = new ExpiryTimer(
        new ResendPill(ResendPill::Fill::Primary), 120,
        [this] {
            // The copy on the stack keeps the function alive while it runs, even if it deletes
            // this panel and onResend with it.
            const std::function<void()> callback = onResend;
            if (callback)
                callback();
        },
        this);
    mTimer->setObjectName(QStringLiteral("expiryTimer"));
    row->addWidget(mTimer, 0, Qt::AlignRight);
    column->addLayout(row);
}

// Runs on textEdited, which setText does not emit: a code set from the program leaves the message
// and the error border as they were.
void OTPVerify::codeEdited() {
    mError = Validators::otpValidator(mCode->text());
    mErrorLabel->setText(mError.value_or(QString()));
    mErrorLabel->setVisible(mError.has_value());
    InputDecoration::setError(mCode, mError.has_value());
}

// Four digits return without a message and five are handed on. As in the resend handler, the
// callback is copied first because it may close the panel, so nothing after the call may touch
// members.
void OTPVerify::verify() {
    const QString code = mCode->text();
    if (code.size() != codeLength)
        return;
    const std::function<void(const QString &)> callback = onVerify;
    if (callback)
        callback(code);
}
