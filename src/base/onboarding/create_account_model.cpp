/*
 * Turns the sign-up fields into one flat JSON object keyed by member name; nothing is read back.
 */
#include "base/onboarding/create_account_model.h"

using namespace json_reader;

Json CreateAccountModel::toJson() const {
    Json j = Json::object();
    // Assigned directly because it is a qint64; the other values are QStrings and go through
    // write.
    j["accId"] = accId;
    j["txtProvEmail"] = write(txtProvEmail);
    j["txtProvPassword"] = write(txtProvPassword);
    j["txtProvMobileCountryCode"] = write(txtProvMobileCountryCode);
    j["txtProvMobileNo"] = write(txtProvMobileNo);
    j["txtProvTitle"] = write(txtProvTitle);
    j["txtProvFName"] = write(txtProvFName);
    j["txtProvSpecialtyId"] = write(txtProvSpecialtyId);
    j["txtProvSpecialtyName"] = write(txtProvSpecialtyName);
    return j;
}
