/*
 * Draws the bar along the top of a window, with logo, offline notice, bell and profile button, and
 * carries out signing out. The constructor builds the row and connects its sources: the network
 * checker drives setOnline(), the profile drives refreshProfile() and the theme drives
 * applyTheme(), while resizing and showing lead to applySizes(). A pick in the profile menu
 * reaches choose(), which opens a page, changes the passcode or starts signOut(). Signing out
 * first settles unsaved work, then asks about recordings, then logs out and shows the landing
 * page. These steps are coroutines that may outlast the bar, so they hold the navigator in a
 * QPointer and test it again after waiting.
 */
#include "views/shell/custom_app_bar.h"
#include "base/common/bidi_text.h"

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/logging.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/network_connection_checker.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "services/visits/independent_threads.h"
#include "services/visits/recorder.h"
#include "services/visits/visit_save_services.h"
#include "state/account/details_bloc.h"
#include "state/common/theme_bloc.h"
#include "views/account/local_auth_services.h"
#include "views/common/app_colors.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/network_image.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/shell/unsaved_work.h"
#include "views/visits/home_helpers.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

// Registers the compiled-in resources once; the static local makes later calls free. It stands
// outside the anonymous namespace because Q_INIT_RESOURCE cannot be used inside a namespace.
static void initAppBarAssets() {
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

using app_bar_detail::css;
using app_bar_detail::passiveLabel;
using app_bar_detail::textFont;

namespace {

using namespace std::chrono_literals;

// Resource paths can be read only once initAppBarAssets() has run.
const QString logoPath = QStringLiteral(":/assets/logo/logo.png");
const QString accountPath = QStringLiteral(":/assets/others/account.png");
const QString offlineText = QStringLiteral("You are offline!");
const QColor badgeRed = app_colors_detail::argb(0xFFF44336);

// A profile picture larger than this is not worth the memory of a 40-pixel avatar.
constexpr qint64 maxPictureBytes = 10 * 1024 * 1024;

// A flat button sized by the face laid out inside it rather than by a text of its own.
class FaceButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // QPushButton works out its hint from its own text and icon, which are not set here, so
    // without this the button would be too small for the name and avatar laid out in it.
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    // Keeps the surrounding row from squeezing the button below what its face needs.
    QSize minimumSizeHint() const override {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
};
} // namespace

// The provider's picture in a circle, with the online dot at its lower right.
class CustomAppBar::Avatar : public NetworkImage {
public:
    Avatar(QNetworkAccessManager &client, QWidget *parent) : NetworkImage(client, parent) {
        setObjectName(QStringLiteral("avatar"));
        // Clicks on the picture fall through to the profile button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QPixmap account(accountPath);
        // Placeholder and fallback are the same image, so a picture still loading and one that
        // failed both look like the default account.
        setPlaceholder(account);
        setFallback(account);
        setShape(Shape::Circle);
        setMaxBytes(maxPictureBytes);
    }

    // The radius may be a fraction, so the widget's side is rounded up: a radius of 12.3 gives a
    // circle 24.6 across in a widget of 25 by 25. Rounding down would cut the circle's edge.
    void setMetrics(double radius, double dot, double edge) {
        mRadius = radius;
        mDot = dot;
        mEdge = edge;
        const int side = int(std::ceil(2 * radius));
        setFixedSize(side, side);
        update();
    }
    void setDotColor(const QColor &color) {
        // Told on every probe of the network, every two seconds: repainted only for a change.
        if (color == mDotColor)
            return;
        // The early return above relies on this being the colour last painted, so no other code
        // should change it without calling update().
        mDotColor = color;
        update();
    }

    bool hasPicture() const { return status() == Status::Loaded; }
    QColor dotColor() const { return mDotColor; }
    double radius() const { return mRadius; }
    double dot() const { return mDot; }
    double edge() const { return mEdge; }

protected:
    // The circle at its exact size, not the widget's rounded one; the dot is placed from this
    // rectangle too.
    QRectF imageArea() const override { return QRectF(0, 0, 2 * mRadius, 2 * mRadius); }

    // Paints in three layers: a disc of the page's background, which shows through any clear part
    // of the picture, then the picture, then the dot on top.
    void paintEvent(QPaintEvent *event) override {
        const QRectF circle = imageArea();
        {
            // Lives in a block of its own so that it has ended before the base class paints: Qt
            // allows one active painter on a widget at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeDatas::of(this).scaffoldBackground);
            painter.drawEllipse(circle);
        }
        NetworkImage::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The dot's box touches the circle's right and bottom bounds. With radius 12 and dot 10
        // the circle spans 0 to 24 and the dot 14 to 24; an edge of 1 leaves a coloured centre 8
        // across inside a white ring.
        const QRectF dot(circle.right() - mDot, circle.bottom() - mDot, mDot, mDot);
        painter.setBrush(Qt::white);
        painter.drawEllipse(dot);
        painter.setBrush(mDotColor);
        painter.drawEllipse(dot.adjusted(mEdge, mEdge, -mEdge, -mEdge));
    }

private:
    // The offline colour, the same one setOnline(false) gives. The constructor counts on it when
    // no probe has reported yet.
    QColor mDotColor = AppColors::errorTextColor;
    double mRadius = 12;
    double mDot = 10;
    double mEdge = 1;
};

// The second string of each entry is the value choose() compares. A new entry needs a case there
// too, or picking it does nothing.
const QList<CustomAppBar::MenuItem> &CustomAppBar::menuItems() {
    static const QList<MenuItem> items{
        {QStringLiteral("Profile"), QStringLiteral("profile")},
        {QStringLiteral("Tickets"), QStringLiteral("tickets")},
        {QStringLiteral("Feedback"), QStringLiteral("feedback")},
        {QStringLiteral("Change Passcode"), QStringLiteral("change_passcode")},
        {QStringLiteral("Logout"), QStringLiteral("logout")},
    };
    return items;
}

// Builds every widget before connecting any source, since the handlers use the notice, name, bell
// and avatar without testing them. The signals tell only of later changes, so the current state is
// applied by hand at the end.
CustomAppBar::CustomAppBar(ApiServices &api, LocalDatas &local, HiveServices &hive,
                           QNetworkAccessManager &pictures, NetworkConnectionChecker &checker,
                           DetailsBloc &details, ThemeBloc &theme, QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local), mHive(hive) {
    // Must come before the first pixmap is loaded: the avatar's constructor and applySizes() both
    // read from the resources and would get null images.
    initAppBarAssets();
    setObjectName(QStringLiteral("customAppBar"));

    auto *row = new QHBoxLayout(this);
    // Room for the line along the bottom.
    row->setContentsMargins(0, 0, 0, 5);
    row->setSpacing(0);
    row->addSpacing(20);

    mLogo = new QLabel(this);
    mLogo->setObjectName(QStringLiteral("appBarLogo"));
    mLogo->setContentsMargins(9, 9, 9, 9); // 3 around the box, 6 inside it
    mLogo->setAlignment(Qt::AlignCenter);
    row->addWidget(mLogo);
    // Takes up the spare width, which holds the logo at the left and everything added after it at
    // the right.
    row->addStretch(1);

    mNotice = new MyBlinkingButton(offlineText, badgeRed, this);
    row->addWidget(mNotice, 0, Qt::AlignVCenter);

    mBell = new NotificationsWidget(mApi, mLocal, this);
    row->addWidget(mBell, 0, Qt::AlignVCenter);
    row->addSpacing(10);

    // The button has no text of its own; its face is a layout of name, gap, avatar and trailing
    // gap. FaceButton sizes it from that layout.
    mProfileButton = new FaceButton(this);
    mProfileButton->setObjectName(QStringLiteral("profileButton"));
    mProfileButton->setToolTip(QStringLiteral("Profile"));
    mProfileButton->setFlat(true);
    mProfileButton->setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(mProfileButton, "bareButton");
    auto *face = new QHBoxLayout(mProfileButton);
    face->setContentsMargins(8, 8, 8, 8);
    face->setSpacing(0);
    mName = passiveLabel(mProfileButton);
    mName->setObjectName(QStringLiteral("providerName"));
    mName->setTextFormat(Qt::PlainText);
    // Set before the first showName(), which measures the name in this font.
    mName->setFont(textFont(22));
    face->addWidget(mName, 0, Qt::AlignVCenter);
    mNameGap = new QWidget(mProfileButton);
    mNameGap->setObjectName(QStringLiteral("nameGap"));
    mNameGap->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(mNameGap);
    mAvatar = new Avatar(pictures, mProfileButton);
    // Passes on only the two ends of a fetch. A picture that goes away without either is announced
    // by refreshProfile().
    connect(mAvatar, &NetworkImage::statusChanged, this, [this](NetworkImage::Status status) {
        if (status == NetworkImage::Status::Loaded || status == NetworkImage::Status::Failed)
            Q_EMIT pictureChanged();
    });
    face->addWidget(mAvatar, 0, Qt::AlignVCenter);
    mTrailingGap = new QWidget(mProfileButton);
    mTrailingGap->setObjectName(QStringLiteral("trailingGap"));
    mTrailingGap->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(mTrailingGap);
    row->addWidget(mProfileButton, 0, Qt::AlignVCenter);
    connect(mProfileButton, &QPushButton::clicked, this, &CustomAppBar::openProfileMenu);

    // Offline until a probe says otherwise; a bar built after the checker has spoken (the home
    // page after sign-in) starts from what it said, not with a false "You are offline!".
    connect(&checker, &NetworkConnectionChecker::stream, this, &CustomAppBar::setOnline);
    // An empty value means that no probe has reported yet, which is not the same as a known
    // offline.
    const std::optional<bool> known = checker.lastPublished();
    // The name and picture follow every replaced profile (a save, a reload, a cleared picture),
    // and every time a screen asks through the details holder.
    connect(&mLocal.changes(), &LocalDatasNotifier::userInfoChanged, this, [this] { refreshProfile(true); });
    connect(&details, &BlocBase::stateChanged, this, [this] { refreshProfile(true); });
    connect(&theme, &BlocBase::stateChanged, this, &CustomAppBar::applyTheme);

    if (known) {
        setOnline(*known);
    } else {
        // The dot already starts in the offline colour, so only the notice has to be shown.
        mNotice->setVisible(true);
    }
    applySizes();
    applyTheme();
    // Passes false because this is the first fill: no profile has been replaced, so nothing needs
    // fetching again.
    refreshProfile(false);
}

CustomAppBar::~CustomAppBar() = default;

// The limit is inclusive: 700 gives 80 and 699 gives 56. The separate wide test in applySizes()
// begins at 701.
int CustomAppBar::preferredHeight(int windowWidth) {
    return windowWidth >= 700 ? 80 : 56;
}

// The width comes from the row's contents, but the height follows the window's width, in step with
// the fixed height applySizes() sets.
QSize CustomAppBar::sizeHint() const {
    return QSize(QWidget::sizeHint().width(), preferredHeight(sizes::windowSize(this).width()));
}

QCoro::Task<> CustomAppBar::changePasscode(QWidget *context) {
    return app_lock::changePasscode({mHive, mApi}, context);
}

// The whole name, even while the bar shows it cut short.
QString CustomAppBar::providerName() const {
    return mFullName;
}

// Cuts from mFullName rather than from the label's text, so a window made wider gets the lost
// letters back. It has to run whenever the name or the window's width changes; refreshProfile()
// and applySizes() see to that. The lower bound of 1 keeps the room positive in a tiny window.
void CustomAppBar::showName() {
    // One line in the bar: a name (or one word of it) wider than a quarter of the window is cut
    // with an ellipsis, so that the bell and the avatar stay in sight.
    const int room = std::max(1, sizes::px(sizes::windowSize(this).width() * 0.25));
    mName->setText(mName->fontMetrics().elidedText(mFullName, Qt::ElideRight, room));
    mName->setMaximumWidth(room);
}

QColor CustomAppBar::dotColor() const {
    return mAvatar->dotColor();
}

double CustomAppBar::avatarRadius() const {
    return mAvatar->radius();
}

double CustomAppBar::dotDiameter() const {
    return mAvatar->dot();
}

double CustomAppBar::dotEdge() const {
    return mAvatar->edge();
}

bool CustomAppBar::showsProfilePicture() const {
    return mAvatar->hasPicture();
}

bool CustomAppBar::isPictureAddress(const QString &address) {
    return NetworkImage::isImageAddress(address);
}

// Gives an address only while its picture is loading or shown. After a failure, or with no address
// set, the default picture stands there and the result is empty.
QString CustomAppBar::pictureAddress() const {
    const NetworkImage::Status status = mAvatar->status();
    return status == NetworkImage::Status::Loading || status == NetworkImage::Status::Loaded
               ? mAvatar->address()
               : QString();
}

// Keeps the flag, the notice and the dot in step; change the online state through here rather than
// through any one of them.
void CustomAppBar::setOnline(bool online) {
    mOnline = online;
    mNotice->setVisible(!online);
    mAvatar->setDotColor(online ? AppColors::greenIconColor : AppColors::errorTextColor);
}

// Fills the name and picture from the stored profile. With no profile, or one lacking these
// fields, the name is empty and the default picture shows. Pass true for `changed` when the
// profile may have been replaced.
void CustomAppBar::refreshProfile(bool changed) {
    const UserInfo *info = mLocal.userInfo ? &*mLocal.userInfo : nullptr;
    mFullName = info && info->provider_name ? bidi_text::isolated(*info->provider_name) : QString();
    showName();

    const QString address = info && info->profileImagePath ? *info->profileImagePath : QString();
    // Only an address worth fetching reaches the avatar; any other shows the default picture.
    const bool hadPicture = showsProfilePicture();
    // The same address may now hold a different picture, so a changed profile fetches it anew. A
    // different address, an unusable one or the first fill goes through setAddress().
    if (changed && isPictureAddress(address) && address == mAvatar->address())
        mAvatar->reload();
    else
        mAvatar->setAddress(isPictureAddress(address) ? address : QString());
    // Compares the picture before and after this call, so that listeners learn at once that it
    // went. The statusChanged handler speaks only of Loaded and Failed, so a cleared picture would
    // otherwise pass unannounced.
    if (hadPicture && !showsProfilePicture())
        Q_EMIT pictureChanged();
}

void CustomAppBar::applyTheme() {
    const AppTheme &theme = ThemeDatas::of(this);
    theme_roles::setRole(mName, "text");
    mBell->bell()->setIcon(
        icons::icon(icons::IconName::Notifications, icons::ThemeRole::Primary, QSize(30, 30), this));
    // True means the light theme.
    const bool light = mHive.getTheme();
    if (light) {
        // The widget owns its effect, so setting null also deletes the shadow.
        setGraphicsEffect(nullptr);
    } else if (!qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect())) {
        // Made only when none is there yet: repeated theme signals in the dark theme keep the
        // existing shadow, and going back to light removes it.
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(ColorExtenstion::getOpacity(theme.shadowColor, 0.2));
        shadow->setOffset(0, 28);
        shadow->setBlurRadius(35);
        setGraphicsEffect(shadow);
    }
    update();
}

