#pragma once

#include "base/account/practice_field.h"
#include "base/account/user_info.h"
#include "views/shell/unsaved_work.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ApiServices;
class CountryDropDownWidget;
class DecoratedTextField;
class DetailsBloc;
class DioServices;
class FilePickerServices;
class ExpiryTimer;
class GradientButton;
class LocalDatas;
class NetworkImage;
class OtpBloc;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The "Profile" tab: the provider's title, name, specialty, practice, mobile number, address and
// signature, and the picture, saved together as one upload. A changed mobile number is confirmed
// with a code sent to it, in the row of the number.
class ProfileForm : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    ProfileForm(ApiServices &api, LocalDatas &local, FilePickerServices &picker, DioServices &dio,
                DetailsBloc &details, QWidget *parent = nullptr);
    ~ProfileForm() override;

    static constexpr int codeBoxes = 5;
    static constexpr int resendSeconds = 120;
    inline static const QStringList titles{QStringLiteral("Dr"), QStringLiteral("Mr"), QStringLiteral("Mrs"),
                                           QStringLiteral("Ms")};
    inline static const QString savedText = QStringLiteral("Saved Successfully!");
    // A save that carried a mobile number not verified yet.
    inline static const QString savedUnverifiedText =
        QStringLiteral("Saved. The new mobile number waits for its verification code.");
    inline static const QString refusedText = QStringLiteral("The profile was not saved. Please try again.");
    inline static const QString failedText =
        QStringLiteral("The profile could not be saved. Check the connection and try again.");
    inline static const QString pictureClearedText = QStringLiteral("Profile picture cleared successfully!");
    inline static const QString verifiedText = QStringLiteral("Verified Succeffuly !");
    inline static const QString defaultPicture = QStringLiteral(":/assets/others/account.png");

    // The signature a profile without one starts with: four lines from the title as stored, the
    // name, the specialty and the practice.
    static QString defaultSignature(const QString &storedTitle, const QString &name, const QString &specialty,
                                    const QString &practice);
    // A stored signature as the field shows it: a blank after a line break is dropped.
    static QString shownSignature(const QString &stored);
    // The lines of the signature that follow the form: 1 holds "title.name", 2 the specialty, 3 the
    // practice. A signature too short, or a line without its parts, stays as it is.
    enum class SignPart { Title, Name, Specialty, Practice };
    static QString changeSign(const QString &signature, SignPart part, const QString &value);

    static std::optional<QString> addressValidation(const QString &value);
    static std::optional<QString> placeValidation(const QString &value, bool isState);
    static std::optional<QString> zipValidation(const QString &value);

    OtpBloc *otpBloc() const { return mOtp; }
    QComboBox *titleBox() const { return mTitle; }
    QComboBox *specialtyBox() const { return mSpecialty; }
    CountryDropDownWidget *countryBox() const { return mCountry; }
    DecoratedTextField *nameField() const { return mName; }
    DecoratedTextField *practiceField() const { return mPractice; }
    DecoratedTextField *emailField() const { return mEmail; }
    DecoratedTextField *mobileField() const { return mMobile; }
    DecoratedTextField *address1Field() const { return mAdr1; }
    DecoratedTextField *address2Field() const { return mAdr2; }
    DecoratedTextField *cityField() const { return mCity; }
    DecoratedTextField *stateField() const { return mState; }
    DecoratedTextField *zipField() const { return mZip; }
    DecoratedTextField *signatureField() const { return mSignature; }
    NetworkImage *avatar() const { return mAvatar; }
    QToolButton *pickButton() const { return mPick; }
    QToolButton *clearButton() const { return mClear; }
    QPushButton *verifyLink() const { return mVerifyLink; }
    QWidget *progressStrip() const { return mProgress; }
    QWidget *codePanel() const { return mCodePanel; }
    ExpiryTimer *expiryTimer() const { return mTimer; }
    QList<QLineEdit *> codeFields() const { return mCodes; }
    GradientButton *saveButton() const { return mSave; }

    std::optional<QString> chosenTitle() const { return mChosenTitle; }
    std::optional<QString> chosenCountryCode() const { return mCountryCode; }
    std::optional<QString> chosenSpecialty() const { return mChosenSpecialty; }
    std::optional<QString> pickedPicture() const { return mPicked; }
    std::optional<QString> storedPicture() const { return mProfile.profileImagePath; }
    // True from SAVE until the upload has ended.
    bool saving() const { return mSaving; }

    void chooseTitle(const QString &title);
    void chooseSpecialty(const QString &name);
    void chooseCountryCode(const QString &dialCode);
    void save();
    void pickPicture();
    void clearPicture();
    void verifyNumber();

    // Anything typed or chosen since the form was filled or last saved.
    bool hasUnsavedChanges() const override { return snapshot() != mSavedSnapshot; }
    QString unsavedTitle() const override { return QStringLiteral("Profile"); }
    // SAVE; false when a field is refused or the server does not take it (the form keeps it all).
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    // The form as the profile holds it again.
    void discardUnsaved() override;

