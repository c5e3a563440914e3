/*
 * Edits the provider's profile: picture, name, title, specialty, practice, mobile number, address
 * and signature. The constructor copies the session's profile, fills the fields from that copy and
 * takes a snapshot, against which later edits are compared. Changes to the name, title, specialty
 * or practice also rewrite their part of the signature. A separate bloc runs the check of the
 * mobile number, and its states decide which parts of the phone row show. Saving checks the form
 * first, then uploads a record built from it. The network work runs in static coroutines that hold
 * a guarded pointer, because the form may be closed while they wait.
 */
#include "views/settings/profile_form.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/logging.h"
#include "base/common/picture_reader.h"
#include "base/common/validators.h"
#include "services/common/file_picker_services.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/server/origins.h"
#include "state/account/details_bloc.h"
#include "state/account/otp_bloc.h"
#include "state/common/outcome_messages.h"
#include "views/account/expiry_timer.h"
#include "views/common/country_drop_down_widget.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/network_image.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/settings/settings_widgets.h"
#include "views/shell/navigator.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The app bar shows the stored picture through a network picture of these bounds.
constexpr picture_reader::Bounds pictureBounds{NetworkImage::maxPixels, NetworkImage::defaultMaxBytes};

// Makes a missing value and an empty one look the same, so callers test just for emptiness.
QString stored(const std::optional<QString> &value) {
    return value.value_or(QString());
}

// The pattern is anchored at both ends, so one stray character anywhere refuses the value; an
// unanchored match would accept it as soon as some part fitted.
bool matchesWhole(const QString &pattern, const QString &value) {
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    return re.match(value).hasMatch();
}

// Limits what can be typed. QLineEdit does not run its validator on text set by code, but a
// maximum length does cut such text, so a length limit must suit what the field already holds. A
// maxLength of 0 leaves the length alone, and a field without a single-line editor is skipped.
void restrictTo(DecoratedTextField *field, const QString &pattern, int maxLength = 0) {
    QLineEdit *line = field->lineEdit();
    if (!line)
        return;
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), line));
    if (maxLength > 0)
        line->setMaxLength(maxLength);
}

DecoratedTextField *field(const QString &label, const QString &text,
                          std::function<std::optional<QString>(const QString &)> validator, QWidget *parent,
                          const char *name, std::function<void(const QString &)> onChanged = {}) {
    DecoratedTextField::Options options;
    options.label = label;
    options.controller = text;
    options.validator = std::move(validator);
    options.onChanged = std::move(onChanged);
    auto *out = new DecoratedTextField(options, parent);
    out->setObjectName(QLatin1String(name));
    return out;
}

// A picker with its label above, as the text fields have theirs.
QWidget *labelled(const QString &label, QWidget *control, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *text = settings_widgets::text(label, 14, box, true);
    theme_roles::setRole(text, "text");
    column->addWidget(text);
    // The pickers are created without a parent; from here on the box owns them and deletes them.
    control->setParent(box);
    column->addWidget(control);
    column->addStretch(1);
    return box;
}

QToolButton *badge(icons::IconName icon, const QString &tip, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(icons::icon(icon, icons::ThemeRole::OnPrimary, QSize(18, 18)));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(32, 32);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(button, "roundClose");
    return button;
}

} // namespace

// ---- the signature

QString ProfileForm::defaultSignature(const QString &storedTitle, const QString &name,
                                      const QString &specialty, const QString &practice) {
    return QStringLiteral("Regards,\n") + storedTitle + name + QStringLiteral(",\n") + specialty +
           QStringLiteral(",\n") + practice;
}

// Takes one space away after each line break, so "Regards,\n Dr.Jane Doe" starts its second line
// at the margin. Further spaces in the same place stay. The argument itself is not changed.
QString ProfileForm::shownSignature(const QString &stored) {
    QString out = stored;
    return out.replace(QStringLiteral("\n "), QStringLiteral("\n"));
}

