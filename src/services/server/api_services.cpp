/*
 * Builds the frame first, then the area clients over it, with mProfile ready before mAccount
 * borrows it.
 */
#include "services/server/api_services.h"

ApiServices::ApiServices(LocalDatas &local, DioServices &dio, DeviceInfoServices &device, HiveAccess hive)
    : ApiFrame(local, dio), mProfile(*this, hive), mAccount(*this, mProfile, hive, device, *this),
      mVisits(*this, hive), mNotes(*this), mSupport(*this), mUploads(*this) {}
