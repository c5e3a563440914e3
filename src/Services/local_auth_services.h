#pragma once

// The app lock: the 4-digit passcode dialogs and the biometric check. Holds no state.
class LocalAuthServices {
public:
    LocalAuthServices() = default;
};
