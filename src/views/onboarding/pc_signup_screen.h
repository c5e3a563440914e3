#pragma once

#include "views/onboarding/walk_page.h"

#include <QList>

class GradientChip;
class GradientButton;
class QCheckBox;
class QLabel;
class SignUpPcField;

// The first step of the desktop sign-up walk-through: the service's promise and its benefits
// beside a sign-up card whose fields collect nothing. "Create Account" leads on to the plans;
// "Sign in" (and Esc) closes the page.
class PcSignupScreen : public WalkPage {
    Q_OBJECT
public:
    explicit PcSignupScreen(QWidget *parent = nullptr);

    static const QStringList &benefits();

    QList<GradientChip *> chips() const { return mChips; }
    QList<SignUpPcField *> fields() const { return mFields; }
    QCheckBox *termsBox() const { return mTerms; }
    GradientButton *createAccount() const { return mCreate; }
    QLabel *signInLink() const { return mSignIn; }

private:
    QWidget *marketingColumn();
    QWidget *signUpCard();

    QList<GradientChip *> mChips;
    QList<SignUpPcField *> mFields;
    QCheckBox *mTerms = nullptr;
    GradientButton *mCreate = nullptr;
    QLabel *mSignIn = nullptr;
};
