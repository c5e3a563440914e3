#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class ApiServices;
class DecoratedTextField;
class GradientButton;
class HiveServices;
class LocalDatas;

// The "Change password" tab: old, new and repeated password. An accepted change signs the provider
// out to the landing screen, where the new password signs in; a refused or failed one keeps the
// provider signed in and says why.
class UpdatePassword : public QWidget {
    Q_OBJECT
public:
    // `hive` holds the upload queue the sign-out after an accepted change asks about.
    UpdatePassword(ApiServices &api, const LocalDatas &local, HiveServices &hive, QWidget *parent = nullptr);

    inline static const QString samePasswordText = QStringLiteral("Old and new passwords must be different");
    inline static const QString failedText =
        QStringLiteral("The password could not be changed. Please try again.");

    DecoratedTextField *oldField() const { return mOld; }
    DecoratedTextField *newField() const { return mNew; }
    DecoratedTextField *confirmField() const { return mConfirm; }
    GradientButton *saveButton() const { return mSave; }
    // Validates and, when the fields allow it, sends the change.
    void save();
    bool busy() const { return mBusy; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] static QCoro::Task<> change(QPointer<UpdatePassword> self, QString oldPassword,
                                              QString newPassword, QString confirmPassword);
    void closeLoader();

    ApiServices &mApi;
    const LocalDatas &mLocal;
    HiveServices &mHive;
    DecoratedTextField *mOld;
    DecoratedTextField *mNew;
    DecoratedTextField *mConfirm;
    GradientButton *mSave;
    bool mBusy = false;
    int mLoaderRoute = 0;
};
