/*
 * Seals short texts with a symmetric key kept in a file, and hashes and checks PINs one way.
 * seal() and open() both take the key from keyLocked(), which reads the file on first use and
 * afterwards returns the copy held in one process-wide KeyState. That state's mutex guards the
 * folder, the loaded flag and the key, and it stays held while the key is in use. Where no key
 * file exists, sealing creates one, while opening just reports that there is no key. Changing the
 * folder drops the loaded key, so the next use reads from the new place.
 */
#include "services/common/secrets.h"

#include "base/common/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace secrets {
namespace {

constexpr const char *kKeyFileName = "secret.key";
constexpr const char *kPinHashPrefix = "$argon2";

// key holds a usable key only while loaded is true. An empty folder stands for the platform's
// application-data location, which folderLocked() looks up at each call.
struct KeyState {
    std::mutex mutex;
    QString folder;
    bool loaded = false;
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
};

KeyState &state() {
    static KeyState s;
    return s;
}

// sodium_init() gives 1 when the library is already initialised, so any value from 0 up counts as
// success. The outcome is kept: after a failure each later call throws again without a new
// attempt.
void initSodium() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok)
        throw SecretsError("The crypto library could not be initialised.");
}

// The provider sees these texts: they say which file and why, never anything of the key.
SecretsError keyError(const char *what, const QByteArray &path, const QString &why) {
    return SecretsError(QStringLiteral("%1: %2 (%3)")
                            .arg(QLatin1String(what), QDir::toNativeSeparators(QFile::decodeName(path)), why)
                            .toStdString());
}

// Reads errno as it stands, so it must run before another system call can overwrite it.
QString errnoReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString folderLocked(KeyState &s) {
    if (s.folder.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return s.folder;
}

enum class KeyFile { Missing, Damaged, Read };

// Reads an existing key file; raises when it cannot be opened.
KeyFile readKeyFile(const QByteArray &path, std::array<unsigned char, crypto_secretbox_KEYBYTES> &key) {
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link. That case ends in
    // the exception below, not in Missing, so no new key is made for it.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return KeyFile::Missing;
        throw keyError("The local key cannot be read", path, errnoReason());
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, 0600); // someone widened it: the key is for this user only
    // One byte more than a key, so that a file that is too long shows: 32 bytes on disk leave got
    // at 32, while 33 or more leave it at 33 and the file counts as damaged.
    unsigned char buffer[crypto_secretbox_KEYBYTES + 1];
    size_t got = 0;
    while (got < sizeof buffer) {
        // A read may return less than was asked for, so the loop goes on until the buffer is full
        // or the file ends.
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    const bool complete = got == crypto_secretbox_KEYBYTES;
    if (complete)
        std::memcpy(key.data(), buffer, key.size());
    // Wipes the stack copy; unlike a plain memset, the compiler may not drop this call.
    sodium_memzero(buffer, sizeof buffer);
    return complete ? KeyFile::Read : KeyFile::Damaged;
}

// Writes a fresh key to a private temporary file and links it into place, so that no reader
// ever sees half a key and two processes starting together agree on one key.
void createKeyFile(const QString &folder, const QByteArray &path) {
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
    randombytes_buf(key.data(), key.size());
    // The temporary file lies in the key's own folder because a hard link cannot cross file
    // systems. The process id keeps two processes off each other's file, and a leftover under the
    // same name is removed first, since O_EXCL would otherwise fail on it.
    const QByteArray temp = QFile::encodeName(
        folder + QStringLiteral("/.%1.%2.tmp").arg(QLatin1String(kKeyFileName)).arg(::getpid()));
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw keyError("The local key cannot be created", path, errnoReason());
    size_t done = 0;
    bool ok = true;
    while (done < key.size()) {
        const ssize_t n = ::write(fd, key.data() + done, key.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    sodium_memzero(key.data(), key.size());
    // The bytes are flushed before the link gives them their final name, so that a crash does not
    // leave that name on an incomplete key.
    ok = ok && ::fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        // Taken before the unlink, which can change errno.
        const QString why = errnoReason();
        ::unlink(temp.constData());
        throw keyError("The local key cannot be created", path, why);
    }
    // link() never replaces an existing file, as rename() would: of two processes, the first to
    // link wins. The other gets EEXIST, which counts as success here because the caller reads the
    // file back.
    const int linked = ::link(temp.constData(), path.constData());
    const int linkErr = errno;
    ::unlink(temp.constData());
    if (linked != 0 && linkErr != EEXIST) {
        errno = linkErr;
        throw keyError("The local key cannot be created", path, errnoReason());
    }
}

// The key, loaded on first use; created then too when create is set, else a missing key file
// gives null. Call with the state's mutex held.
const std::array<unsigned char, crypto_secretbox_KEYBYTES> *keyLocked(KeyState &s, bool create) {
    // Comes first because creating a key draws on the library's random generator.
    initSodium();
    if (s.loaded)
        return &s.key;
    const QString folder = folderLocked(s);
    if (folder.isEmpty())
        throw SecretsError("There is no folder for the key file.");
    // Tested before the folder is created, so that opening a value or checking at start-up leaves
    // the disk untouched where there is no key.
    if (!create && !QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kKeyFileName)))
        return nullptr; // nothing was ever sealed here
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            throw SecretsError("Could not create the key folder.");
        // Only a folder made just now gets these permissions; one that already existed keeps its
        // own.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kKeyFileName));
    // Reads straight into the shared state, but loaded is set only after a complete read. When
    // anything throws before that, the next call starts over from the file.
    KeyFile found = readKeyFile(path, s.key);
    if (found == KeyFile::Damaged) {
        // Nothing sealed under the lost key can be opened again; a new key at least lets the
        // next sign-in store its token.
        qCWarning(klvrDev) << "The key file is damaged; a new key replaces it";
        ::unlink(path.constData());
        found = KeyFile::Missing;
    }
    if (found == KeyFile::Missing) {
        qCInfo(klvrDev) << "Creating the key file for values kept at rest";
        createKeyFile(folder, path);
        // The key is read back from disk instead of being kept from its creation, because another
        // process may have linked its own first and both must use the one that stayed.
        if (readKeyFile(path, s.key) != KeyFile::Read)
            throw keyError("The local key cannot be read", path, QStringLiteral("it is not a key file"));
    }
    s.loaded = true;
    return &s.key;
}

} // namespace

