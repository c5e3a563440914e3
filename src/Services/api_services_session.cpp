/*
 * Signing out sends no request: the token is reset first, then deleteAllDatas runs.
 */
#include "Services/api_services.h"
#include "Services/local_datas.h"

void ApiServices::logout() {
    mLocal.jwt.reset();
    mLocal.deleteAllDatas();
}
