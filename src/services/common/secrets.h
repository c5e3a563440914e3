#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// Protection of secrets kept on disk: the session token is sealed with a per-user key, the
// PIN is kept as a salted one-way hash. Values stored in plain form by older versions are still
// read, so that the next write can store them protected.
namespace secrets {

// A failure to create or read the key file, or of the crypto library itself.
class SecretsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application-data folder holding the key file (created, with its parents, on first use).
// Until set, the platform's application-data location is used. Setting it forgets the key
// loaded from the previous folder.
void setKeyFolder(const QString &folder);
QString keyFolder();
// The key file inside keyFolder(): 32 random bytes, mode 0600.
QString keyFilePath();
// Loads the key when a key file exists, so that one that is there but cannot be read is found
// at start-up rather than as a token that silently does not open. Raises SecretsError naming
// the file; makes no key.
void checkKeyFile();

// The text form of a sealed value starts with this prefix.
inline constexpr const char *kSealedPrefix = "sealed:v1:";

// Seals plain under the per-user key: prefix + base64(nonce + ciphertext). Raises SecretsError
// when the key file cannot be made or read.
QString seal(const QString &plain);
// The plain text of stored: a value without the prefix is a plain value from an older version
// and comes back as it is; a sealed value that does not open (other key, altered bytes, broken
// form) gives nullopt.
std::optional<QString> open(const QString &stored);
bool isSealed(const QString &stored);

// An argon2id hash of pin in the crypto library's text form (salt and limits included).
QString hashPin(const QString &pin);
// Whether typed is the PIN that stored keeps, stored being a hash of hashPin or, from an older
// version, the PIN itself (compared in constant time). An empty stored value matches nothing.
bool verifyPin(const QString &stored, const QString &typed);
bool isPinHash(const QString &stored);

} // namespace secrets
