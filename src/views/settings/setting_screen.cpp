/*
 * Puts the account settings pages behind a tab bar and builds each page when its tab is first
 * shown. The constructor works out the tabs from the plan and the waiting uploads, then fills the
 * tab bar, mPages and the stack in the same order, so one index serves all of them. A tab change
 * reaches showPage, which builds the page or tells an existing one that it is shown again. Back
 * and Escape ask the navigator to leave, and the theme button sends an event whose state change
 * brings applyTheme back.
 */
#include "views/settings/setting_screen.h"

#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/dio_services.h"
#include "services/visits/independent_threads.h"
#include "state/account/details_bloc.h"
#include "state/common/theme_bloc.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/settings/about_scribe_screen.h"
#include "views/settings/macros_screen.h"
#include "views/settings/plans_screen.h"
#include "views/settings/preference_screen.h"
#include "views/settings/print_settings/print_settings_screen.h"
#include "views/settings/privacy_screen.h"
#include "views/settings/profile_form.h"
#include "views/settings/receipt_screen.h"
#include "views/settings/schedule_screen.h"
#include "views/settings/settings_widgets.h"
#include "views/settings/template_list_screen.h"
#include "views/settings/update_password.h"
#include "views/shell/navigator.h"
#include "views/visits/pending_upload_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A page that needs only the server's operations and the session that shows their messages.
template <typename Page> SettingScreen::Tab apiTab(const QString &label) {
    // The page is made without a parent; showPage hands it to the stack, which takes ownership.
    return {label, [](const SettingsParts &parts) {
                return static_cast<QWidget *>(new Page(parts.api, parts.local));
            }};
}

bool isAiOnly(const LocalDatas &session) {
    // No profile names no plan, which counts as the AI-only plan.
    return !session.userInfo || session.userInfo->isAiOnlyPlan;
}

// This provider's entries: those another provider left for their own next sign-in stay unseen.
QList<UploadAudioModel> queuedUploads(HiveServices &hive) {
    // The filter works on a local list, so other providers' entries stay in the store.
    QList<UploadAudioModel> queue = hive.getPendingUploadAudios();
    queue.removeIf(
        [](const UploadAudioModel &entry) { return !independent_threads::belongsToSession(entry); });
    return queue;
}

} // namespace

QList<SettingScreen::Tab> SettingScreen::tabsFor(bool aiOnlyPlan, const QList<UploadAudioModel> &queue) {
    // The order fixes the positions used further down: Profile is 0, Templates 6, Scribe 7, My
    // Schedule 8, Receipt 9 and Print Settings 10. A tab added before Scribe shifts the numbers
    // that the AI-only branch removes.
    QList<Tab> tabs{
        {QStringLiteral("Profile"),
         [](const SettingsParts &parts) -> QWidget * {
             return new ProfileForm(parts.api, parts.local, parts.files, parts.dio, parts.details);
         }},
        {QStringLiteral("Preference"),
         [](const SettingsParts &parts) -> QWidget * {
             return new PreferenceScreen(parts.api, parts.local);
         }},
        apiTab<PrivacyScreen>(QStringLiteral("Privacy")),
        apiTab<PlansScreen>(QStringLiteral("Plan")),
        {QStringLiteral("Change password"),
         [](const SettingsParts &parts) -> QWidget * {
             return new UpdatePassword(parts.api, parts.local, parts.hive);
         }},
        apiTab<MacrosScreen>(QStringLiteral("Macros")),
        {QStringLiteral("Templates"),
         [](const SettingsParts &parts) { return TemplateListScreen::providedPage(parts.api, parts.local); }},
        {QStringLiteral("Scribe"),
         [](const SettingsParts &parts) -> QWidget * {
             return new AboutScribeScreen(parts.api, parts.local, parts.dio.dio());
         }},
        apiTab<ScheduleScreen>(QStringLiteral("My Schedule")),
        apiTab<ReceiptScreen>(QStringLiteral("Receipt")),
        {QStringLiteral("Print Settings"),
         [](const SettingsParts &parts) -> QWidget * {
             return new PrintSettingsScreen(parts.api, parts.dio, parts.local);
         }},
    };
    // Also for what waits outside the queue: recordings the service did not show in time, and
    // recordings no entry names.
    const QList<UploadAudioModel> unconfirmed = independent_threads::unconfirmedUploads();
    const QStringList recovered = independent_threads::unreferencedRecordings();
    if (!queue.isEmpty() || !unconfirmed.isEmpty() || !recovered.isEmpty()) {
        tabs.append(
            {QStringLiteral("Pending Uploads"), [queue, recovered, unconfirmed](const SettingsParts &) {
                 // The lists were copied when the tabs were worked out, so the page gets them as
                 // they were then, however late it is built.
                 return static_cast<QWidget *>(new PendingUploadScreen(queue, recovered, unconfirmed));
             }});
    }
    // Label and page go together, so "Scribe" is still at 7 once "My Schedule" is gone.
    if (aiOnlyPlan && tabs.size() > 8) {
        // The higher position goes first. Removing 7 first would move My Schedule to 7 and Receipt
        // to 8, and the second call would then take Receipt. Afterwards Receipt is at 7 and Print
        // Settings at 8.
        tabs.removeAt(8);
        tabs.removeAt(7);
    }
    return tabs;
}

QStringList SettingScreen::labelsOf(const QList<Tab> &tabs) {
    QStringList out;
    for (const Tab &tab : tabs)
        out << tab.label;
    return out;
}