Q_SIGNALS:
    // A save has come back.
    void saveFinished(bool accepted);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void bindFunction();
    // A profile replaced meanwhile (a save on another tab, a reload) is shown while nothing typed
    // here would be lost.
    void followProfile();
    QWidget *buildOtpRow(QWidget *parent);
    void rewriteSign(SignPart part, const QString &value);
    void showPicture();
    void renderOtp();
    void restartCountdown();
    void codeEdited(int index);
    // Sends the five digits when the boxes hold them and a code is awaited.
    void verifyCode();
    void sendCode();
    QString enteredCode() const;
    QStringList snapshot() const;

    [[nodiscard]] static QCoro::Task<> saveTask(QPointer<ProfileForm> self, SaveUserInfo info,
                                                std::optional<QString> picked, std::optional<QString> stored);
    [[nodiscard]] static QCoro::Task<> pickTask(QPointer<ProfileForm> self);
    [[nodiscard]] static QCoro::Task<> clearTask(QPointer<ProfileForm> self);
    [[nodiscard]] static QCoro::Task<> verifiedTask(QPointer<ProfileForm> self);
    void closeLoader();

    ApiServices &mApi;
    LocalDatas &mLocal;
    FilePickerServices &mPicker;
    DioServices &mDio;
    DetailsBloc &mDetails;
    UserInfo mProfile;
    QList<Speciality> mSpecialities;
    std::optional<QString> mChosenTitle;
    std::optional<QString> mCountryCode;
    std::optional<QString> mChosenSpecialty;
    std::optional<QString> mPicked;
    // The picked picture as it shows, upright: read once when it is picked.
    QPixmap mPickedPicture;
    bool mSaving = false;
    QStringList mSavedSnapshot;
    bool mCodePanelShown = false;
    // From a code's send until the holder has checked it.
    bool mCodeInFlight = false;
    int mLoaderRoute = 0;

    OtpBloc *mOtp = nullptr;
    NetworkImage *mAvatar = nullptr;
    QLabel *mAvatarLoader = nullptr;
    QToolButton *mPick = nullptr;
    QToolButton *mClear = nullptr;
    QComboBox *mTitle = nullptr;
    QComboBox *mSpecialty = nullptr;
    CountryDropDownWidget *mCountry = nullptr;
    DecoratedTextField *mName = nullptr;
    DecoratedTextField *mPractice = nullptr;
    DecoratedTextField *mEmail = nullptr;
    DecoratedTextField *mMobile = nullptr;
    DecoratedTextField *mAdr1 = nullptr;
    DecoratedTextField *mAdr2 = nullptr;
    DecoratedTextField *mCity = nullptr;
    DecoratedTextField *mState = nullptr;
    DecoratedTextField *mZip = nullptr;
    DecoratedTextField *mSignature = nullptr;
    QPushButton *mVerifyLink = nullptr;
    QWidget *mProgress = nullptr;
    QWidget *mCodePanel = nullptr;
    QWidget *mTimerSlot = nullptr;
    ExpiryTimer *mTimer = nullptr;
    QList<QLineEdit *> mCodes;
    GradientButton *mSave = nullptr;
};