// Replaces one part of the signature by its position and leaves the other lines as they are. A
// signature that is too short to have the part comes back unchanged, so a freely written one of a
// single line is not disturbed.
QString ProfileForm::changeSign(const QString &signature, SignPart part, const QString &value) {
    QStringList lines = signature.split(QLatin1Char('\n'));
    switch (part) {
    case SignPart::Title:
    case SignPart::Name: {
        if (lines.size() < 2)
            return signature;
        // The point separates title from name: part 0 lies before the first one, part 1 after it.
        // With "Dr.Jane Doe," a new title "Prof" gives "Prof.Jane Doe,". A line without a point
        // has no part 1, so a new name leaves it alone.
        QStringList parts = lines[1].split(QLatin1Char('.'));
        const int index = part == SignPart::Title ? 0 : 1;
        if (parts.size() <= index)
            return signature;
        parts[index] = value;
        lines[1] = parts.join(QLatin1Char('.'));
        break;
    }
    case SignPart::Specialty:
    case SignPart::Practice: {
        const int index = part == SignPart::Specialty ? 2 : 3;
        if (lines.size() <= index)
            return signature;
        lines[index] = value;
        break;
    }
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- the field rules

std::optional<QString> ProfileForm::addressValidation(const QString &value) {
    // Both address fields use this rule, so neither may be left empty.
    if (value.isEmpty())
        return QStringLiteral("Enter address");
    // Letters, digits, white space and a few marks are accepted, 5 to 100 characters in all. "12
    // Elm" passes with 6 characters, while "12 A" has 4 and is refused.
    if (!matchesWhole(QStringLiteral(R"([a-zA-Z0-9\s.,#"\-/]{5,100})"), value))
        return QStringLiteral("Invalid address format");
    return std::nullopt;
}

std::optional<QString> ProfileForm::placeValidation(const QString &value, bool isState) {
    if (value.isEmpty())
        return isState ? QStringLiteral("Enter State Name") : QStringLiteral("Enter City Name");
    // Words are parted by exactly one space, and a hyphen may stand only in the first word. "New
    // York" and "Winston-Salem" pass; a double space or a space at the end is refused.
    if (!matchesWhole(QStringLiteral("[A-Za-z-]+(?:[ ][A-Za-z]+)*"), value))
        return isState ? QStringLiteral("State name is not valid") : QStringLiteral("City name is not valid");
    return std::nullopt;
}

std::optional<QString> ProfileForm::zipValidation(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("ZIP code is required");
    // Length is the only thing judged here. That the field takes just digits and white space comes
    // from the validator the constructor puts on it, which acts on typing.
    if (value.size() > 6)
        return QStringLiteral("Give valid ZIP");
    return std::nullopt;
}

// ---- the page

ProfileForm::ProfileForm(ApiServices &api, LocalDatas &local, FilePickerServices &picker, DioServices &dio,
                         DetailsBloc &details, QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local), mPicker(picker), mDio(dio), mDetails(details) {
    setObjectName(QStringLiteral("profileForm"));
    // The form works from its own copy, so a change of the session's profile reaches the fields
    // only when followProfile() takes it over. Without a session profile the copy stays at its
    // defaults.
    if (mLocal.userInfo)
        mProfile = *mLocal.userInfo;
    mSpecialities = mLocal.specialities;

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 20, 0, 0);
    outer->setSpacing(24);

    // The picture with its two badges.
    const int side = 200;
    auto *pictureBox = new QWidget(this);
    pictureBox->setFixedSize(side + 8, side + 8);
    mAvatar = new NetworkImage(mDio.dio(), pictureBox);
    mAvatar->setObjectName(QStringLiteral("profilePicture"));
    mAvatar->setShape(NetworkImage::Shape::Circle);
    mAvatar->setGeometry(0, 0, side, side);
    mAvatarLoader = new QLabel(pictureBox);
    auto *movie = new QMovie(QStringLiteral(":/assets/loader/loader.gif"), QByteArray(), mAvatarLoader);
    movie->setScaledSize(QSize(side / 4, side / 4));
    mAvatarLoader->setMovie(movie);
    mAvatarLoader->setAlignment(Qt::AlignCenter);
    mAvatarLoader->setGeometry(0, 0, side, side);
    // The loader label covers the whole picture, so it lets the mouse through. The badges are
    // created after it and therefore lie above it.
    mAvatarLoader->setAttribute(Qt::WA_TransparentForMouseEvents);
    mAvatarLoader->hide();
    mPick = badge(icons::IconName::Edit, QStringLiteral("Change picture"), pictureBox);
    mPick->setObjectName(QStringLiteral("pickPicture"));
    // The badge is 32 pixels wide, so at 200 - 40 = 160 it ends at 192, inside the picture's
    // square.
    mPick->move(side - 40, side - 40);
    mClear = badge(icons::IconName::Delete, QStringLiteral("Remove picture"), pictureBox);
    mClear->setObjectName(QStringLiteral("clearPicture"));
    mClear->move(side - 40, 6);
    connect(mPick, &QToolButton::clicked, this, &ProfileForm::pickPicture);
    connect(mClear, &QToolButton::clicked, this, &ProfileForm::clearPicture);
    connect(mAvatar, &NetworkImage::statusChanged, this, [this, movie](NetworkImage::Status status) {
        // The animation runs only while a picture loads; otherwise a hidden label would go on
        // decoding frames.
        const bool loading = status == NetworkImage::Status::Loading;
        mAvatarLoader->setVisible(loading);
        loading ? movie->start() : movie->stop();
    });
    outer->addWidget(pictureBox, 0, Qt::AlignTop);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 24, 20);
    column->setSpacing(12);

    // Title and name.
    mTitle = new QComboBox;
    mTitle->setObjectName(QStringLiteral("titleBox"));
    mTitle->setPlaceholderText(QStringLiteral("Title"));
    mTitle->addItems(titles);
    mTitle->setFixedWidth(110);
    theme_roles::setRole(mTitle, "formChoice");
    mName = field(
        QStringLiteral("Name"), QString(),
        [](const QString &v) { return Validators::validateName(v, QStringLiteral("Doctor Name")); }, content,
        "nameField", [this](const QString &text) { rewriteSign(SignPart::Name, text); });
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(16);
    nameRow->addWidget(labelled(QStringLiteral("Title"), mTitle, content), 0, Qt::AlignTop);
    nameRow->addWidget(mName, 1, Qt::AlignTop);
    column->addLayout(nameRow);

    mSpecialty = new QComboBox;
    mSpecialty->setObjectName(QStringLiteral("specialtyBox"));
    mSpecialty->setPlaceholderText(QStringLiteral("Specialty"));
    for (const Speciality &entry : mSpecialities) {
        const QString name = stored(entry.speciality_name);
        // Entries without a name are left out, and a name that occurs twice gets one row. save()
        // looks the name up again and takes the first entry that has it, so the row stands for
        // that entry.
        if (!name.isEmpty() && mSpecialty->findText(name, Qt::MatchExactly) < 0)
            mSpecialty->addItem(name);
    }
    theme_roles::setRole(mSpecialty, "formChoice");
    column->addWidget(labelled(QStringLiteral("Specialty"), mSpecialty, content));

    mPractice = field(
        QStringLiteral("Practice Name"), QString(),
        [](const QString &v) { return Validators::validateName(v, QStringLiteral("Practice Name"), true); },
        content, "practiceField", [this](const QString &text) { rewriteSign(SignPart::Practice, text); });
    column->addWidget(mPractice);

    // Must run before the next line: besides the row it returns, this call creates the code panel,
    // which is placed below the row as a separate widget.
    column->addWidget(buildOtpRow(content));
    column->addWidget(mCodePanel);

    mAdr1 =
        field(QStringLiteral("Address 1"), QString(), &ProfileForm::addressValidation, content, "address1");
    mAdr2 =
        field(QStringLiteral("Address 2"), QString(), &ProfileForm::addressValidation, content, "address2");
    auto *addressRow = new QHBoxLayout;
    addressRow->setSpacing(16);
    addressRow->addWidget(mAdr1, 1, Qt::AlignTop);
    addressRow->addWidget(mAdr2, 1, Qt::AlignTop);
    column->addLayout(addressRow);

    mCity = field(
        QStringLiteral("City"), QString(), [](const QString &v) { return placeValidation(v, false); },
        content, "cityField");
    mState = field(
        QStringLiteral("State"), QString(), [](const QString &v) { return placeValidation(v, true); },
        content, "stateField");
    mZip = field(QStringLiteral("ZIP"), QString(), &ProfileForm::zipValidation, content, "zipField");
    auto *placeRow = new QHBoxLayout;
    placeRow->setSpacing(16);
    placeRow->addWidget(mCity, 1, Qt::AlignTop);
    placeRow->addWidget(mState, 1, Qt::AlignTop);
    placeRow->addWidget(mZip, 1, Qt::AlignTop);
    column->addLayout(placeRow);

    DecoratedTextField::Options signOptions;
    signOptions.label = QStringLiteral("Signature");
    signOptions.maxLines = 5;
    signOptions.validator = [](const QString &value) -> std::optional<QString> {
        if (value.isEmpty())
            return QStringLiteral("Signature shouldn't be empty !");
        if (value.size() < 15)
            return QStringLiteral("Signature should contains atleast 15 letters");
        return std::nullopt;
    };
    mSignature = new DecoratedTextField(signOptions, content);
    mSignature->setObjectName(QStringLiteral("signatureField"));
    column->addWidget(mSignature);

    mSave = settings_widgets::saveButton([this] { save(); }, content);
    mSave->setObjectName(QStringLiteral("saveProfile"));
    column->addWidget(mSave, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    restrictTo(mName, QStringLiteral("[a-zA-Z ]*"));
    restrictTo(mPractice, QStringLiteral("[a-zA-Z ]*"));
    restrictTo(mMobile, QStringLiteral("[0-9]*"));

    // The fields are filled before the limits below are set, since those limits are worked out
    // from the text the fields hold.
    bindFunction();
    // The length limits hold for typing; a longer stored value is kept whole, not cut on opening.
    restrictTo(mCity, QStringLiteral(".*"), std::max<int>(10, mCity->text().size()));
    // A stored state of 14 characters raises the limit to 14, while one of 2 leaves it at 10. The
    // pattern allows whatever characters a line can hold, so only the length is limited.
    restrictTo(mState, QStringLiteral(".*"), std::max<int>(10, mState->text().size()));
    restrictTo(mZip, QStringLiteral(R"([\d\s]*)"), std::max<int>(6, mZip->text().size()));
    const int rowHeight = mName->lineEdit()->sizeHint().height();
    mTitle->setMinimumHeight(rowHeight);
    mSpecialty->setMinimumHeight(rowHeight);

    // Created once the number is bound, so that it starts from the stored one. The mobile field
    // exists earlier, which is why its change callback tests mOtp first.
    mOtp = new OtpBloc(mApi, mLocal, mCountryCode.value_or(QString()), mMobile->text(), this);
    connect(mOtp, &BlocBase::stateChanged, this, &ProfileForm::renderOtp);

    // QComboBox emits activated for the user's own choices and not for setCurrentIndex(), so
    // filling the form from the profile does not pass through chooseTitle() and rewrite the
    // signature.
    connect(mTitle, &QComboBox::activated, this, [this](int index) { chooseTitle(mTitle->itemText(index)); });
    connect(mSpecialty, &QComboBox::activated, this,
            [this](int index) { chooseSpecialty(mSpecialty->itemText(index)); });
    renderOtp();
    showPicture();
    // Taken last, when the fields and choices have their values. An earlier snapshot would make
    // the untouched form look edited.
    mSavedSnapshot = snapshot();
    connect(&mLocal.changes(), &LocalDatasNotifier::userInfoChanged, this, &ProfileForm::followProfile);
}

// Follows a change of the session's profile, but gives way to the user: during a save, or with
// edits not yet saved, the fields are left alone, because refilling them would throw the typed
// text away.
void ProfileForm::followProfile() {
    if (mSaving || hasUnsavedChanges() || !mLocal.userInfo)
        return;
    // The copy is replaced first, since discardUnsaved() refills the form from it.
    mProfile = *mLocal.userInfo;
    discardUnsaved();
}

// Lists the editable values in a fixed order, so two snapshots can be compared entry by entry:
// nine texts, then title, specialty, dial code and picked picture. The e-mail is left out because
// it is read-only. A missing choice and an empty one give the same entry, and the picture counts
// by its path.
QStringList ProfileForm::snapshot() const {
    QStringList out;
    for (const DecoratedTextField *each :
         {mName, mPractice, mMobile, mAdr1, mAdr2, mCity, mState, mZip, mSignature})
        out << each->text();
    out << mChosenTitle.value_or(QString()) << mChosenSpecialty.value_or(QString())
        << mCountryCode.value_or(QString()) << mPicked.value_or(QString());
    return out;
}

// Turns the signal that ends a save into an awaitable answer. The connection is made before save()
// is called, so an answer cannot arrive unheard.
QCoro::Task<bool> ProfileForm::saveUnsaved() {
    const unsaved_work::PendingSave pending(this);
    connect(
        this, &ProfileForm::saveFinished, this, [pending](bool accepted) { pending.finish(accepted); },
        Qt::SingleShotConnection);
    // When a save is already running this call does nothing, mSaving stays true, and the answer
    // waited for is that of the running save.
    save();
    // Refused before sending (a field, a choice): the form shows why and stays.
    if (!mSaving)
        pending.finish(false);
    return pending.outcome();
}

// Puts the form back to the profile copy. The pick is dropped before showPicture(), which would
// otherwise go on showing it, and the snapshot comes last so that the refilled form counts as
// unedited. The number check is told the refilled number too.
void ProfileForm::discardUnsaved() {
    mPicked.reset();
    mPickedPicture = QPixmap();
    bindFunction();
    showPicture();
    mOtp->add(OtpBloc::CheckNumberChange{mCountryCode.value_or(QString()), mMobile->text()});
    mSavedSnapshot = snapshot();
}

ProfileForm::~ProfileForm() = default;

// Builds the e-mail, dial code and mobile number in one row and returns that row. The code panel
// is made here as well but is not part of it: it is left in mCodePanel, hidden, for the caller to
// place.
QWidget *ProfileForm::buildOtpRow(QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    DecoratedTextField::Options emailOptions;
    emailOptions.label = QStringLiteral("E-mail");
    emailOptions.readOnly = true;
    mEmail = new DecoratedTextField(emailOptions, row);
    mEmail->setObjectName(QStringLiteral("emailField"));
    line->addWidget(mEmail, 3, Qt::AlignTop);

    mCountry = new CountryDropDownWidget(
        [this](std::optional<QString> code) { chooseCountryCode(code.value_or(QString())); },
        country_list::countrys(), std::nullopt,
        CountryDropDownWidget::Decoration{QStringLiteral("Country Code")}, origins::flag(), row);
    mCountry->setObjectName(QStringLiteral("countryCode"));
    line->addWidget(mCountry, 0, Qt::AlignTop);

    auto *mobileColumn = new QWidget(row);
    auto *mobileLayout = new QVBoxLayout(mobileColumn);
    mobileLayout->setContentsMargins(0, 0, 0, 0);
    mobileLayout->setSpacing(0);
    mMobile = field(QStringLiteral("Mobile Number"), QString(), &Validators::phoneNumberValidation,
                    mobileColumn, "mobileField", [this](const QString &text) {
                        // Another dial code alone is no change: it counts with the next edit of the number.
                        if (mOtp)
                            mOtp->add(OtpBloc::CheckNumberChange{mCountryCode.value_or(QString()), text});
                    });
    // The number's message, the link and the progress keep their room under the field whether or
    // not they show: typing the number must not move SAVE under the pointer. The longest message
    // takes two lines.
    mMobile->reserveErrorLine(2);
    mobileLayout->addWidget(mMobile);
    // The slot is at least 28 pixels high, however small the share of the height works out. Its
    // height is fixed, so the link and the progress text can take turns in it without moving what
    // lies below.
    const int strip = std::max(28, sizes::px(sizes::heightPercent(4, this)));
    auto *stripSlot = new QWidget(mobileColumn);
    stripSlot->setObjectName(QStringLiteral("verifySlot"));
    stripSlot->setFixedHeight(strip);
    auto *slotColumn = new QVBoxLayout(stripSlot);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    slotColumn->setSpacing(0);
    mVerifyLink = new QPushButton(QStringLiteral("Verify Phone Number"), stripSlot);
    mVerifyLink->setObjectName(QStringLiteral("verifyLink"));
    mVerifyLink->setCursor(Qt::PointingHandCursor);
    mVerifyLink->setFlat(true);
    theme_roles::setRole(mVerifyLink, "linkButton");
    connect(mVerifyLink, &QPushButton::clicked, this, &ProfileForm::verifyNumber);
    // renderOtp() shows and hides this strip through the link's parent widget. Adding the link to
    // the strip's layout makes the strip that parent, so another widget put between the two would
    // break the hiding.
    auto *linkStrip = new QWidget(stripSlot);
    linkStrip->setObjectName(QStringLiteral("linkStrip"));
    auto *linkRow = new QHBoxLayout(linkStrip);
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->addStretch(1);
    linkRow->addWidget(mVerifyLink);
    slotColumn->addWidget(linkStrip);
    mProgress = new QWidget(stripSlot);
    mProgress->setObjectName(QStringLiteral("progressStrip"));
    auto *progressRow = new QHBoxLayout(mProgress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addStretch(1);
    auto *progressText = settings_widgets::text(QStringLiteral("Progressing  "), 13, mProgress);
    progressText->setWordWrap(false);
    theme_roles::setRole(progressText, "text");
    progressRow->addWidget(progressText);
    progressRow->addWidget(new SpinningIcon(mProgress));
    slotColumn->addWidget(mProgress);
    mobileLayout->addWidget(stripSlot);
    mobileLayout->addStretch(1);
    line->addWidget(mobileColumn, 2, Qt::AlignTop);

    // The code panel, shown under the row while a code is awaited.
    mCodePanel = new QWidget(parent);
    mCodePanel->setObjectName(QStringLiteral("codePanel"));
    auto *panel = new QVBoxLayout(mCodePanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addStretch(1);
    auto *enter = settings_widgets::text(QStringLiteral("Enter Verification Code"), 15, mCodePanel, true);
    enter->setWordWrap(false);
    theme_roles::setRole(enter, "text");
    head->addWidget(enter);
    head->addSpacing(12);
    // An empty holder: restartCountdown() puts a new timer into it for each countdown.
    mTimerSlot = new QWidget(mCodePanel);
    auto *slot = new QHBoxLayout(mTimerSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    head->addWidget(mTimerSlot);
    head->addStretch(1);
    panel->addLayout(head);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(16);
    boxes->addStretch(1);
    for (int i = 0; i < codeBoxes; ++i) {
        auto *box = new QLineEdit(mCodePanel);
        box->setObjectName(QStringLiteral("codeBox%1").arg(i));
        box->setFixedWidth(50);
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]")), box));
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        // textEdited reports typing but not clear(), so emptying the boxes after a successful
        // check neither moves the focus nor sends a code. The index passed on must equal the box's
        // place in mCodes.
        connect(box, &QLineEdit::textEdited, this, [this, i] { codeEdited(i); });
        // Enter in the last box sends the code again, after a wrong one for instance.
        if (i == codeBoxes - 1)
            connect(box, &QLineEdit::returnPressed, this, &ProfileForm::verifyCode);
        mCodes << box;
        boxes->addWidget(box);
    }
    boxes->addStretch(1);
    panel->addLayout(boxes);
    mCodePanel->hide();
    return row;
}

// Writes the profile copy into the fields and choices. Without a session profile it returns and
// leaves the form as it is.
void ProfileForm::bindFunction() {
    if (!mLocal.userInfo)
        return;
    const UserInfo &info = mProfile;
    // A missing last name leaves a space at the end, "Jane " for instance, which save() trims off
    // before sending.
    mName->setText(stored(info.f_name) + QLatin1Char(' ') + stored(info.l_name));
    mPractice->setText(stored(info.practice_name));
    mEmail->setText(stored(info.email));
    mMobile->setText(stored(info.mobile));
    mAdr1->setText(stored(info.adr1));
    mAdr2->setText(stored(info.adr2));
    mCity->setText(stored(info.city));
    mState->setText(stored(info.state));
    mZip->setText(info.zip);

    if (!stored(info.country_code).isEmpty())
        mCountryCode = info.country_code;
    if (!stored(info.specialty_name).isEmpty())
        mChosenSpecialty = info.specialty_name;
    // The choices are kept without the point: a stored "Dr." becomes "Dr" here, and save() puts
    // the point back.
    QString title = stored(info.title);
    title.remove(QLatin1Char('.'));
    if (!title.isEmpty())
        mChosenTitle = title;

    // Comes after the name, practice and specialty, because a profile without a signature gets one
    // built from them. The title is taken as stored, with its point, since changeSign() needs that
    // point to tell title from name.
    const QString signature = stored(info.provider_signature);
    mSignature->setText(!signature.isEmpty()
                            ? shownSignature(signature)
                            : defaultSignature(stored(info.title), mName->text(),
                                               mChosenSpecialty.value_or(QString()), mPractice->text()));

    // A title that is not in the list gives index -1, so the box shows its placeholder, yet
    // mChosenTitle keeps the value and a save still sends it. The specialty below behaves the same
    // way.
    mTitle->setCurrentIndex(mChosenTitle ? mTitle->findText(*mChosenTitle, Qt::MatchExactly) : -1);
    mSpecialty->setCurrentIndex(mChosenSpecialty ? mSpecialty->findText(*mChosenSpecialty, Qt::MatchExactly)
                                                 : -1);
    // Points are removed from a copy made for the picker; mCountryCode keeps the code as stored,
    // and that is what gets sent.
    if (mCountryCode)
        mCountry->setValue(QString(*mCountryCode).remove(QLatin1Char('.')));
}

// Starts from the text now in the field, not from the stored signature, so changes made by hand to
// the other lines survive.
void ProfileForm::rewriteSign(SignPart part, const QString &value) {
    mSignature->setText(changeSign(mSignature->text(), part, value));
}

// The title is handed on without a point, because changeSign() replaces just what stands before
// the point already in the signature.
void ProfileForm::chooseTitle(const QString &title) {
    mChosenTitle = title;
    mTitle->setCurrentIndex(mTitle->findText(title, Qt::MatchExactly));
    rewriteSign(SignPart::Title, title);
}

void ProfileForm::chooseSpecialty(const QString &name) {
    mChosenSpecialty = name;
    mSpecialty->setCurrentIndex(mSpecialty->findText(name, Qt::MatchExactly));
    rewriteSign(SignPart::Specialty, name);
}

// An empty dial code becomes no choice at all, which is what save() tests for. The number check is
// not told here.
void ProfileForm::chooseCountryCode(const QString &dialCode) {
    mCountryCode = dialCode.isEmpty() ? std::nullopt : std::optional<QString>(dialCode);
    mCountry->setValue(mCountryCode);
}

// A press that reaches the form itself, beside the controls, takes the keyboard focus away from
// the field that had it.
void ProfileForm::mousePressEvent(QMouseEvent *event) {
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

// ---- the picture

void ProfileForm::showPicture() {
    const QPixmap account(defaultPicture);
    // A picked picture has no address yet, so it is shown as the placeholder of a cleared network
    // picture. It takes precedence over the stored one until it is dropped. If no pixmap is at
    // hand, the default picture stands in.
    if (mPicked) {
        mAvatar->clear();
        mAvatar->setPlaceholder(mPickedPicture.isNull() ? account : mPickedPicture);
        return;
    }
    mAvatar->setPlaceholder(account);
    mAvatar->setFallback(account);
    mAvatar->setAddress(stored(mProfile.profileImagePath));
}

void ProfileForm::pickPicture() {
    detached(pickTask(QPointer<ProfileForm>(this)), "profile picture pick");
}

QCoro::Task<> ProfileForm::pickTask(QPointer<ProfileForm> self) {
    // The coroutine runs at once up to its first wait, so the form still exists on this line. The
    // dialog may outlast the form, hence the test that follows.
    const std::optional<FilePickResult> picked = co_await self->mPicker.selectFiles(false);
    if (!self)
        co_return;
    // A cancelled dialog drops a picture picked before, too.
    if (!picked || picked->path().isEmpty()) {
        self->mPicked.reset();
        self->mPickedPicture = QPixmap();
        self->showPicture();
        co_return;
    }
    // What the app bar could not show once the service holds it is refused now, and the picture
    // picked before (if any) stays.
    const picture_reader::Picked picture = picture_reader::readPicked(picked->path(), pictureBounds);
    if (!picture.taken()) {
        ContextExtension::toSnack(self, picture_reader::refusalText(picture, pictureBounds));
        co_return;
    }
    // The path is what a save uploads, the file as it is; the scaled pixmap serves only for
    // display.
    self->mPicked = picked->path();
    // Scaled so that both sides are at least 400 pixels, which covers the round frame: a picture
    // of 1200 x 800 becomes 600 x 400.
    self->mPickedPicture = QPixmap::fromImage(
        picture.image.scaled(QSize(400, 400), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    self->showPicture();
}

void ProfileForm::clearPicture() {
    detached(clearTask(QPointer<ProfileForm>(this)), "profile picture removal");
}

QCoro::Task<> ProfileForm::clearTask(QPointer<ProfileForm> self) {
    // Kept here: what follows the answer is done whether or not the page is still open.
    LocalDatas &local = self->mLocal;
    DetailsBloc &details = self->mDetails;
    const ApiResult<> cleared = co_await self->mApi.removeProfileImage();
    outcome_messages::show(local, cleared);
    // Without the service's consent the picture stays where it is, in the session as well as in
    // the form.
    if (!cleared.accepted())
        co_return;
    // The app bar shows the picture too, whether or not this page is still open: the session says
    // the profile changed, and so does the application-wide holder.
    QString name;
    if (local.userInfo) {
        // The session's record is changed on a copy and handed back through its setter. The name
        // is read before the copy is moved away.
        UserInfo info = *local.userInfo;
        info.profileImagePath.reset();
        name = info.provider_name.value_or(QString());
        local.setUserInfo(std::move(info));
    }
    details.add(DetailsBloc::DataChanged{name});
    if (!self)
        co_return;
    ContextExtension::toSnack(self, pictureClearedText);
    self->mPicked.reset();
    self->mPickedPicture = QPixmap();
    // The form's own copy has to forget the address too: a later save would otherwise try to fetch
    // the removed picture and send it again.
    self->mProfile.profileImagePath.reset();
    self->showPicture();
}

// ---- the mobile number

void ProfileForm::verifyNumber() {
    if (!mCountryCode || mCountryCode->isEmpty()) {
        ContextExtension::toSnack(this, QStringLiteral("Select Country Code !"));
        return;
    }
    sendCode();
}

void ProfileForm::sendCode() {
    // Serves both the verify link and the resend button of the countdown. The number is read from
    // the field each time; renderOtp() keeps the field read-only while a code is awaited, so a
    // resend goes to the same number.
    mOtp->add(OtpBloc::SendOTP{mCountryCode.value_or(QString()), mMobile->text()});
}

// Empty boxes add nothing, so "1", "" and "3" give "13". The length therefore tells whether the
// boxes are full, but not which one is empty.
QString ProfileForm::enteredCode() const {
    QString code;
    for (const QLineEdit *box : mCodes)
        code += box->text();
    return code;
}

void ProfileForm::codeEdited(int index) {
    // What counts is that the boxes are full, not which one was typed in: filling a gap in the
    // middle sends the code as well. Otherwise a digit moves the focus on, and emptying a box
    // moves it back.
    const QString text = mCodes[index]->text();
    // The digit that completes the code sends it: nothing waits for a key nobody is told about.
    if (text.size() == 1 && enteredCode().size() == codeBoxes)
        verifyCode();
    else if (text.size() == 1 && index < codeBoxes - 1)
        mCodes[index + 1]->setFocus();
    else if (text.isEmpty() && index > 0)
        mCodes[index - 1]->setFocus();
}

void ProfileForm::verifyCode() {
    // Only while the boxes wait for a code: not a second time while one is being checked.
    const bool waiting = mOtp->stateIs<OtpBloc::OtpSent>() || mOtp->stateIs<OtpBloc::OtpWrong>();
    // The flag covers the moment between sending and the state change, when the state still says
    // that a code is awaited and Enter could send the same code twice.
    if (!waiting || mCodeInFlight || enteredCode().size() != codeBoxes)
        return;
    mCodeInFlight = true;
    mOtp->add(OtpBloc::VerifyOTP{mCountryCode.value_or(QString()), mMobile->text(), enteredCode()});
}

void ProfileForm::restartCountdown() {
    // The old timer is hidden at once because deleteLater() waits for the event loop, and both
    // would show until then. Deleting it directly would be dangerous, as its own resend callback
    // can lead back here.
    if (mTimer) {
        mTimer->hide();
        mTimer->deleteLater();
    }
    auto *pill = new ResendPill(ResendPill::Fill::Primary);
    mTimer = new ExpiryTimer(
        pill, resendSeconds, [this] { sendCode(); }, mTimerSlot);
    mTimer->setObjectName(QStringLiteral("resendTimer"));
    mTimerSlot->layout()->addWidget(mTimer);
}

// Draws the phone row from the bloc's state. The start state shows nothing extra, a changed number
// shows the link, a running request the progress, and a sent or wrong code the panel. The number
// can be edited in the first two of these only.
void ProfileForm::renderOtp() {
    const auto &state = mOtp->state();
    // The code sent last has its answer once the holder has moved on from checking it.
    if (!std::holds_alternative<OtpBloc::OtpLoader>(state))
        mCodeInFlight = false;
    const bool editable = std::holds_alternative<OtpBloc::OtpInitial>(state) ||
                          std::holds_alternative<OtpBloc::NumberChanged>(state);
    if (QLineEdit *line = mMobile->lineEdit())
        line->setReadOnly(!editable);
    mVerifyLink->parentWidget()->setVisible(std::holds_alternative<OtpBloc::NumberChanged>(state));
    mProgress->setVisible(std::holds_alternative<OtpBloc::OtpLoader>(state));
    const bool panel =
        std::holds_alternative<OtpBloc::OtpSent>(state) || std::holds_alternative<OtpBloc::OtpWrong>(state);
    // The verify link that had the keyboard is gone: the keys must not fall to the next field (the
    // address, its text selected), where the code would be typed over it.
    // While the request runs the number is read-only, so it can hold them.
    if (std::holds_alternative<OtpBloc::OtpLoader>(state))
        if (QLineEdit *line = mMobile->lineEdit())
            line->setFocus(Qt::OtherFocusReason);
    // The countdown starts afresh each time the panel comes back.
    const bool appearing = panel && !mCodePanelShown;
    if (appearing)
        restartCountdown();
    // Remembered separately because QWidget::isVisible() is also false while the whole page is
    // hidden, which would make the panel seem new.
    mCodePanelShown = panel;
    mCodePanel->setVisible(panel);
    // The code is typed next.
    if (appearing && !mCodes.isEmpty())
        mCodes.first()->setFocus(Qt::OtherFocusReason);
    if (std::holds_alternative<OtpBloc::OtpDone>(state)) {
        // Cleared after success only. After a wrong code the digits stay, so one of them can be
        // corrected and the code sent again.
        for (QLineEdit *box : mCodes)
            box->clear();
        detached(verifiedTask(QPointer<ProfileForm>(this)), "number verified notice");
    }
}

QCoro::Task<> ProfileForm::verifiedTask(QPointer<ProfileForm> self) {
    co_await delays::wait(1s);
    // The page may have been closed or left during the second of waiting, and then the notice is
    // dropped.
    if (!self || !self->isVisible())
        co_return;
    ContextExtension::toSnack(self, verifiedText);
}

// ---- SAVE

void ProfileForm::save() {
    if (mSaving)
        return;
    // Every field shows its message, not only the first that fails.
    bool valid = true;
    // validate() stands to the left of && on purpose: the other way round, the first failure would
    // keep the remaining fields from being checked and from showing their messages.
    for (DecoratedTextField *each :
         {mName, mPractice, mMobile, mAdr1, mAdr2, mCity, mState, mZip, mSignature})
        valid = each->validate() && valid;
    if (!mCountryCode) {
        ContextExtension::toSnack(this, QStringLiteral("Select the Country Code !"));
        return;
    }
    if (!mChosenSpecialty) {
        ContextExtension::toSnack(this, QStringLiteral("Select the Specialty !"));
        return;
    }
    if (!mChosenTitle) {
        ContextExtension::toSnack(this, QStringLiteral("Select the Title !"));
        return;
    }
    if (!valid)
        return;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();

    // The id is looked up by name. It stays empty when no entry has the chosen name, as with a
    // stored specialty missing from the list, or when the entry found has no id.
    QString specialtyId;
    for (const Speciality &entry : mSpecialities) {
        if (entry.speciality_name == mChosenSpecialty) {
            if (entry.speciality_id)
                specialtyId = QString::number(*entry.speciality_id);
            break;
        }
    }
    SaveUserInfo info;
    info.txtProvTitle = *mChosenTitle + QLatin1Char('.');
    info.txtProvName = mName->text().trimmed();
    info.txtProvSpecialtyId = specialtyId;
    info.txtProvSpecialtyName = *mChosenSpecialty;
    info.txtPracticeName = mPractice->text();
    info.txtProvSign = mSignature->text();
    info.txtProvEmail = mEmail->text();
    info.txtProvPhone = mMobile->text();
    info.txtProvCountryCode = *mCountryCode;
    info.txtAddress1 = mAdr1->text();
    info.txtAddress2 = mAdr2->text();
    info.txtCity = mCity->text();
    info.txtState = mState->text();
    info.txtZipcode = mZip->text();
    // Set before the task starts, so that a second press is turned away. The task gets copies of
    // the record and of both picture paths and does not read the fields again for the upload.
    mSaving = true;
    detached(saveTask(QPointer<ProfileForm>(this), std::move(info), mPicked, mProfile.profileImagePath),
             "profile save");
}

// Removes the loader only if it is still the topmost route; a route opened above it would
// otherwise be closed in its place. An id of 0 means that no loader is known.
void ProfileForm::closeLoader() {
    Navigator *navigator = Navigator::of(this);
    if (mLoaderRoute && navigator && navigator->topRouteId() == mLoaderRoute)
        navigator->pop();
    mLoaderRoute = 0;
}

QCoro::Task<> ProfileForm::saveTask(QPointer<ProfileForm> self, SaveUserInfo info,
                                    std::optional<QString> picked, std::optional<QString> storedPicture) {
    // These references are taken while the form is known to exist. The upload goes on when the
    // form closes, and from then on nothing may be reached through self.
    ApiServices &api = self->mApi;
    const LocalDatas &local = self->mLocal;
    DioServices &dio = self->mDio;
    const QPointer<Navigator> navigator = Navigator::of(self);
    detached(ContextExtension::showPopUpLoader(self), "profile save loader");
    // Read straight after the loader is started, so the id belongs to it only if its route is on
    // top by then.
    if (navigator)
        self->mLoaderRoute = navigator->topRouteId();

    // A newly picked picture goes up as it is; only without one is the stored picture fetched to be
    // sent again, and when that fails the form goes without a picture rather than not at all.
    std::optional<QString> picture = picked;
    // Kept apart from the picture that is sent, so the clean-up below deletes a file downloaded
    // here and not one the user picked.
    QString downloaded;
    if (!picture && storedPicture && NetworkImage::isImageAddress(*storedPicture)) {
        try {
            downloaded = co_await dio.downloadFile(*storedPicture);
            picture = downloaded;
        } catch (const std::exception &) {
            qCDebug(klvrDev) << "the stored profile picture could not be downloaded; saving without it";
        }
    }

    enum class Result { Accepted, Refused, Failed } result = Result::Failed;
    bool refusalShown = false;
    // Copied out now because the record is moved into the upload call and must not be read
    // afterwards.
    const QString name = info.txtProvName;
    const QString sentCountryCode = info.txtProvCountryCode;
    const QString sentMobile = info.txtProvPhone;
    const ApiResult<> saved = co_await api.updateBasicInfo(picture, std::move(info));
    refusalShown = outcome_messages::show(local, saved);
    // A failed request is told apart from a refusal, because the form has its own text for each.
    // For a refusal that text is left out if a message has already been shown.
    if (saved.failed())
        qCDebug(klvrDev) << "the profile upload failed";
    else
        result = saved.accepted() ? Result::Accepted : Result::Refused;
    // Stands before the test of self so that the downloaded file is also removed when the form has
    // been closed.
    if (!downloaded.isEmpty())
        QFile::remove(downloaded);
    if (!self)
        co_return;
    self->closeLoader();
    self->mSaving = false;
    self->mDetails.add(DetailsBloc::DataChanged{name});
    // The form keeps what was typed whatever the answer, so a refused or failed save can be sent again.
    switch (result) {
    case Result::Accepted:
        self->mSavedSnapshot = self->snapshot();
        // The number goes with the profile verified or not; one not verified yet waits for its code.
        extensions::showTopSnack(self, self->mOtp && (self->mOtp->countryCode != sentCountryCode ||
                                                      self->mOtp->mobile != sentMobile)
                                           ? savedUnverifiedText
                                           : savedText);
        break;
    case Result::Refused:
        if (!refusalShown)
            ContextExtension::toSnack(self, refusedText);
        break;
    case Result::Failed:
        ContextExtension::toSnack(self, failedText);
        break;
    }
    // Sent last, once the loader is closed, mSaving is false and the snapshot is renewed, so that
    // listeners such as saveUnsaved() find the form in its final state.
    Q_EMIT self->saveFinished(result == Result::Accepted);
}
