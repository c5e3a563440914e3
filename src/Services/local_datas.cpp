/*
 * Gives a new session its single default patient type and clears the session fields at sign-out.
 */
#include "Services/local_datas.h"

LocalDatas::LocalDatas() : patientTypes{QStringLiteral("New Patient")} {}

QFont LocalDatas::deviceFontStyle() {
    return QFont(QStringLiteral("Roboto"));
}

void LocalDatas::deleteAllDatas() {
    jwt.reset();
    currentContext = nullptr;
    pendingUploadCount = 0;
    homeOpened = false;
    uploadingAppointmentIds.clear();
}
