#include "services/common/box_store.h"

#include "base/common/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr quint8 kIntKey = 0;
constexpr quint8 kTextKey = 1;
constexpr quint8 kBoolValue = 3;
constexpr quint8 kTextValue = 4;
constexpr int kMaxKeyBytes = 255;
constexpr qint64 kCompactionBuffer = 64000;
constexpr int kCompactionMinSuperseded = 60;
constexpr double kCompactionRatio = 0.15;

const char *const kNotEnoughBytes = "Not enough bytes available.";

QString systemError(const char *what, int err) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(err)));
}

quint32 readU32(const char *p) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

void writeU32(char *p, quint32 v) {
    p[0] = char(v & 0xff);
    p[1] = char((v >> 8) & 0xff);
    p[2] = char((v >> 16) & 0xff);
    p[3] = char((v >> 24) & 0xff);
}

void appendU32(QByteArray &out, quint32 v) {
    char b[4];
    writeU32(b, v);
    out.append(b, 4);
}

// CRC-32 (the polynomial of zlib and of the box files), eight bytes a step through eight tables:
// the frames are short, and a library call per frame costs more than the sum itself.
struct CrcTables {
    quint32 t[8][256];
    constexpr CrcTables() : t{} {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (quint32 i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
    }
};
constexpr CrcTables kCrc;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KLVR_BOX_CLMUL 1
// The same sum by carry-less multiplication, sixteen bytes a step (four lanes while 64 bytes
// remain): folds the register over the data and reduces it to 32 bits at the end. Takes and gives
// the running register (not inverted); `size` is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const unsigned char *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}
__attribute__((target("pclmul,sse4.1"))) inline __m128i foldInto(__m128i x, __m128i next, __m128i k) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next), lo);
}
__attribute__((target("pclmul,sse4.1"))) quint32 crcFolded(const unsigned char *p, qint64 size, quint32 crc) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    auto load = [](const unsigned char *at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    };

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    size -= 64;
    while (size >= 64) {
        const __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00), x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        const __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00), x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k1k2, 0x11), x5), load(p));
        x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k1k2, 0x11), x6), load(p + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k1k2, 0x11), x7), load(p + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k1k2, 0x11), x8), load(p + 48));
        p += 64;
        size -= 64;
    }
    x1 = foldInto(foldInto(foldInto(x1, x2, k3k4), x3, k3k4), x4, k3k4);
    while (size >= 16) {
        x1 = foldInto(x1, load(p), k3k4);
        p += 16;
        size -= 16;
    }
    // 128 bits to 64, then the Barrett reduction to 32.
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k5k0, 0x00), x2);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), poly, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask), poly, 0x00);
    return quint32(_mm_extract_epi32(_mm_xor_si128(x1, x2), 1));
}

bool hasClmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

// The running register (not inverted) carried over the bytes.
quint32 crcRun(quint32 c, const char *data, qint64 size) {
    const auto *p = reinterpret_cast<const unsigned char *>(data);
#ifdef KLVR_BOX_CLMUL
    if (size >= 64 && hasClmul()) {
        const qint64 bulk = size & ~qint64(15);
        c = crcFolded(p, bulk, c);
        p += bulk;
        size -= bulk;
    }
#endif
    while (size >= 8) {
        const quint32 lo =
            c ^ (quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24));
        const quint32 hi =
            quint32(p[4]) | (quint32(p[5]) << 8) | (quint32(p[6]) << 16) | (quint32(p[7]) << 24);
        c = kCrc.t[7][lo & 0xff] ^ kCrc.t[6][(lo >> 8) & 0xff] ^ kCrc.t[5][(lo >> 16) & 0xff] ^
            kCrc.t[4][lo >> 24] ^ kCrc.t[3][hi & 0xff] ^ kCrc.t[2][(hi >> 8) & 0xff] ^
            kCrc.t[1][(hi >> 16) & 0xff] ^ kCrc.t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        c = kCrc.t[0][(c ^ *p++) & 0xff] ^ (c >> 8);
    return c;
}

quint32 crcOf(const char *data, qint64 size) {
    return crcRun(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

// x^(8n) modulo the polynomial, in the sum's bit order, for n up to kShiftBytes: what multiplying
// a running sum by it does is passing n zero bytes.
constexpr qint64 kShiftBytes = 4096;
struct ShiftTable {
    quint32 power[kShiftBytes + 1];
    constexpr ShiftTable() : power{} {
        power[0] = 0x80000000u; // the polynomial 1
        for (qint64 n = 1; n <= kShiftBytes; ++n)
            power[n] = (power[n - 1] >> 8) ^ kCrc.t[0][power[n - 1] & 0xff];
    }
};
constexpr ShiftTable kShift;

#ifdef KLVR_BOX_CLMUL
// a times b modulo the polynomial: the carry-less product, whose low half is folded back by
// passing it through four zero bytes.
__attribute__((target("pclmul,sse4.1"))) quint32 timesModulo(quint32 a, quint32 b) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)), 0x00);
    const quint64 v = quint64(_mm_cvtsi128_si64(product)) << 1;
    const quint32 lo = quint32(v);
    return quint32(v >> 32) ^ kCrc.t[3][lo & 0xff] ^ kCrc.t[2][(lo >> 8) & 0xff] ^
           kCrc.t[1][(lo >> 16) & 0xff] ^ kCrc.t[0][lo >> 24];
}
#endif

