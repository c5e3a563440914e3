#include "services/visits/visit_list_reader.h"

#include "base/common/json_listed.h"
#include "services/server/api_services.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace visit_list_reader {

namespace {

constexpr const char *kEncodedApostrophe = "&#039;";

bool holdsEncodedApostrophe(const Json &value) {
    if (value.is_string())
        return value.get_ref<const std::string &>().find(kEncodedApostrophe) != std::string::npos;
    return (value.is_array() || value.is_object()) && ApiServices::needsApostropheRepair(value);
}

// The members of each row, kept by key as they come, then read as a record at the row's end.
// Each row's apostrophes are mended as its row is written out, mended and read back would be.
class Rows : public json_reader::ListRows {
public:
    explicit Rows(qsizetype bound) : mBound(bound) {}

    QList<AppointmentDetails> rows;
    std::optional<std::string> error;
    qsizetype leftOut = 0;

    void beginRow() override {
        for (std::optional<Json> &slot : mSlots)
            slot.reset();
    }
    void text(const std::string &key, std::string &value) override {
        const int at = slotOf(key);
        if (at < 0 || error)
            return;
        Json held(std::move(value));
        if (held.get_ref<const std::string &>().find(kEncodedApostrophe) != std::string::npos)
            held = ApiServices::repairApostrophes(held);
        mSlots[std::size_t(at)] = std::move(held);
    }
    void value(const std::string &key, Json &&value) override {
        const int at = slotOf(key);
        if (at < 0 || error)
            return;
        mSlots[std::size_t(at)] =
            holdsEncodedApostrophe(value) ? ApiServices::repairApostrophes(value) : std::move(value);
    }
    void endRow() override {
        if (error)
            return;
        std::array<const Json *, AppointmentDetails::keyCount> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = mSlots[i] ? &*mSlots[i] : nullptr;
        try {
            AppointmentDetails row = AppointmentDetails::fromMembers(values);
            if (rows.size() < mBound)
                rows.append(std::move(row));
            else
                ++leftOut;
        } catch (const std::exception &e) {
            error = e.what();
        }
    }
    void otherRow(Json &&element) override {
        if (error)
            return;
        // Anything but an object is no row; fromJson says so in its own words.
        try {
            AppointmentDetails::fromJson(element);
            error = "record is not a JSON object";
        } catch (const std::exception &e) {
            error = e.what();
        }
    }
    void restart() override {
        rows.clear();
        error.reset();
        leftOut = 0;
    }

private:
    // The field of a key: looked for after the last one found first, since rows come in the
    // order of their keys.
    int slotOf(const std::string &key) {
        const auto &keys = AppointmentDetails::keys();
        const std::size_t count = keys.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = (mNext + i) % count;
            if (key == keys[at]) {
                mNext = at + 1;
                return int(at);
            }
        }
        return -1;
    }

    qsizetype mBound;
    std::array<std::optional<Json>, AppointmentDetails::keyCount> mSlots;
    std::size_t mNext = 0;
};

QByteArray joined(std::vector<QByteArray> &pieces) {
    if (pieces.size() == 1)
        return std::move(pieces.front());
    qsizetype size = 0;
    for (const QByteArray &piece : pieces)
        size += piece.size();
    QByteArray out;
    out.reserve(size);
    for (QByteArray &piece : pieces) {
        out.append(piece);
        // Given back as it is copied: the reply is not held twice over.
        piece = QByteArray();
    }
    return out;
}

} // namespace

Read read(ByteFeed &feed, const QByteArray &last, qsizetype rowBound) {
    Read out;
    std::vector<QByteArray> taken;
    // Compared while they match the last reply: an unchanged list costs no parse.
    qsizetype at = 0;
    bool differs = last.isEmpty();
    while (!differs) {
        QByteArray piece;
        if (!feed.next(piece))
            break;
        differs = at + piece.size() > last.size() ||
                  std::memcmp(piece.constData(), last.constData() + at, std::size_t(piece.size())) != 0;
        at += piece.size();
        taken.push_back(std::move(piece));
    }
    if (feed.abandoned()) {
        out.abandoned = true;
        return out;
    }
    if (!differs && at == last.size()) {
        out.same = true;
        out.bytes = last;
        return out;
    }
    Rows rows(rowBound);
    json_reader::Listed parsed;
    {
        ByteFeedPieces pieces(feed, taken);
        parsed = json_reader::parseListed(pieces, "data", rows);
    }
    // A parse that stopped early leaves the rest of the reply to come.
    for (QByteArray piece; feed.next(piece);)
        taken.push_back(std::move(piece));
    if (feed.abandoned()) {
        out.abandoned = true;
        return out;
    }
    out.bytes = joined(taken);
    if (!parsed.envelope)
        return out;
    out.object = true;
    out.envelope = std::move(*parsed.envelope);
    if (!parsed.list)
        out.rowsError = QStringLiteral("the visit list is not a list");
    else if (rows.error)
        out.rowsError = QString::fromStdString(*rows.error);
    else {
        out.rows = std::move(rows.rows);
        out.rowsLeftOut = rows.leftOut;
    }
    return out;
}

Read read(const QByteArray &bytes, qsizetype rowBound) {
    ByteFeed feed;
    feed.push(bytes);
    feed.finish();
    return read(feed, QByteArray(), rowBound);
}

} // namespace visit_list_reader
