/*
 * Writes the pricing request as a flat JSON object whose keys equal the member names; the
 * conversion runs one way, from fields to JSON.
 */
#include "base/onboarding/contact_us_model.h"

namespace jr = json_reader;

Json ContactUsModel::toJson() const {
    Json out = Json::object();
    out["numProviders"] = jr::write(numProviders);
    out["groupName"] = jr::write(groupName);
    out["phoneNumber"] = jr::write(phoneNumber);
    out["countryCode"] = jr::write(countryCode);
    out["specialityText"] = jr::write(specialityText);
    out["specialityId"] = jr::write(specialityId);
    return out;
}