// The sum a run of whole frames must have when each of them carries a sound checksum, built frame
// by frame from their lengths alone: one sum over the whole run then tells whether every frame is
// sound, instead of one sum per frame (which costs several times as much for frames of a hundred
// bytes). A frame followed by its own CRC-32 always sums to the same residue, so the sum of the run
// is fixed by the lengths. One bad frame always shows; several could cancel out only by the same
// chance by which a bad frame passes its own checksum. Only where the processor multiplies
// carry-less: elsewhere the frames are checked one by one.
class SoundSum {
public:
    static bool available() {
#ifdef KLVR_BOX_CLMUL
        return hasClmul();
#else
        return false;
#endif
    }
    void add(qint64 length) {
        if (mCount > 0 && (mCount == kGroup || mTotal + length > kShiftBytes))
            flush();
        mLengths[mCount++] = length;
        mTotal += length;
    }
    // Whether the sum of the run's bytes (the running register over them, not inverted) is the one
    // its frames must have.
    bool holds(quint32 running) {
        flush();
        return mExpected == (running ^ 0xFFFFFFFFu);
    }

private:
    // Frame by frame the expected sum is: the sum so far passed over the frame's bytes, plus the
    // residue. Taken a group of frames at a time (at most kShiftBytes bytes together), the sum so
    // far is passed over the whole group at once, and the group's residues, each passed over the
    // bytes after its own frame, add up to one product: one step per group, not per frame.
    static constexpr int kGroup = 32;
    static constexpr quint32 kResidue = 0x2144DF1Cu;
    void flush() {
#ifdef KLVR_BOX_CLMUL
        if (mCount == 0)
            return;
        if (mTotal <= kShiftBytes) {
            quint32 spread = 0;
            qint64 after = 0;
            for (int i = mCount - 1; i >= 0; --i) {
                spread ^= kShift.power[after];
                after += mLengths[i];
            }
            mExpected = timesModulo(mExpected, kShift.power[mTotal]) ^ timesModulo(kResidue, spread);
        } else { // one frame larger than the table
            qint64 left = mTotal;
            for (; left > kShiftBytes; left -= kShiftBytes)
                mExpected = timesModulo(mExpected, kShift.power[kShiftBytes]);
            mExpected = timesModulo(mExpected, kShift.power[left]) ^ kResidue;
        }
#endif
        mCount = 0;
        mTotal = 0;
    }
    quint32 mExpected = 0;
    qint64 mLengths[kGroup];
    int mCount = 0;
    qint64 mTotal = 0;
};

// Type byte, count and UTF-8 bytes of a text key: the form the map holds keys in.
std::optional<QByteArray> encodeKey(const QString &key) {
    const QByteArray bytes = key.toUtf8();
    if (bytes.size() > kMaxKeyBytes)
        return std::nullopt;
    QByteArray out;
    out.reserve(bytes.size() + 2);
    out.append(char(kTextKey));
    out.append(char(quint8(bytes.size())));
    out.append(bytes);
    return out;
}

// Out of line, so that the checks calling it stay small enough to be inlined.
[[noreturn, gnu::noinline, gnu::cold]] void throwNotEnoughBytes() {
    throw BoxError(kNotEnoughBytes);
}

struct ScannedFrame {
    QByteArray encodedKey;
    bool deletion = false;
};

// Reads the key of a frame whose length and checksum have been checked already and checks that
// its value is of a kind this program reads, without decoding the value. The key refers to the
// frame's bytes, not a copy: they must outlive it.
// Inlined: returned through memory, the frame's key would be stored and loaded again at once.
[[gnu::always_inline]] inline ScannedFrame scanFrame(const char *frame, qint64 length) {
    const qint64 end = length - 4; // the checksum follows
    qint64 pos = 4;
    auto need = [&](qint64 n) {
        if (end - pos < n) [[unlikely]]
            throwNotEnoughBytes();
    };
    ScannedFrame out;
    need(1);
    const quint8 keyType = quint8(frame[pos]);
    if (keyType == kIntKey) {
        need(5);
        out.encodedKey = QByteArray::fromRawData(frame + pos, 5);
        pos += 5;
    } else if (keyType == kTextKey) {
        need(2);
        const qint64 count = quint8(frame[pos + 1]);
        need(2 + count);
        out.encodedKey = QByteArray::fromRawData(frame + pos, 2 + count);
        pos += 2 + count;
    } else {
        throw BoxError("Unsupported key type. Frame might be corrupted.");
    }
    if (pos == end) {
        out.deletion = true;
        return out;
    }
    const quint8 valueType = quint8(frame[pos++]);
    if (valueType == kBoolValue) {
        need(1);
    } else if (valueType == kTextValue) {
        need(4);
        const qint64 count = readU32(frame + pos);
        pos += 4;
        need(count);
    } else {
        throw BoxError(
            QStringLiteral("Unsupported value type %1: this program reads only booleans and texts.")
                .arg(valueType)
                .toStdString());
    }
    return out;
}

// The value of a frame that scanFrame passed.
BoxValue decodeValue(const char *frame) {
    qint64 pos = 4;
    pos += quint8(frame[pos]) == kIntKey ? 5 : 2 + quint8(frame[pos + 1]);
    const quint8 valueType = quint8(frame[pos++]);
    if (valueType == kBoolValue)
        return BoxValue(frame[pos] != 0);
    const qint64 count = readU32(frame + pos);
    return BoxValue(QString::fromUtf8(frame + pos + 4, count));
}

