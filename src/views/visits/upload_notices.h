#pragma once

#include "services/visits/independent_threads.h"

class LocalDatas;

// The screens' side of the upload session: it reports what the provider is to be told, and this
// shows it.
namespace upload_notices {

// Shows the notice where the uploads' words have always gone: in the snack bar of the screen the
// session names for messages; the store's word about the queue, and a drain stopped by it, go on
// the window when no screen is named. Nothing when there is neither, or no session yet (null).
void show(const LocalDatas *session, const independent_threads::Notice &notice);

} // namespace upload_notices
