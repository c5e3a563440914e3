#pragma once

#include "base/visits/upload_audio_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class ApiServices;
class DetailsBloc;
class DioServices;
class FilePickerServices;
class HiveServices;
class LocalDatas;
class QStackedWidget;
class QTabBar;
class QKeyEvent;
class QToolButton;
class ThemeBloc;

// What the settings screen and its pages work with, handed in by whoever builds the screen.
struct SettingsParts {
    ApiServices &api;
    LocalDatas &local;
    HiveServices &hive;
    FilePickerServices &files;
    DioServices &dio;
    ThemeBloc &theme;
    DetailsBloc &details;
};

// The provider's account settings behind one tab bar, with the theme switch in its app bar. Each
// page is built the first time its tab is shown, from the screen's parts.
class SettingScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingScreen(const SettingsParts &parts, QWidget *parent = nullptr);

    struct Tab {
        QString label;
        std::function<QWidget *(const SettingsParts &)> build;
    };
    // The tabs for a plan and a queue: the full table, "Pending Uploads" last when the queue holds
    // entries, and without "My Schedule" and "Scribe" on the AI-only plans.
    static QList<Tab> tabsFor(bool aiOnlyPlan, const QList<UploadAudioModel> &queue);
    static QStringList labelsOf(const QList<Tab> &tabs);

    QStringList labels() const { return labelsOf(mTabs); }
    QTabBar *tabBar() const { return mTabBar; }
    QToolButton *themeButton() const { return mTheme; }
    QToolButton *backButton() const { return mBack; }
    // The page of a tab, or null while it has not been shown yet.
    QWidget *page(int index) const;
    QWidget *page(const QString &label) const;
    // Shows the tab with this label; false when there is none.
    bool showTab(const QString &label);
    const QList<UploadAudioModel> &pendingUploads() const { return mPending; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showPage(int index);
    void applyTheme();

    SettingsParts mParts;
    QList<UploadAudioModel> mPending;
    QList<Tab> mTabs;
    QList<QWidget *> mPages;
    QToolButton *mBack;
    QToolButton *mTheme;
    QTabBar *mTabBar;
    QStackedWidget *mStack;
};