// Maps the pages of a fresh buffer in one call: taking them one fault at a time while it is first
// written costs more than the writing itself. Only a hint: where the system cannot, the faults come.
void prefault(void *data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0 || bytes < std::size_t(16 * page))
        return;
    const auto from = reinterpret_cast<quintptr>(data);
    const auto start = (from + quintptr(page) - 1) & ~quintptr(page - 1);
    const auto end = (from + bytes) & ~quintptr(page - 1);
    if (end <= start)
        return;
    // Memory the allocator hands out again is mapped already, and asking for it anyway walks
    // every page once more: a look at which pages are there costs far less.
    std::vector<unsigned char> mapped(std::size_t((end - start) / quintptr(page)));
    if (::mincore(reinterpret_cast<void *>(start), size_t(end - start), mapped.data()) == 0 &&
        std::all_of(mapped.begin(), mapped.end(), [](unsigned char m) { return (m & 1) != 0; }))
        return;
    ::madvise(reinterpret_cast<void *>(start), size_t(end - start), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

bool readFully(int fd, char *data, qint64 size, qint64 offset, qint64 *got) {
    *got = 0;
    while (*got < size) {
        const ssize_t n = ::pread(fd, data + *got, size_t(size - *got), offset + *got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break; // end of file
        *got += n;
    }
    return true;
}

bool writeFully(int fd, const char *data, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool isSafeBoxName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Box::EntryTable

quint32 Box::EntryTable::hashOf(const QByteArray &key) {
    // Keys are short and come from the program's own files: a multiply-and-fold over eight
    // bytes at a time is hash enough, and far cheaper than a keyed hash.
    const char *p = key.constData();
    qsizetype left = key.size();
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(left);
    auto mix = [&h](quint64 v) {
        h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    while (left >= 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        mix(v);
        p += 8;
        left -= 8;
    }
    // The last bytes as whole loads, overlapping where they must: a copy byte by byte into a
    // word stalls the load that reads the word back.
    if (left >= 4) {
        quint32 lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + left - 4, 4);
        mix(quint64(lo) | (quint64(hi) << 32));
    } else if (left > 0) {
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        mix(quint64(u[0]) | (quint64(u[left / 2]) << 8) | (quint64(u[left - 1]) << 16));
    }
    h *= 0x94D049BB133111EBull;
    return quint32(h >> 32);
}

Box::EntryTable::Head::Head(const QByteArray &key) {
    std::memcpy(word, key.constData(), std::min<std::size_t>(sizeof word, std::size_t(key.size())));
}

inline bool Box::EntryTable::Node::holds(const QByteArray &other, const Head &otherHead) const {
    constexpr qsizetype kHeld = sizeof(Head::word);
    return head == otherHead && key.size() == other.size() &&
           (key.size() <= kHeld || std::memcmp(key.constData() + kHeld, other.constData() + kHeld,
                                               std::size_t(key.size() - kHeld)) == 0);
}

qsizetype Box::EntryTable::slotOf(const QByteArray &key, quint32 hash) const {
    return slotOf(key, Head(key), hash);
}

qsizetype Box::EntryTable::slotOf(const QByteArray &key, const Head &head, quint32 hash) const {
    if (mSlots.empty())
        return -1;
    const std::size_t mask = mSlots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = mSlots[i];
        if (slot.node == kEmpty)
            return -1;
        if (slot.node != kGone && slot.hash == hash && mNodes[slot.node].holds(key, head))
            return qsizetype(i);
    }
}

void Box::EntryTable::rebuild(std::size_t capacity) {
    // At most half full after a rebuild: few probes per lookup, and room to grow.
    std::size_t size = 16;
    while (size < capacity * 2)
        size *= 2;
    if (size > mSlots.capacity()) {
        std::vector<Slot>().swap(mSlots);
        mSlots.reserve(size);
        prefault(mSlots.data(), size * sizeof(Slot));
    }
    mSlots.assign(size, Slot{});
    mGone = 0;
    const std::size_t mask = size - 1;
    for (std::size_t n = 0; n < mNodes.size(); ++n) {
        const quint32 hash = hashOf(mNodes[n].key);
        std::size_t i = hash & mask;
        while (mSlots[i].node != kEmpty)
            i = (i + 1) & mask;
        mSlots[i] = Slot{hash, quint32(n)};
    }
}

void Box::EntryTable::reserve(std::size_t count) {
    if (count > mNodes.capacity()) {
        mNodes.reserve(count);
        // Only the part an opening is about to fill.
        prefault(mNodes.data() + mNodes.size(), (count - mNodes.size()) * sizeof(Node));
    }
    if ((count + mGone) * 4 > mSlots.size() * 3)
        rebuild(std::max(count, mNodes.size()));
}

void Box::EntryTable::clear() {
    // A cleared or closed box gives its memory back.
    std::vector<Node>().swap(mNodes);
    std::vector<Slot>().swap(mSlots);
    mGone = 0;
}

Box::Entry *Box::EntryTable::find(const QByteArray &key) {
    const qsizetype slot = slotOf(key, hashOf(key));
    return slot < 0 ? nullptr : &mNodes[mSlots[size_t(slot)].node].entry;
}

const Box::Entry *Box::EntryTable::find(const QByteArray &key) const {
    const qsizetype slot = slotOf(key, hashOf(key));
    return slot < 0 ? nullptr : &mNodes[mSlots[size_t(slot)].node].entry;
}

inline void Box::EntryTable::prefetch(quint32 hash) const {
#if defined(__GNUC__) || defined(__clang__)
    if (!mSlots.empty())
        __builtin_prefetch(&mSlots[hash & (mSlots.size() - 1)]);
#else
    Q_UNUSED(hash);
#endif
}

inline void Box::EntryTable::prefetchEntry(quint32 hash) const {
#if defined(__GNUC__) || defined(__clang__)
    if (mSlots.empty())
        return;
    const Slot &slot = mSlots[hash & (mSlots.size() - 1)];
    if (slot.node < kGone && slot.hash == hash) {
        __builtin_prefetch(&mNodes[slot.node].head);
        __builtin_prefetch(&mNodes[slot.node].entry.older);
    }
#else
    Q_UNUSED(hash);
#endif
}

bool Box::EntryTable::insertOrAssign(const QByteArray &key, Entry entry) {
    return insertOrAssign(key, hashOf(key), std::move(entry));
}

bool Box::EntryTable::insertOrAssign(const QByteArray &key, quint32 hash, Entry entry, Entry *previous) {
    bool added = false;
    Entry &held = findOrAdd(key, hash, &added);
    if (!added && previous)
        *previous = std::move(held);
    held = std::move(entry);
    return added;
}

Box::Entry &Box::EntryTable::findOrAdd(const QByteArray &key, quint32 hash, bool *added) {
    const Head head(key);
    if (const qsizetype slot = slotOf(key, head, hash); slot >= 0) {
        *added = false;
        return mNodes[mSlots[size_t(slot)].node].entry;
    }
    if ((mNodes.size() + 1 + mGone) * 4 > mSlots.size() * 3)
        rebuild(mNodes.size() + 1);
    const std::size_t mask = mSlots.size() - 1;
    std::size_t i = hash & mask;
    while (mSlots[i].node != kEmpty && mSlots[i].node != kGone)
        i = (i + 1) & mask;
    if (mSlots[i].node == kGone)
        --mGone;
    mSlots[i] = Slot{hash, quint32(mNodes.size())};
#if defined(__GNUC__) || defined(__clang__)
    // The nodes a few insertions on, asked for ahead of their writing: written cold, each would
    // hold the insertion up until its memory came.
    if (mNodes.size() + 8 < mNodes.capacity())
        __builtin_prefetch(mNodes.data() + mNodes.size() + 8, 1);
#endif
    mNodes.push_back(Node{key, head, Entry{}});
    *added = true;
    return mNodes.back().entry;
}

bool Box::EntryTable::erase(const QByteArray &key) {
    return erase(key, hashOf(key));
}

bool Box::EntryTable::erase(const QByteArray &key, quint32 hash, Entry *previous) {
    const qsizetype slot = slotOf(key, hash);
    if (slot < 0)
        return false;
    const quint32 node = mSlots[size_t(slot)].node;
    if (previous)
        *previous = std::move(mNodes[node].entry);
    mSlots[size_t(slot)].node = kGone;
    ++mGone;
    // The last node moves into the hole, and its slot follows it.
    const quint32 last = quint32(mNodes.size() - 1);
    if (node != last) {
        const qsizetype moved = slotOf(mNodes[last].key, hashOf(mNodes[last].key));
        mSlots[size_t(moved)].node = node;
        mNodes[node] = std::move(mNodes[last]);
    }
    mNodes.pop_back();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Box

Box::Box(QString folder, QString name)
    : mFolder(std::move(folder)), mName(std::move(name)),
      mFilePath(mFolder + QLatin1Char('/') + mName + QLatin1String(".hive")),
      mLock(mFolder + QLatin1Char('/') + mName + QLatin1String(".lock")) {}

Box::~Box() {
    close();
}

QString Box::lockFilePath() const {
    return mLock.path();
}

QString Box::compactionFilePath() const {
    return mFolder + QLatin1Char('/') + mName + QLatin1String(".hivec");
}

quint32 Box::checksum(const char *data, qint64 size) {
    return crcOf(data, size);
}

QByteArray Box::encodeFrame(const QString &key, const std::optional<BoxValue> &value) {
    const std::optional<QByteArray> encodedKey = encodeKey(key);
    if (!encodedKey)
        throw BoxError("A box key holds at most 255 bytes.");
    QByteArray frame;
    frame.append(4, '\0'); // the length, filled in below
    frame.append(*encodedKey);
    if (value) {
        if (const bool *flag = std::get_if<bool>(&*value)) {
            frame.append(char(kBoolValue));
            frame.append(char(*flag ? 1 : 0));
        } else {
            const QByteArray text = std::get<QString>(*value).toUtf8();
            if (qint64(text.size()) > qint64(std::numeric_limits<quint32>::max()) - frame.size() - 9)
                throw BoxError("The value is too large for a box.");
            frame.append(char(kTextValue));
            appendU32(frame, quint32(text.size()));
            frame.append(text);
        }
    }
    writeU32(frame.data(), quint32(frame.size() + 4));
    appendU32(frame, crcOf(frame.constData(), frame.size()));
    return frame;
}

void Box::openFiles() {
    if (!QDir().mkpath(mFolder))
        throw BoxError("Could not create the box folder.");

    // The lock comes first: the compaction file of a box that another copy of the program
    // holds open may be its compaction in progress, and is not ours to delete or restore.
    switch (mLock.tryLock()) {
    case FileLock::Result::Locked:
        break;
    case FileLock::Result::HeldElsewhere:
        throw BoxLockedError(
            QStringLiteral("The box \"%1\" is open in another process.").arg(mName).toStdString());
    case FileLock::Result::Failed:
        throw BoxError(mLock.errorString().toStdString());
    }

    const QString compaction = compactionFilePath();
    if (QFileInfo::exists(mFilePath)) {
        if (QFileInfo::exists(compaction) && !QFile::remove(compaction))
            throw BoxError("Could not delete the leftover compaction file.");
    } else if (QFileInfo::exists(compaction)) {
        qInfo("Restoring compacted file.");
        if (::rename(QFile::encodeName(compaction).constData(), QFile::encodeName(mFilePath).constData()) !=
            0)
            throw BoxError(systemError("Could not restore the compacted file", errno).toStdString());
    }

    mFd = ::open(QFile::encodeName(mFilePath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (mFd < 0)
        throw BoxError(systemError("Could not open box file", errno).toStdString());
}

void Box::load() {
    struct stat st {};
    if (::fstat(mFd, &st) != 0)
        throw BoxError(systemError("Could not read box file", errno).toStdString());
    // The keys read below refer to these bytes, which stay as they are while the box is open
    // (the entries go before them).
    mLoaded = QByteArray(qsizetype(st.st_size), Qt::Uninitialized);
    prefault(mLoaded.data(), std::size_t(mLoaded.size()));

    // The frames go to the table a window's length after they were read: the slot of a frame's
    // key is asked for from memory when the frame is read, and half way along the window, once
    // the slot has come, the entry it points at (a key met before), so that the table is not kept
    // waiting on memory for each key.
    struct Scanned {
        QByteArray key;
        quint32 hash = 0;
        quint32 length = 0;
        qint64 offset = 0;
        bool deletion = false;
    };
    constexpr quint32 kWindow = 32;
    Scanned window[kWindow];
    quint32 read = 0;    // frames read
    quint32 settled = 0; // of them, those in the table
    auto settleOne = [&] {
        const Scanned &frame = window[settled++ % kWindow];
        if (!frame.deletion) {
            bool added = false;
            Entry &entry = mEntries.findOrAdd(frame.key, frame.hash, &added);
            if (!added) {
                ++mSuperseded;
                entry.older = olderAfter(entry);
            }
            entry.offset = entry.loadedAt = frame.offset;
            entry.frameLength = frame.length;
        } else if (Entry previous; mEntries.erase(frame.key, frame.hash, &previous)) {
            ++mSuperseded;
            appendChain(olderAfter(previous), mDeadFrames);
        }
    };
    auto settleAll = [&] {
        while (settled < read)
            settleOne();
    };
    // Gives whether the frame's key and value are of kinds this program reads.
    auto take = [&](const char *bytes, qint64 offset, qint64 length, bool sure) {
        ScannedFrame frame;
        try {
            frame = scanFrame(bytes + offset, length);
        } catch (const BoxError &e) {
            if (!sure)
                return false;
            throw BoxDamagedError(
                QStringLiteral("The box \"%1\" is damaged (%2): %3")
                    .arg(mName, QDir::toNativeSeparators(mFilePath), QString::fromUtf8(e.what()))
                    .toStdString());
        }
        if (read - settled == kWindow)
            settleOne();
        Scanned &next = window[read++ % kWindow];
        next.hash = EntryTable::hashOf(frame.encodedKey);
        next.key = std::move(frame.encodedKey);
        next.length = quint32(length);
        next.offset = offset;
        next.deletion = frame.deletion;
        mEntries.prefetch(next.hash);
        if (read - settled > kWindow / 2)
            mEntries.prefetchEntry(window[(read - kWindow / 2 - 1) % kWindow].hash);
        // Once damage was met, which keys later frames write tells what the damage still held
        // that nothing replaced.
        if (!mDamage.empty())
            mKeysAfterDamage.emplace_back(offset, next.key);
        return true;
    };
    // Frames hold a hundred bytes or so: room for them all at once, not rehashing as they come.
    mEntries.reserve(std::size_t(mLoaded.size() / 96 + 16));

    // The file is read a piece at a time, and each piece is summed and its frames taken while it is
    // still in the processor's cache: a pass over the whole file for the sum and another for the
    // frames would each bring it in from memory again. The frames are taken as sound, which the one
    // sum over the file then confirms; when it does not, or a frame is not whole, what was taken is
    // dropped and the frames are checked one by one below.
    char *bytes = mLoaded.data();
    qint64 got = 0;
    qint64 scanned = 0;
    bool hopeful = SoundSum::available();
    SoundSum expected;
    quint32 running = 0xFFFFFFFFu;
    constexpr qint64 kPiece = 256 * 1024;
    while (got < mLoaded.size()) {
        const qint64 n = ::pread(mFd, bytes + got, std::size_t(std::min(kPiece, mLoaded.size() - got)), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw BoxError(systemError("Could not read box file", errno).toStdString());
        if (n == 0)
            break; // end of file
        if (hopeful)
            running = crcRun(running, bytes + got, n);
        got += n;
        while (hopeful && got - scanned >= 4) {
            const qint64 length = readU32(bytes + scanned);
            if (length > got - scanned && length <= mLoaded.size() - scanned)
                break; // the rest of the frame comes with the next piece
            if (length < 8 || length > got - scanned || !take(bytes, scanned, length, false)) {
                hopeful = false;
                break;
            }
            expected.add(length);
            scanned += length;
        }
    }
    mLoaded.truncate(qsizetype(got));
    const qint64 size = mLoaded.size();
    if (hopeful && scanned == size && expected.holds(running)) {
        settleAll();
        mRecovered = 0;
        mAppendPos = size;
        return;
    }
    if (scanned > 0) {
        read = settled = 0;
        mEntries.clear();
        mEntries.reserve(std::size_t(size / 96 + 16));
        mSuperseded = 0;
        mOlderFrames.clear();
        mDeadFrames.clear();
    }

    // Frame by frame, each checked against its own sum.
    qint64 offset = 0;
    // Where the sound frames end: the end of the file, or a damaged tail.
    qint64 end = size;
    while (offset < size) {
        const qint64 length = size - offset < 4 ? 0 : qint64(readU32(bytes + offset));
        const bool whole = length >= 8 && length <= size - offset;
        if (!whole || crcOf(bytes + offset, length - 4) != readU32(bytes + offset + length - 4)) {
            if (whole && isCutScrub(bytes, offset, length, size)) {
                mDeadFrames.push_back(Span{offset, quint32(length)});
                ++mSuperseded;
                offset += length;
                continue;
            }
            // A bad frame costs only its own bytes: the frames carry their lengths and checksums,
            // so the next sound one is found and the parse goes on from there.
            const qint64 next = nextSoundFrame(bytes, offset, whole ? length : 0, size);
            mDamage.push_back(Damage{offset, mLoaded.mid(offset, next - offset)});
            if (next >= size) {
                end = offset;
                break;
            }
            offset = next;
            continue;
        }
        take(bytes, offset, length, true);
        offset += length;
    }
    settleAll();

    mRecovered = 0;
    for (const Damage &damage : mDamage)
        mRecovered += damage.bytes.size();
    mAppendPos = size;
    if (mDamage.empty())
        return;
    qInfo("Recovering corrupted box.");
    // The damaged bytes are kept beside the box before the file loses them: what they held may
    // still be read by hand. Without that copy the file stays as it is; the sound frames read the
    // same at every opening, and new ones go after the damage.
    if (!setDamageAside())
        return;
    const bool onlyTail = mDamage.size() == 1 && end < size;
    try {
        if (onlyTail) {
            if (::ftruncate(mFd, end) != 0)
                throw BoxError(systemError("Could not cut the corrupted box file", errno).toStdString());
            mAppendPos = end;
        } else {
            compact();
        }
    } catch (const BoxError &e) {
        qCWarning(klvrDev) << "Box" << mName << "keeps its damaged file:" << e.what();
    }
}

qint64 Box::nextSoundFrame(const char *bytes, qint64 offset, qint64 length, qint64 size) {
    auto soundAt = [bytes, size](qint64 at) {
        if (size - at < 8)
            return false;
        const qint64 n = readU32(bytes + at);
        if (n < 8 || n > size - at || crcOf(bytes + at, n - 4) != readU32(bytes + at + n - 4))
            return false;
        try {
            scanFrame(bytes + at, n);
        } catch (const BoxError &) {
            return false;
        }
        return true;
    };
    // A frame whose length still holds is passed over whole; else every later byte may start one.
    if (length >= 8 && soundAt(offset + length))
        return offset + length;
    for (qint64 at = offset + 1; at + 8 <= size; ++at)
        if (soundAt(at))
            return at;
    return size;
}

bool Box::setDamageAside() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path;
    for (int n = 0;; ++n) {
        path = mFolder + QLatin1Char('/') + mName + QStringLiteral(".damaged_") + stamp +
               (n ? QLatin1Char('_') + QString::number(n) : QString()) + QStringLiteral(".bin");
        if (!QFileInfo::exists(path))
            break;
    }
    const QByteArray native = QFile::encodeName(path);
    // Readable by the owner only: the bytes may hold patient particulars.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    qint64 at = 0;
    for (const Damage &damage : mDamage) {
        if (!written)
            break;
        written = writeFully(fd, damage.bytes.constData(), damage.bytes.size(), at);
        at += damage.bytes.size();
    }
    written = written && ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        ::unlink(native.constData());
        qCWarning(klvrDev) << "Box" << mName << "could not keep its damaged bytes aside";
        return false;
    }
    mDamageCopy = path;
    return true;
}

QStringList Box::damagedTextKeys(const QString &prefix) const {
    const QByteArray wanted = prefix.toUtf8();
    QStringList out;
    if (wanted.isEmpty())
        return out;
    for (const Damage &damage : mDamage) {
        const QByteArray &bytes = damage.bytes;
        for (qsizetype hit = bytes.indexOf(wanted); hit >= 0; hit = bytes.indexOf(wanted, hit + 1)) {
            // A text key is its type byte, its byte count and its bytes.
            if (hit < 2 || quint8(bytes[hit - 2]) != kTextKey)
                continue;
            const qsizetype count = quint8(bytes[hit - 1]);
            if (count < wanted.size() || hit + count > bytes.size())
                continue;
            const QByteArray key = bytes.mid(hit, count);
            if (!std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
                continue;
            const QByteArray encoded = bytes.mid(hit - 2, count + 2);
            const qint64 at = damage.offset + hit - 2;
            const bool replaced =
                std::any_of(mKeysAfterDamage.begin(), mKeysAfterDamage.end(),
                            [&](const auto &later) { return later.first > at && later.second == encoded; });
            const QString text = QString::fromLatin1(key);
            if (!replaced && !out.contains(text))
                out.append(text);
        }
    }
    return out;
}

const BoxValue &Box::valueOf(const Entry &entry) const {
    if (!entry.value)
        entry.value = std::make_unique<BoxValue>(decodeValue(mLoaded.constData() + entry.loadedAt));
    return *entry.value;
}

void Box::sync(int fd, const char *what) {
    if (::fdatasync(fd) != 0)
        throw BoxError(systemError(what, errno).toStdString());
    ++mSyncs;
}

void Box::ensureOpen() const {
    if (mFd < 0)
        throw BoxError(QStringLiteral("The box \"%1\" is closed.").arg(mName).toStdString());
}

std::optional<BoxValue> Box::get(const QString &key) const {
    const std::optional<QByteArray> encoded = encodeKey(key);
    if (!encoded)
        return std::nullopt;
    const Entry *entry = mEntries.find(*encoded);
    if (!entry)
        return std::nullopt;
    return valueOf(*entry);
}

bool Box::containsKey(const QString &key) const {
    const std::optional<QByteArray> encoded = encodeKey(key);
    return encoded && mEntries.find(*encoded) != nullptr;
}

void Box::append(const QByteArray &frame, bool synced) {
    if (mBeforeAppend)
        mBeforeAppend();
    bool written = writeFully(mFd, frame.constData(), frame.size(), mAppendPos);
    int err = errno;
    mBytesWritten += frame.size();
    if (written && (synced || mDurable) && ::fdatasync(mFd) != 0) {
        written = false;
        err = errno;
    } else if (written && (synced || mDurable)) {
        ++mSyncs;
    }
    if (!written) {
        // Drop whatever part of the frame reached the file; the next frame goes where this one
        // should have gone, so no torn frame can hide the frames written after it.
        if (::ftruncate(mFd, mAppendPos) != 0)
            qCWarning(klvrDev) << "Box" << mName << "could not drop a partial frame";
        throw BoxError(systemError("Could not write box file", err).toStdString());
    }
    mAppendPos += frame.size();
}

void Box::putNow(const QString &key, const BoxValue &value) {
    putNow(key, value, false);
}

void Box::putNow(const QString &key, const BoxValue &value, bool synced) {
    ensureOpen();
    const QByteArray frame = encodeFrame(key, value);
    const QByteArray encodedKey = frame.mid(4, 2 + quint8(frame[5]));

    // The map changes first, so that a reader sees the value while the frame is on its way.
    std::optional<Entry> previous;
    if (Entry *entry = mEntries.find(encodedKey)) {
        previous = std::move(*entry);
        *entry = Entry::written(value, quint32(frame.size()));
        ++mSuperseded;
    } else {
        mEntries.insertOrAssign(encodedKey, Entry::written(value, quint32(frame.size())));
    }

    const qint64 offset = mAppendPos;
    try {
        append(frame, synced);
    } catch (...) {
        if (previous) {
            mEntries.insertOrAssign(encodedKey, std::move(*previous));
            --mSuperseded;
        } else {
            mEntries.erase(encodedKey);
        }
        throw;
    }
    ++mChanges;
    if (Entry *entry = mEntries.find(encodedKey)) {
        entry->offset = offset;
        if (previous)
            entry->older = olderAfter(*previous);
    }
    compactIfDue();
}

QStringList Box::textKeys() const {
    QStringList out;
    out.reserve(qsizetype(mEntries.size()));
    for (const EntryTable::Node &node : mEntries.nodes()) {
        if (node.key.size() >= 2 && quint8(node.key[0]) == kTextKey)
            out.append(QString::fromUtf8(node.key.constData() + 2, node.key.size() - 2));
    }
    return out;
}

void Box::writeAllNow(const std::vector<Change> &changes) {
    ensureOpen();
    // Every frame is made before anything changes: a key or value that cannot be written fails
    // the whole call with the box as it was.
    struct Step {
        QByteArray key;
        qint64 at = 0; // of its frame in the bytes written
        quint32 length = 0;
        bool put = false;
        std::optional<Entry> previous;
    };
    std::vector<Step> steps;
    steps.reserve(changes.size());
    QByteArray bytes;
    for (const auto &[key, value] : changes) {
        const QByteArray frame = encodeFrame(key, value);
        steps.push_back(Step{frame.mid(4, 2 + quint8(frame[5])), bytes.size(), quint32(frame.size()),
                             value.has_value(), std::nullopt});
        bytes += frame;
    }

    // The map changes first, as with one write; undone in reverse when the write fails.
    auto undo = [this](std::vector<Step> &done) {
        for (auto step = done.rbegin(); step != done.rend(); ++step) {
            if (step->previous) {
                mEntries.insertOrAssign(step->key, std::move(*step->previous));
                --mSuperseded;
            } else {
                mEntries.erase(step->key);
            }
        }
    };
    std::vector<Step> done;
    done.reserve(steps.size());
    QByteArray kept;
    kept.reserve(bytes.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Step &step = steps[i];
        const Change &change = changes[i];
        const qint64 end = i + 1 < steps.size() ? steps[i + 1].at : bytes.size();
        Entry *entry = mEntries.find(step.key);
        if (!step.put && !entry)
            continue; // the key is absent: no deletion frame
        if (entry) {
            step.previous = std::move(*entry);
            ++mSuperseded;
        }
        const quint32 length = quint32(end - step.at);
        if (step.put) {
            if (entry)
                *entry = Entry::written(*change.second, length);
            else
                mEntries.insertOrAssign(step.key, Entry::written(*change.second, length));
        } else {
            mEntries.erase(step.key);
        }
        const qint64 from = step.at;
        step.at = kept.size();
        kept.append(bytes.constData() + from, length);
        done.push_back(std::move(step));
    }
    if (done.empty())
        return;

    const qint64 base = mAppendPos;
    try {
        // A scrub may only follow deletions that are on the disk.
        append(kept, mScrubs);
    } catch (...) {
        undo(done);
        throw;
    }
    ++mChanges;
    // Key by key, the frames this write leaves behind: those the key had before it, and those of
    // the key's earlier steps in it.
    struct Trail {
        quint32 older = kNoFrame;
        std::optional<Span> current; // the frame of the key's last put so far
    };
    QHash<QByteArray, Trail> trails;
    std::vector<Span> removed;
    for (Step &step : done) {
        auto it = trails.find(step.key);
        if (it == trails.end())
            it = trails.insert(step.key, Trail{step.previous ? olderAfter(*step.previous) : kNoFrame, {}});
        Trail &trail = *it;
        if (trail.current)
            trail.older = chainFrame(*trail.current, trail.older);
        trail.current.reset();
        if (step.put) {
            trail.current = Span{base + step.at, step.length};
        } else {
            appendChain(trail.older, removed);
            trail.older = kNoFrame;
        }
    }
    for (auto it = trails.cbegin(); it != trails.cend(); ++it) {
        if (!it->current)
            continue;
        if (Entry *entry = mEntries.find(it.key())) {
            entry->offset = it->current->offset;
            entry->older = it->older;
        }
    }
    scrub(removed);
    compactIfDue();
}

void Box::removeNow(const QString &key) {
    removeNow(key, false);
}

void Box::removeNow(const QString &key, bool synced) {
    ensureOpen();
    const std::optional<QByteArray> encodedKey = encodeKey(key);
    if (!encodedKey)
        return; // such a key can never have been stored
    Entry *entry = mEntries.find(*encodedKey);
    if (!entry)
        return;
    Entry previous = std::move(*entry);
    mEntries.erase(*encodedKey);
    ++mSuperseded;
    try {
        // A scrub may only follow a deletion that is on the disk.
        append(encodeFrame(key, std::nullopt), synced || mScrubs);
    } catch (...) {
        mEntries.insertOrAssign(*encodedKey, std::move(previous));
        --mSuperseded;
        throw;
    }
    ++mChanges;
    scrub(framesOf(previous));
    compactIfDue();
}

void Box::clearNow() {
    ensureOpen();
    if (::ftruncate(mFd, 0) != 0)
        throw BoxError(systemError("Could not clear box file", errno).toStdString());
    mEntries.clear();
    mLoaded.clear();
    mOlderFrames.clear();
    mDeadFrames.clear();
    mSuperseded = 0;
    mAppendPos = 0;
    ++mChanges;
    if (mDurable)
        sync(mFd, "Could not clear box file");
}

// A sound frame without text, or whose text is only blanks.
static bool isBlank(const char *frame, qint64 length) {
    if (crcOf(frame, length - 4) != readU32(frame + length - 4))
        return false;
    const qint64 keyEnd = 4 + (quint8(frame[4]) == kIntKey ? 5 : 2 + quint8(frame[5]));
    if (keyEnd + 5 + 4 > length || quint8(frame[keyEnd]) != kTextValue)
        return true;
    return std::all_of(frame + keyEnd + 5, frame + length - 4, [](char c) { return c == ' '; });
}

bool Box::isCutScrub(const char *bytes, qint64 offset, qint64 length, qint64 size) {
    QByteArray key;
    try {
        key = scanFrame(bytes + offset, length).encodedKey;
    } catch (const BoxError &) {
        return false;
    }
    // Frames of the same scrub may be cut as well: they are passed over by their lengths.
    for (qint64 at = offset + length; size - at >= 8;) {
        const qint64 next = readU32(bytes + at);
        if (next < 8 || next > size - at)
            return false;
        if (crcOf(bytes + at, next - 4) == readU32(bytes + at + next - 4)) {
            try {
                const ScannedFrame frame = scanFrame(bytes + at, next);
                if (frame.deletion && frame.encodedKey == key)
                    return true;
            } catch (const BoxError &) {
                return false;
            }
        }
        at += next;
    }
    return false;
}

quint32 Box::chainFrame(Span frame, quint32 next) {
    mOlderFrames.push_back(OlderFrame{frame, next});
    return quint32(mOlderFrames.size() - 1);
}

quint32 Box::olderAfter(const Entry &previous) {
    return previous.offset >= 0 ? chainFrame(Span{previous.offset, previous.frameLength}, previous.older)
                                : previous.older;
}

void Box::appendChain(quint32 chain, std::vector<Span> &out) const {
    for (; chain != kNoFrame; chain = mOlderFrames[chain].next)
        out.push_back(mOlderFrames[chain].frame);
}

std::vector<Box::Span> Box::framesOf(const Entry &entry) const {
    std::vector<Span> frames;
    if (entry.offset >= 0)
        frames.push_back(Span{entry.offset, entry.frameLength});
    appendChain(entry.older, frames);
    return frames;
}

void Box::setScrubsRemovedValues(bool scrubs) {
    mScrubs = scrubs;
    if (!scrubs || mDeadFrames.empty() || mFd < 0)
        return;
    // The deletions are on the disk (they were read back from it); frames already blank are
    // left alone, so that an opening writes nothing once the box is clean.
    std::vector<Span> left;
    for (const Span &frame : mDeadFrames) {
        if (frame.offset + frame.length > mLoaded.size())
            continue;
        if (!isBlank(mLoaded.constData() + frame.offset, frame.length))
            left.push_back(frame);
    }
    mDeadFrames.clear();
    scrub(left);
}

void Box::scrub(const std::vector<Span> &frames) {
    if (!mScrubs || frames.empty())
        return;
    for (const Span &frame : frames) {
        QByteArray bytes(qsizetype(frame.length), Qt::Uninitialized);
        qint64 got = 0;
        if (!readFully(mFd, bytes.data(), bytes.size(), frame.offset, &got) || got != bytes.size() ||
            bytes.size() < 9) {
            qCWarning(klvrDev) << "Box" << mName << "could not read a removed frame";
            continue;
        }
        // The key stays, so that a cut scrub is known by it; a boolean holds nothing to hide.
        const qint64 keyEnd = 4 + (quint8(bytes[4]) == kIntKey ? 5 : 2 + quint8(bytes[5]));
        const qint64 textAt = keyEnd + 5;
        if (textAt + 4 > bytes.size() || quint8(bytes[keyEnd]) != kTextValue)
            continue;
        const qint64 textLength = bytes.size() - textAt - 4;
        writeU32(bytes.data() + keyEnd + 1, quint32(textLength));
        std::memset(bytes.data() + textAt, ' ', size_t(textLength));
        writeU32(bytes.data() + bytes.size() - 4, crcOf(bytes.constData(), bytes.size() - 4));
        if (!writeFully(mFd, bytes.constData(), bytes.size(), frame.offset)) {
            qCWarning(klvrDev) << "Box" << mName << "could not scrub a removed frame";
            continue;
        }
        mBytesWritten += bytes.size();
    }
}

void Box::compactIfDue() {
    if (mCompacting || mSuperseded <= kCompactionMinSuperseded)
        return;
    const int live = length();
    if (live > 0 && double(mSuperseded) / double(live) <= kCompactionRatio)
        return;
    try {
        compact();
    } catch (const BoxError &e) {
        // The write itself has succeeded; the box stays on its longer file and tries again later.
        qCWarning(klvrDev) << "Box" << mName << e.what();
    }
}

void Box::compact() {
    ensureOpen();
    if (mCompacting)
        return;
    mCompacting = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{mCompacting};

    std::vector<Entry *> order;
    order.reserve(mEntries.size());
    for (EntryTable::Node &node : mEntries.nodes())
        order.push_back(&node.entry);
    std::sort(order.begin(), order.end(),
              [](const Entry *a, const Entry *b) { return a->offset < b->offset; });

    const QString compaction = compactionFilePath();
    const QByteArray compactionNative = QFile::encodeName(compaction);
    const QByteArray boxNative = QFile::encodeName(mFilePath);
    const int out = ::open(compactionNative.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        throw BoxError(systemError("Could not compact box", errno).toStdString());
    auto fail = [&](const QString &message) {
        ::close(out);
        ::unlink(compactionNative.constData());
        throw BoxError(message.toStdString());
    };

    std::vector<char> buffer(static_cast<size_t>(kCompactionBuffer));
    qint64 filled = 0;
    qint64 written = 0;
    std::vector<qint64> newOffsets;
    newOffsets.reserve(order.size());
    auto flush = [&] {
        if (filled == 0)
            return;
        if (!writeFully(out, buffer.data(), filled, written))
            fail(systemError("Could not compact box", errno));
        mBytesWritten += filled;
        written += filled;
        filled = 0;
    };
    for (const Entry *entry : order) {
        newOffsets.push_back(written + filled);
        qint64 from = entry->offset;
        qint64 left = entry->frameLength;
        while (left > 0) {
            const qint64 chunk = std::min(left, kCompactionBuffer - filled);
            qint64 got = 0;
            if (!readFully(mFd, buffer.data() + filled, chunk, from, &got))
                fail(systemError("Could not compact box", errno));
            if (got < chunk)
                fail(QStringLiteral("Could not compact box: Unexpected EOF."));
            filled += got;
            from += got;
            left -= got;
            if (filled == kCompactionBuffer)
                flush();
        }
    }
    flush();
    // The compacted file replaces the only copy of the box: it must be on disk before the rename.
    if (::fdatasync(out) != 0)
        fail(systemError("Could not compact box", errno));
    ++mSyncs;
    if (::close(out) != 0) {
        ::unlink(compactionNative.constData());
        throw BoxError(systemError("Could not compact box", errno).toStdString());
    }

    closeFd();
    const bool renamed = ::rename(compactionNative.constData(), boxNative.constData()) == 0;
    const int renameErr = errno;
    mFd = ::open(boxNative.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (!renamed) {
        ::unlink(compactionNative.constData());
        if (mFd < 0)
            throw BoxError(systemError("Could not reopen box file", errno).toStdString());
        throw BoxError(systemError("Could not compact box", renameErr).toStdString());
    }
    if (mFd < 0) {
        mEntries.clear();
        throw BoxError(systemError("Could not reopen box file", errno).toStdString());
    }

    for (size_t i = 0; i < order.size(); ++i)
        order[i]->offset = newOffsets[i];
    for (Entry *entry : order)
        entry->older = kNoFrame;
    mAppendPos = written;
    mSuperseded = 0;
    mOlderFrames.clear();
    mDeadFrames.clear();
    // The rename itself lives in the folder: a durable box has that on disk too.
    if (mDurable) {
        const int folder = ::open(QFile::encodeName(mFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            if (::fsync(folder) != 0)
                qCWarning(klvrDev) << "Box" << mName << "could not sync its folder";
            ::close(folder);
        }
    }
}

void Box::closeFd() {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
}

void Box::close() {
    closeFd();
    if (mEntries.size() > 0)
        ++mChanges;
    mEntries.clear();
    // Its keys point into the bytes read at opening.
    mKeysAfterDamage.clear();
    mLoaded.clear();
    mOlderFrames.clear();
    mDeadFrames.clear();
    mSuperseded = 0;
    mAppendPos = 0;
    mLock.unlock(true);
}

QByteArray Box::readRawFile() const {
    QFile file(mFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QCoro::Task<> Box::put(QString key, BoxValue value) {
    putNow(key, value);
    co_return;
}

QCoro::Task<> Box::remove(QString key) {
    removeNow(key);
    co_return;
}

QCoro::Task<> Box::clear() {
    clearNow();
    co_return;
}

// ---------------------------------------------------------------------------------------------
// BoxStore

QString BoxStore::normalizedFolder(const QString &folder) {
    QString out = folder;
    while (out.size() > 1 && (out.endsWith(QLatin1Char('/')) || out.endsWith(QLatin1Char('\\'))))
        out.chop(1);
    return out;
}

QString BoxStore::registryKey(const QString &folder, const QString &name) {
    return normalizedFolder(folder) + QLatin1Char('/') + name.toLower();
}

std::shared_ptr<Box> BoxStore::find(const QString &folder, const QString &name) const {
    const auto it = mBoxes.constFind(registryKey(folder, name));
    if (it == mBoxes.constEnd())
        return nullptr;
    std::shared_ptr<Box> box = it->lock();
    return box && box->isOpen() ? box : nullptr;
}

std::shared_ptr<Box> BoxStore::openNow(const QString &folder, const QString &name) {
    const QString lowered = name.toLower();
    if (!isSafeBoxName(lowered))
        throw BoxError("Invalid box name.");
    if (std::shared_ptr<Box> open = find(folder, lowered))
        return open;
    // A failed open destroys the box, which closes whatever it had opened.
    std::shared_ptr<Box> box(new Box(normalizedFolder(folder), lowered));
    box->openFiles();
    box->load();
    mBoxes.insert(registryKey(folder, lowered), box);
    return box;
}

QCoro::Task<std::shared_ptr<Box>> BoxStore::open(QString folder, QString name) {
    co_return openNow(folder, name);
}

void BoxStore::closeAll() {
    for (const std::weak_ptr<Box> &weak : std::as_const(mBoxes)) {
        if (std::shared_ptr<Box> box = weak.lock())
            box->close();
    }
    mBoxes.clear();
}
