#include "services/server/api_services.h"

ApiServices::ApiServices()
    : mProfile(*this), mAccount(*this, mProfile), mVisits(*this), mNotes(*this), mSupport(*this),
      mUploads(*this) {}
