#pragma once

#include <QMetaType>

// Route arguments that carry no fields: their type alone is checked.
struct RecordRouteModel {};
struct AudioPlayerModel {};
struct SubscriptionDetails {};

Q_DECLARE_METATYPE(RecordRouteModel)
Q_DECLARE_METATYPE(AudioPlayerModel)
Q_DECLARE_METATYPE(SubscriptionDetails)