// Recomputes whatever depends on the window's width: bar height, logo, avatar, gaps and the room
// for the name. The bar's own width plays no part.
void CustomAppBar::applySizes() {
    const QSize window = sizes::windowSize(this);
    const int width = window.width();
    if (width == mAppliedWidth)
        return;
    // Stored before setFixedHeight() below, which can cause a resize and so call this method
    // again. The nested call then finds the same width and returns at once.
    mAppliedWidth = width;
    const int height = preferredHeight(width);
    setFixedHeight(height);

    // Takes off the 5 pixels kept for the bottom line and the logo's margins of 9 above and below:
    // 80 gives 57, and 56 gives 33.
    const int logoSide = std::max(1, height - 5 - 18);
    QPixmap logo(logoPath);
    // If the image cannot be loaded the label stays as it is, and the other sizes are still
    // applied.
    if (!logo.isNull()) {
        // The logo must fit a box four times as wide as it is high, so 228 by 57 in the tall bar,
        // and keeps its proportions within it.
        logo = logo.scaled(logoSide * 4, logoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap rounded(logo.size());
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rounded.rect()), 8, 8);
        painter.setClipPath(box);
        painter.drawPixmap(0, 0, logo);
        // The painter must end before the pixmap it draws on is handed to the label.
        painter.end();
        mLogo->setPixmap(rounded);
    }

    const bool wide = width > 700;
    // A narrow window starts from larger base values, 20 against 12 for the radius, before
    // sizes::scaled() adapts them.
    const double radius = sizes::scaled(wide ? 12 : 20, this);
    const double dot = sizes::scaled(wide ? 10 : 15, this);
    const double edge = sizes::scaled(wide ? 1 : 3, this);
    mAvatar->setMetrics(radius, dot, edge);
    // Fixed at 15 in a wide window, otherwise 3% of the width: 600 gives 18 before sizes::px().
    mNameGap->setFixedWidth(wide ? 15 : sizes::px(width * 0.03));
    showName();
    mTrailingGap->setFixedWidth(sizes::px(width * 0.01));
    // Tells the parent's layout that the size hint is out of date.
    updateGeometry();
}

