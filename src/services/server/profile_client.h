#pragma once

#include "base/account/user_info.h"
#include "base/settings/schedule_model.h"
#include "base/support/scribe_detail.h"
#include "services/server/api_frame.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

// The provider's profile and settings: the profile and its picture, the password, the phone number, the note
// preferences, privacy, the assigned scribe and the week's schedule.
class ProfileClient : public ApiArea {
public:
    ProfileClient(ApiFrame &frame, HiveAccess hive) : ApiArea(frame), mHive(std::move(hive)) {}

    // Sets LocalDatas::userInfo: from the server when online (or the site answers), else, and on
    // a refused or unreadable reply, the stored copy. Failed only when the profile request could
    // not be made; offline the stored copy is taken without a request and the result is Accepted.
    [[nodiscard]] QCoro::Task<ApiResult<>> getBasicInfo();
    // Replaces LocalDatas::specialities with the master list.
    [[nodiscard]] QCoro::Task<ApiResult<>> getAllSpec();
    // Uploads the profile form (and picture), then reloads the profile. Accepted when the server
    // took the form, with the refusal's message (or the reload's) for the caller to show. A
    // failed upload is Failed.
    [[nodiscard]] QCoro::Task<ApiResult<>> updateBasicInfo(std::optional<QString> imagePath,
                                                           SaveUserInfo info);
    [[nodiscard]] QCoro::Task<ApiResult<>> removeProfileImage();
    // The server's message goes to the top banner when accepted, to the snack bar when refused.
    [[nodiscard]] QCoro::Task<ApiResult<>> updatePassword(QString oldPassword, QString newPassword,
                                                          QString confirmPassword);
    [[nodiscard]] QCoro::Task<ApiResult<>> sendOTP(QString mobile, QString countryCode);
    [[nodiscard]] QCoro::Task<ApiResult<>> verifyOTP(QString mobile, QString countryCode, QString code);
    // Saves the default template and the consent prompt, then reloads the profile; accepted only
    // when the reload could be made too.
    [[nodiscard]] QCoro::Task<ApiResult<>> updatePreference(std::optional<QString> defPromptId,
                                                            std::optional<QString> defPromptName,
                                                            bool isEnableConsent,
                                                            std::optional<QString> consentText);
    // Whether the HIPAA setting is on; no value for a failed, refused or unreadable read.
    [[nodiscard]] QCoro::Task<ApiResult<bool>> hipaaValueCheck();
    [[nodiscard]] QCoro::Task<ApiResult<>> hipaaComplainceActivate(bool enable);
    [[nodiscard]] QCoro::Task<ApiResult<ScribeDetail>> getScribeDetail();
    // The days whose entry is not null, in the reply's order; no value on any failure.
    [[nodiscard]] QCoro::Task<ApiResult<QList<ScheduleModel>>> getDocSchedule();
    [[nodiscard]] QCoro::Task<ApiResult<>> setDocSchedule(QList<ScheduleModel> schedule);
    // The stored week with the days whose times could not be read named apart (left out of days).
    struct ScheduleRead {
        QList<ScheduleModel> days;
        QStringList unreadableDays;
    };
    [[nodiscard]] QCoro::Task<ApiResult<ScheduleRead>> readDocSchedule();
    // The schedule request's JSON text; a day given twice keeps its last times.
    static QString scheduleText(const QList<ScheduleModel> &schedule);

private:
    HiveServices &hive() const { return mHive(); }

    // Where the profile is kept for a start without the network.
    HiveAccess mHive;
};
