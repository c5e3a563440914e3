#pragma once

#include <QLoggingCategory>

// The developer log: diagnostics for developers, never shown to the provider.
Q_DECLARE_LOGGING_CATEGORY(klvrDev)