void CustomAppBar::paintEvent(QPaintEvent *) {
    const AppTheme &theme = ThemeDatas::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.scaffoldBackground);
    // One pixel high, inside the bottom margin the constructor leaves free, so no widget of the
    // row covers it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.primaryColor);
}

void CustomAppBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applySizes();
}

// The window's width may have changed since the bar was built without the bar itself being
// resized, so it is checked again on showing.
void CustomAppBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applySizes();
}

// A click while the menu is open does nothing. mMenu has to become null once the popup is gone, or
// the menu could not be opened a second time.
void CustomAppBar::openProfileMenu() {
    if (mMenu)
        return;
    auto *popup = new ProfileMenu(menuItems(), this);
    connect(popup, &AppBarPopup::chosen, this, &CustomAppBar::choose);
    mMenu = popup;
    // The anchor is at the button's right edge, 56 pixels below its top, in screen coordinates.
    popup->openRightAligned(mProfileButton->mapToGlobal(QPoint(mProfileButton->width(), 56)));
}

// Values with a page go through the running-visit check first; the passcode change and the
// sign-out start directly. An unknown value is ignored.
void CustomAppBar::choose(const QString &value) {
    static const QHash<QString, QString> pages{
        {QStringLiteral("profile"), QStringLiteral("/settings_screen")},
        {QStringLiteral("tickets"), QStringLiteral("/tickets_screen")},
        {QStringLiteral("feedback"), QStringLiteral("/feedback_screen")}};
    if (const auto page = pages.constFind(value); page != pages.cend()) {
        // The callback runs when the helper decides, and the bar may be gone by then, so it holds
        // a guarded pointer and a copy of the route instead of the iterator.
        const QPointer<CustomAppBar> self(this);
        home_screen::leaveRunningVisitThen(this, [self, route = *page] {
            if (self)
                ContextExtension::navigationPush(self, route);
        });
    } else if (value == QLatin1String("change_passcode")) {
        // A slot cannot await, so the coroutine is handed to detached() with a name for it.
        detached(changePasscode(this), "passcode change");
    } else if (value == QLatin1String("logout")) {
        detached(signOut(mApi, mHive, QPointer<QWidget>(this)), "sign-out");
    }
}