void setKeyFolder(const QString &folder) {
    KeyState &s = state();
    std::lock_guard guard(s.mutex);
    // The old key is wiped and loaded is cleared under the same lock as the folder change, so no
    // thread can pair the new folder with the old key.
    sodium_memzero(s.key.data(), s.key.size());
    s.loaded = false;
    s.folder = folder;
}

QString keyFolder() {
    KeyState &s = state();
    std::lock_guard guard(s.mutex);
    return folderLocked(s);
}

void checkKeyFile() {
    KeyState &s = state();
    std::lock_guard guard(s.mutex);
    keyLocked(s, false);
}

// keyFolder() takes the state's mutex, which is not recursive: do not call this with the mutex
// held.
QString keyFilePath() {
    return keyFolder() + QLatin1Char('/') + QLatin1String(kKeyFileName);
}

// Looks at the prefix only; whether the rest can be opened shows in open().
bool isSealed(const QString &stored) {
    return stored.startsWith(QLatin1String(kSealedPrefix));
}

QString seal(const QString &plain) {
    const QByteArray message = plain.toUtf8();
    // Nonce, authentication tag and ciphertext share one buffer. With a nonce of 24 bytes and a
    // tag of 16, a text of 5 bytes makes a box of 45 bytes, which is 60 characters of base64.
    QByteArray box(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    {
        KeyState &s = state();
        std::lock_guard guard(s.mutex);
        const auto &key = *keyLocked(s, true);
        // Each call needs a fresh nonce, since using one twice under the same key would reveal
        // relations between the texts. It also makes the same text seal to a different value each
        // time.
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                  reinterpret_cast<const unsigned char *>(message.constData()),
                                  quint64(message.size()), nonce, key.data()) != 0)
            throw SecretsError("Could not seal the value.");
    }
    return QLatin1String(kSealedPrefix) + QString::fromLatin1(box.toBase64());
}

std::optional<QString> open(const QString &stored) {
    if (!isSealed(stored))
        return stored;
    // The strict option matters: by default the decoder skips invalid characters, whereas here
    // they make the result empty.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(qsizetype(std::strlen(kSealedPrefix))).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &box = *decoded;
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // A box of exactly the overhead, 40 bytes, is a sealed empty text; anything shorter cannot
    // hold nonce and tag.
    if (box.size() < overhead)
        return std::nullopt;
    QByteArray message(box.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    // A key file that cannot be read is logged and reported like a value that does not open,
    // whereas seal() lets the exception through.
    try {
        KeyState &s = state();
        std::lock_guard guard(s.mutex);
        const auto *key = keyLocked(s, false);
        if (!key)
            return std::nullopt;
        // The length leaves out the nonce but includes the tag: 21 for a box of 45 bytes. The tag
        // is verified, so an altered box or another key fails here instead of giving wrong text.
        if (crypto_secretbox_open_easy(
                reinterpret_cast<unsigned char *>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                quint64(box.size() - crypto_secretbox_NONCEBYTES), nonce, key->data()) != 0)
            return std::nullopt;
    } catch (const SecretsError &e) {
        qCWarning(klvrDev) << "A sealed value could not be opened:" << e.what();
        return std::nullopt;
    }
    return QString::fromUtf8(message);
}

bool isPinHash(const QString &stored) {
    return stored.startsWith(QLatin1String(kPinHashPrefix));
}

// The salt is random, so hashing one PIN twice gives two different texts. Compare through
// verifyPin(), never by equality.
QString hashPin(const QString &pin) {
    initSodium();
    const QByteArray bytes = pin.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), quint64(bytes.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw SecretsError("Could not hash the PIN.");
    return QString::fromLatin1(out);
}

bool verifyPin(const QString &stored, const QString &typed) {
    if (stored.isEmpty())
        return false;
    initSodium();
    const QByteArray typedBytes = typed.toUtf8();
    if (isPinHash(stored)) {
        // The salt and cost limits are read from the stored text itself, so hashes made under
        // other limits still verify after the constants in hashPin() change.
        const QByteArray hash = stored.toLatin1();
        return crypto_pwhash_str_verify(hash.constData(), typedBytes.constData(),
                                        quint64(typedBytes.size())) == 0;
    }
    // A PIN kept in plain form: compare digests, so that the time taken tells nothing about
    // where the texts differ, nor their lengths.
    const QByteArray storedBytes = stored.toUtf8();
    unsigned char a[crypto_generichash_BYTES];
    unsigned char b[crypto_generichash_BYTES];
    crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char *>(storedBytes.constData()),
                       quint64(storedBytes.size()), nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char *>(typedBytes.constData()),
                       quint64(typedBytes.size()), nullptr, 0);
    return sodium_memcmp(a, b, sizeof a) == 0;
}

} // namespace secrets
