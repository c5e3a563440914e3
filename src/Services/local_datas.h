#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// The in-memory session: one instance in the service locator, read and written directly by the
// screens and services. Nothing here is persisted by itself.
class LocalDatas {
public:
    LocalDatas();

    std::optional<QString> jwt;
    // Where server failures are shown. Guarded: a screen that is gone reads as null and the
    // message goes to the main window instead.
    QPointer<QWidget> currentContext;
    int pendingUploadCount = 0;
    bool isOnline = false;
    bool homeOpened = false;
    QStringList uploadingAppointmentIds;
    QStringList patientTypes;

    // The program's base text style.
    static QFont deviceFontStyle();

    // The sign-out wipe; the network flag and the patient types survive it.
    void deleteAllDatas();
};
