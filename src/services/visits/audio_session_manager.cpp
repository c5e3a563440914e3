/*
 * Sets the speech flag and finishes without waiting for anything.
 */
#include "services/visits/audio_session_manager.h"

QCoro::Task<> AudioSessionManager::initialize() {
    session.speechPreset = true;
    co_return;
}