namespace {

// The recordings of this window that have not been handed on yet (running or paused).
// The queued entries of the provider signing out (another provider's wait for their own sign-in).
QList<UploadAudioModel> queuedOfThisProvider(HiveServices &hive) {
    QList<UploadAudioModel> queue;
    try {
        queue = hive.getPendingUploadAudios();
    } catch (const std::exception &e) {
        qCWarning(klvrDev) << "The pending uploads could not be read:" << e.what();
        // An unreadable queue counts as empty: the failure is logged and the sign-out goes on
        // without naming those entries.
        return {};
    }
    // Drops entries that belong to another provider, so they are neither counted nor offered for
    // deletion.
    queue.removeIf(
        [](const UploadAudioModel &entry) { return !independent_threads::belongsToSession(entry); });
    return queue;
}

// Drops the provider's queued entries with the recordings the client made for them; gives how
// many could not be dropped.
[[nodiscard]] QCoro::Task<int> deleteQueued(HiveServices &hive, QList<UploadAudioModel> entries) {
    // The list is taken by value because the coroutine's frame must own it across the waits;
    // `hive` is a reference and has to outlive the task.
    int left = 0;
    for (const UploadAudioModel &entry : entries) {
        bool removed = false;
        try {
            removed = co_await hive.removePendingUploadAudioEntry(entry);
        } catch (const std::exception &e) {
            qCWarning(klvrDev) << "A pending upload could not be deleted:" << e.what();
        }
        // A refusal and an exception count alike, and neither stops the remaining entries from
        // being tried.
        if (!removed)
            ++left;
    }
    co_return left;
}

// The dialog's answer for deleting, distinct from the plain true of its OK button.
const QString kDeleteChoice = QStringLiteral("delete");

} // namespace

