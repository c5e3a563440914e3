#pragma once

#include "base/account/practice_field.h"
#include "base/account/user_info.h"
#include "base/notes/template_model.h"
#include "base/visits/count_list.h"
#include "base/visits/grouped_notes.h"
#include "base/visits/upload_audio_model.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

class HiveServices;
class QWidget;

// The screen on which server failures are shown. Guarded: when the recorded screen is gone its
// messages go to the main window instead, never to freed memory; while nothing is recorded (before
// the first navigation, after sign-out) nothing is shown. Held as a QObject, so that the services
// need no widgets; the widget accessors compile only where widgets are known (the views).
class CurrentContext {
public:
    template <typename W> CurrentContext &operator=(W *widget) {
        mWidget = static_cast<QObject *>(widget);
        mRecorded = widget != nullptr;
        return *this;
    }
    CurrentContext &operator=(std::nullptr_t) {
        mWidget = nullptr;
        mRecorded = false;
        return *this;
    }
    template <typename W = QWidget> operator W *() const { return data<W>(); }
    template <typename W = QWidget> W *data() const { return static_cast<W *>(mWidget.data()); }
    bool isNull() const { return mWidget.isNull(); }
    // The recorded screen, the main window when that screen is gone, or null when none was recorded.
    QObject *messageTarget() const;

private:
    QPointer<QObject> mWidget;
    bool mRecorded = false;
};

// Tells the screens that show the session's profile (the app bar's name and picture, the settings
// pages) that it was replaced, so that they follow a save without being opened again.
class LocalDatasNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void userInfoChanged();
};

// The in-memory session: one instance in the service locator, read and written directly by the
// screens and services. Nothing here is persisted by itself.
class LocalDatas {
public:
    // The store the sign-out wipe empties. Start-up builds the session before the store, so the
    // port is asked at the wipe, and gives none while no store is open: there is nothing stored
    // to wipe then.
    using StorePort = std::function<HiveServices *()>;

    // A session no store stands behind (the probes' and the screens' own sessions): its sign-out
    // forgets what it holds and nothing else.
    LocalDatas();
    explicit LocalDatas(StorePort store);

    std::optional<QString> jwt;
    CurrentContext currentContext;
    CountList countList;
    std::optional<UserInfo> userInfo;
    int pendingUploadCount = 0;
    QList<Speciality> specialities;
    bool isOnline = false;
    bool homeOpened = false;
    std::optional<UploadAudioModel> currentUpload;
    QStringList uploadingAppointmentIds;
    QList<TemplateModel> templates;
    QList<TemplateModel> generalTemplates;
    QStringList patientTypes;
    // Changes at every sign-out: a job started before it must not report into the next session.
    quint64 sessionSerial = 0;

    // The visit list the session read last, kept beyond the home page that read it: the next
    // home page (after a save, for one) shows it, marked with when it was read, while the list
    // cannot be read again. It goes with the session.
    struct LastVisitList {
        VisitFilter category = VisitFilter::All;
        // None for every date.
        std::optional<QDate> day;
        QList<GroupedContent> groups;
        QDateTime readAt;
    };
    std::optional<LastVisitList> lastVisitList;

    // Replaces the profile and says so through changes().
    void setUserInfo(std::optional<UserInfo> info);
    const LocalDatasNotifier &changes() const { return mChanges; }

    // The signed-in provider's id, or none while no profile is known.
    std::optional<QString> providerId() const;

    // The program's base text style.
    static QFont deviceFontStyle();

    // The sign-out wipe, the store's included; the network flag and the patient types survive it.
    void deleteAllDatas();

private:
    StorePort mStore;
    LocalDatasNotifier mChanges;
};
