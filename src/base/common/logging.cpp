/*
 * Defines the category once; logging rules address it as klvr.dev.
 */
#include "base/common/logging.h"

Q_LOGGING_CATEGORY(klvrDev, "klvr.dev")