// The count covers queued uploads and open takes together, unlike deleteQueuedQuestion(), which
// names the queued ones alone.
QString CustomAppBar::signOutQuestion(int unsent) {
    if (unsent == 1)
        return QStringLiteral("1 recording has not been uploaded yet. Sign out anyway? It will be uploaded "
                              "when you next sign in.");
    return QStringLiteral("%1 recordings have not been uploaded yet. Sign out anyway? They will be uploaded "
                          "when you next sign in.")
        .arg(unsent);
}

QString CustomAppBar::deleteQueuedQuestion(int queued) {
    if (queued == 1)
        return QStringLiteral("Delete the recording that has not been uploaded? It cannot be recovered.");
    return QStringLiteral("Delete the %1 recordings that have not been uploaded? They cannot be recovered.")
        .arg(queued);
}

// Gives true when the sign-out may go on. Nothing unsent means no question; otherwise the provider
// may keep everything, delete the queued uploads after a second question, or stay.
QCoro::Task<bool> CustomAppBar::confirmSignOut(HiveServices &hive, QPointer<QWidget> context) {
    const QPointer<Navigator> navigator = Navigator::of(context);
    // The queue outlives the session, but the provider should know what is still on this machine;
    // deleting it is a choice of its own.
    const QList<UploadAudioModel> queued = queuedOfThisProvider(hive);
    // With 2 queued uploads and 1 open take the first question speaks of 3 recordings, while the
    // delete question later speaks of 2.
    const int unsent = int(queued.size()) + recorder::openTakeCount(navigator);
    if (unsent == 0)
        co_return true;
    // Popping with true closes the dialog and becomes the value awaited below.
    std::function<void()> onOk = [navigator] {
        if (navigator)
            navigator->pop(QVariant(true));
    };
    QPushButton *deleteButton = nullptr;
    // With only open takes there is nothing queued to delete, so the extra button is left out.
    if (!queued.isEmpty()) {
        deleteButton = new QPushButton(queued.size() == 1 ? QStringLiteral("Delete it and sign out")
                                                          : QStringLiteral("Delete them and sign out"));
        deleteButton->setObjectName(QStringLiteral("deleteQueuedButton"));
        theme_roles::setRole(deleteButton, "dialogCancelButton");
        connect(deleteButton, &QPushButton::clicked, deleteButton, [navigator] {
            if (navigator)
                navigator->pop(QVariant(kDeleteChoice));
        });
    }
    QCoro::Task<QVariant> asked =
        ContextExtension::showAlertPopUp(context, deleteButton, std::move(onOk), signOutQuestion(unsent));
    const QVariant answer = co_await std::move(asked);
    // Any answer but the two known ones, such as a dismissed dialog, means staying signed in, as
    // does a navigator that went away meanwhile.
    if (!navigator || (answer != QVariant(true) && answer != QVariant(kDeleteChoice)))
        co_return false;
    if (answer == QVariant(kDeleteChoice)) {
        std::function<void()> onDelete = [navigator] {
            if (navigator)
                navigator->pop(QVariant(true));
        };
        ContextExtension::AlertOptions options;
        options.okText = QStringLiteral("DELETE");
        options.cancelIsDefault = true; // the recordings go for good
        QCoro::Task<QVariant> sure = ContextExtension::showAlertPopUp(
            navigator, nullptr, std::move(onDelete), deleteQueuedQuestion(int(queued.size())), options);
        // The navigator is tested again since it may have gone while this second dialog was open.
        if (co_await std::move(sure) != QVariant(true) || !navigator)
            co_return false;
        // One failed deletion calls off the sign-out, though entries already deleted stay deleted.
        // Open takes have not been touched at this point.
        if (const int left = co_await deleteQueued(hive, queued); left > 0) {
            if (navigator)
                ContextExtension::toSnack(navigator,
                                          QStringLiteral("%1 recordings could not be deleted; they stay "
                                                         "in Pending Uploads.")
                                              .arg(left));
            co_return false;
        }
    }
    // A recording in progress, or stopped and not saved yet, is kept in the client's folder, where
    // Pending Uploads offers it after the next sign-in.
    VisitSaveServices::keepOpenTakes(navigator);
    co_return true;
}

