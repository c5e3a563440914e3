/*
 * Defines the logging category through which Qt filters "klvr.dev" messages.
 */
#include "platform/logging.h"

Q_LOGGING_CATEGORY(klvrDev, "klvr.dev")