SettingScreen::SettingScreen(const SettingsParts &parts, QWidget *parent)
    : QWidget(parent), mParts(parts), mPending(queuedUploads(parts.hive)) {
    setObjectName(QStringLiteral("settingScreen"));
    setProperty(ThemeDatas::roleProperty, QStringLiteral("scaffold"));
    setAttribute(Qt::WA_StyledBackground);
    // Worked out once: a plan or queue that changes while the screen is open does not alter its
    // tabs. mParts holds references, so the services must outlive the screen, which still builds
    // pages from them later.
    mTabs = tabsFor(isAiOnly(parts.local), mPending);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setProperty(ThemeDatas::roleProperty, QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(8, 8, 16, 0);
    barColumn->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    mBack = new QToolButton(bar);
    mBack->setObjectName(QStringLiteral("back"));
    mBack->setIconSize(QSize(24, 24));
    mBack->setAutoRaise(true);
    theme_roles::setRole(mBack, "pageBarTool");
    mBack->setToolTip(QStringLiteral("Back"));
    // Leaving goes through the unsaved-work question of the tabs (profile, template editor ...).
    connect(mBack, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->requestPop();
    });
    titleRow->addWidget(mBack);
    auto *title = new QLabel(QStringLiteral("Settings"), bar);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = LocalDatas::deviceFontStyle();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    mTheme = new QToolButton(bar);
    mTheme->setObjectName(QStringLiteral("themeButton"));
    mTheme->setIconSize(QSize(26, 26));
    mTheme->setAutoRaise(true);
    theme_roles::setRole(mTheme, "pageBarTool");
    connect(mTheme, &QToolButton::clicked, this, [this] { mParts.theme.add(ThemeBloc::ChangeTheme{}); });
    titleRow->addWidget(mTheme);
    barColumn->addLayout(titleRow);

    mTabBar = new QTabBar(bar);
    mTabBar->setObjectName(QStringLiteral("settingsTabs"));
    mTabBar->setExpanding(false);
    mTabBar->setUsesScrollButtons(true);
    mTabBar->setElideMode(Qt::ElideNone);
    mTabBar->setDrawBase(false);
    QFont tabFont = LocalDatas::deviceFontStyle();
    tabFont.setPixelSize(15);
    mTabBar->setFont(tabFont);
    for (const Tab &tab : mTabs)
        mTabBar->addTab(widgets::buttonText(tab.label));
    barColumn->addWidget(mTabBar);
    root->addWidget(bar);

    mStack = new QStackedWidget(this);
    mStack->setObjectName(QStringLiteral("settingsPages"));
    // A null page marks a tab not yet built, and the placeholder keeps the stack's indexes equal
    // to the tab indexes from the start.
    for (qsizetype i = 0; i < mTabs.size(); ++i) {
        mPages.append(nullptr);
        mStack->addWidget(new QWidget(mStack)); // stands in until the tab is first shown
    }
    root->addWidget(mStack, 1);
    // Connected only now because the first addTab already makes tab 0 current and emits
    // currentChanged, at a time when mPages was still empty. That signal went unheard, so the
    // first page is shown by hand.
    connect(mTabBar, &QTabBar::currentChanged, this, &SettingScreen::showPage);
    if (!mTabs.isEmpty())
        showPage(0);

    connect(&mParts.theme, &BlocBase::stateChanged, this, &SettingScreen::applyTheme);
    // The buttons have no icons until this first call; later calls follow the theme bloc.
    applyTheme();
}

// Escape and Back are consumed even when no navigator is found; other keys get the default
// handling.
void SettingScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->requestPop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingScreen::showPage(int index) {
    if (index < 0 || index >= mTabs.size())
        return;
    // A page is built once and then kept, so its contents outlast a change of tab. Later visits
    // notify it only if it is a TabPage.
    if (!mPages[index]) {
        QWidget *built = mTabs[index].build(mParts);
        QWidget *stand = mStack->widget(index);
        // For index 2 the new page takes position 2 and pushes the placeholder to 3; removing the
        // placeholder brings the following pages back to their own indexes. removeWidget does not
        // delete, hence the deleteLater.
        mStack->insertWidget(index, built);
        mStack->removeWidget(stand);
        stand->deleteLater();
        mPages[index] = built;
    } else if (auto *page = dynamic_cast<settings_widgets::TabPage *>(mPages[index])) {
        // Another tab may have changed what this page shows (a template, the profile).
        page->tabShownAgain();
    }
    mStack->setCurrentIndex(index);
}

QWidget *SettingScreen::page(int index) const {
    return index >= 0 && index < mPages.size() ? mPages[index] : nullptr;
}

// An unknown label gives index -1, which the other overload answers with null. Neither overload
// builds a page.
QWidget *SettingScreen::page(const QString &label) const {
    return page(int(labels().indexOf(label)));
}

bool SettingScreen::showTab(const QString &label) {
    const int index = int(labels().indexOf(label));
    if (index < 0)
        return false;
    // The page is shown through currentChanged, which fires only on a change: asking for the
    // current tab returns true but does not call tabShownAgain.
    mTabBar->setCurrentIndex(index);
    return true;
}

// The theme is read from the store, not from the bloc's state, so the store must hold the new
// value before stateChanged is emitted. Both icons are fetched again because they are drawn for a
// theme role.
void SettingScreen::applyTheme() {
    const bool light = mParts.hive.getTheme();
    // The icon names the theme a press turns to.
    mTheme->setIcon(icons::icon(light ? icons::IconName::DarkMode : icons::IconName::LightMode,
                                icons::ThemeRole::Text, QSize(26, 26), this));
    mTheme->setToolTip(light ? QStringLiteral("Dark theme") : QStringLiteral("Light theme"));
    mBack->setIcon(icons::icon(icons::IconName::ArrowBack, icons::ThemeRole::Text, QSize(24, 24), this));
}