QString CustomAppBar::expiredTakesQuestion(int takes) {
    if (takes == 1)
        return QStringLiteral("Your session has expired. 1 recording has not been saved yet. It is kept, and "
                              "Pending Uploads offers it after you sign in again.");
    return QStringLiteral("Your session has expired. %1 recordings have not been saved yet. They are kept, "
                          "and Pending Uploads offers them after you sign in again.")
        .arg(takes);
}

// Two questions in turn, and a no to either keeps the session. Recordings are counted only after
// the unsaved work is settled, so the number is current.
QCoro::Task<bool> CustomAppBar::settleSignOut(HiveServices &hive, QPointer<QWidget> context) {
    const QPointer<Navigator> navigator = Navigator::of(context);
    // What is being written on any page is answered for before the session ends.
    if (!co_await unsaved_work::settle(navigator.data(), unsaved_work::Asking::Leaving))
        co_return false;
    co_return co_await confirmSignOut(hive, context);
}

// The counterpart of settleSignOut() for a session that has already ended: true means go on to
// sign in. It counts open takes only and offers no deletion, leaving the upload queue unmentioned.
QCoro::Task<bool> CustomAppBar::settleExpiredSession(QPointer<QWidget> context) {
    const QPointer<Navigator> navigator = Navigator::of(context);
    if (!co_await unsaved_work::settle(navigator.data(), unsaved_work::Asking::SessionExpired))
        co_return false;
    // The recordings are kept whatever the answer; what was typed beside them (the patient form)
    // goes with the page, so the provider may stay to copy it.
    const int takes = recorder::openTakeCount(navigator);
    // Without a navigator there is nowhere to ask, so the answer is yes.
    if (takes == 0 || !navigator)
        co_return true;
    std::function<void()> onOk = [navigator] {
        if (navigator)
            navigator->pop(QVariant(true));
    };
    ContextExtension::AlertOptions options;
    options.okText = QStringLiteral("Sign in");
    options.cancelText = QStringLiteral("Stay");
    options.cancelIsDefault = true;
    QCoro::Task<QVariant> asked = ContextExtension::showAlertPopUp(navigator, nullptr, std::move(onOk),
                                                                   expiredTakesQuestion(takes), options);
    // Only the "Sign in" button gives true; closing the dialog any other way means staying.
    co_return co_await std::move(asked) == QVariant(true);
}

// The order matters: everything is settled while the session still exists, then the logout is
// awaited, then the landing page replaces the screens. An exception from logout() leaves the
// coroutine before the navigation.
QCoro::Task<> CustomAppBar::signOut(ApiServices &api, HiveServices &hive, QPointer<QWidget> context) {
    // The bar goes with the home screen; the navigator stays.
    const QPointer<Navigator> navigator = Navigator::of(context);
    if (!co_await settleSignOut(hive, context))
        co_return;
    co_await api.logout();
    if (navigator)
        ContextExtension::navigationPushRemoveUntil(navigator, QStringLiteral("/landing_screen"));
}
