#include "state/visits/list_bloc.h"

#include "base/common/date_patterns.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/json_reader.h"
#include "services/common/byte_feed.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "services/visits/visit_list_reader.h"
#include "state/common/outcome_messages.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using ReadList = ListBloc::ReadList;

struct FetchedList {
    ApiServices::AppointmentsReply reply;
    ReadList read;
};

namespace {

// Replies are read on one thread of their own. Read by whichever thread of the shared pool was
// free, each reload left the free pages of its parse in another thread's heap: the client grew by
// a reply's parse on every reload of a long list.
struct ListReaders {
    QThreadPool pool;
    ListReaders() { pool.setMaxThreadCount(1); }
    // A read waiting for bytes that will no longer come stops, so the pool can end with the process.
    ~ListReaders() { ByteFeed::abandonAll(); }
};

QThreadPool *listReaders() {
    static ListReaders readers;
    return &readers.pool;
}

QMutex readersMutex;
QSet<Qt::HANDLE> readers;

using RowPlace = ListBloc::RowPlace;

// The rows in days as grouped_notes::groupItemsByDate makes them (days newest first, rows in the
// list's order), taking from the last list what came again: a row taken from it keeps its day, and
// a day whose rows are, in order, all those of one of its days is that day's list itself. Throws
// ReadError as groupItemsByDate does.
QList<GroupedContent> groupReusing(const visit_list_reader::Read &read, const ListBloc::LastList &last,
                                   std::vector<RowPlace> &places) {
    const QList<AppointmentDetails> &rows = read.rows;
    const std::vector<RowPlace> *lastPlaces =
        last.places && last.print && last.places->size() == std::size_t(last.print->keptCount)
            ? last.places.get()
            : nullptr;
    const auto fromLast = [&](qsizetype i) -> const RowPlace * {
        if (!lastPlaces || std::size_t(i) >= read.keptFromLast.size())
            return nullptr;
        const qsizetype from = read.keptFromLast[std::size_t(i)];
        return from >= 0 && std::size_t(from) < lastPlaces->size() ? &(*lastPlaces)[std::size_t(from)]
                                                                   : nullptr;
    };
    std::vector<QDate> days;
    std::vector<std::vector<qsizetype>> members;
    QHash<QDate, qsizetype> indexOfDay;
    // A list holds few distinct days; read each text once.
    grouped_notes::DayReader reader;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RowPlace *place = fromLast(i);
        const QDate day = place ? last.groups.at(place->group).date.date() : reader.dayOf(rows.at(i));
        auto it = indexOfDay.constFind(day);
        if (it == indexOfDay.constEnd()) {
            it = indexOfDay.insert(day, qsizetype(days.size()));
            days.push_back(day);
            members.emplace_back();
        }
        members[std::size_t(*it)].push_back(i);
    }
    // Days are distinct, so the order is total.
    std::vector<std::size_t> order(days.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&days](std::size_t a, std::size_t b) { return days[a] > days[b]; });
    places.assign(std::size_t(rows.size()), RowPlace{});
    QList<GroupedContent> groups;
    groups.reserve(qsizetype(order.size()));
    for (const std::size_t at : order) {
        const std::vector<qsizetype> &rowsOfDay = members[at];
        const qint32 group = qint32(groups.size());
        GroupedContent day{days[at].startOfDay(), {}};
        // The same rows, in the same order, as one day of the last list: that day's list.
        const RowPlace *first = fromLast(rowsOfDay.front());
        bool same = first && first->item == 0 &&
                    last.groups.at(first->group).items.size() == qsizetype(rowsOfDay.size());
        for (std::size_t k = 1; same && k < rowsOfDay.size(); ++k) {
            const RowPlace *place = fromLast(rowsOfDay[k]);
            same = place && place->group == first->group && place->item == qint32(k);
        }
        if (same) {
            day.items = last.groups.at(first->group).items;
        } else {
            day.items.reserve(qsizetype(rowsOfDay.size()));
            for (const qsizetype i : rowsOfDay)
                day.items.append(rows.at(i));
        }
        for (std::size_t k = 0; k < rowsOfDay.size(); ++k)
            places[std::size_t(rowsOfDay[k])] = RowPlace{group, qint32(k)};
        groups.append(std::move(day));
    }
    return groups;
}

ReadList readList(ByteFeed &feed, const ListBloc::LastList &last) {
    ReadList out;
    // The last list's records are in its days, where its places say.
    visit_list_reader::RecordAt recordAt;
    if (last.print && last.places && last.places->size() == std::size_t(last.print->keptCount))
        recordAt = [&last](qsizetype at) -> const AppointmentDetails & {
            const RowPlace &place = (*last.places)[std::size_t(at)];
            return last.groups.at(place.group).items.at(place.item);
        };
    static_cast<visit_list_reader::Read &>(out) = visit_list_reader::read(feed, last.print, recordAt);
    if (out.abandoned || out.same || !out.rowsError.isEmpty())
        return out;
    try {
        auto places = std::make_shared<std::vector<RowPlace>>();
        out.groups = ListBloc::shareUnchanged(groupReusing(out, last, *places), last.groups);
        out.places = std::move(places);
        out.grouped = true;
        out.rows.clear();
        out.keptFromLast.clear();
    } catch (const ReadError &) {
    }
    return out;
}

ReadList readCountingThreads(std::shared_ptr<ByteFeed> feed, const ListBloc::LastList &last) {
    {
        const QMutexLocker lock(&readersMutex);
        readers.insert(QThread::currentThreadId());
    }
    ReadList out = readList(*feed, last);
#ifdef __GLIBC__
    // The parse tree is gone: its pages go back to the system rather than wait for the next read.
    malloc_trim(0);
#endif
    return out;
}

// Once a read list is on show the list it replaced is gone too: its pages go back as well. On the
// reading thread, off the interface.
void giveBackFreedPages() {
#ifdef __GLIBC__
    listReaders()->start([] { malloc_trim(0); });
#endif
}

// Asks for the list and reads the reply on the list's own thread as it arrives; the rows whose
// bytes the list last shown held are only compared.
[[nodiscard]] QCoro::Task<FetchedList> fetchList(ApiServices *api, VisitFilter category,
                                                 std::optional<QDateTime> date, ListBloc::LastList last,
                                                 std::shared_ptr<ByteFeed> feed) {
    FetchedList out;
    QFuture<ReadList> reading = QtConcurrent::run(listReaders(), &readCountingThreads, feed, std::move(last));
    ByteFeedWriter writer(feed);
    try {
        out.reply = co_await api->getAppointmentsReply(category, std::move(date), feed);
    } catch (const std::exception &e) {
        // The operation reports its own failures; anything else is one too.
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("visit list got this error =>"));
        out.reply = {};
    }
    if (out.reply.received)
        writer.finish();
    else
        writer.abandon();
    out.read = co_await reading;
    if (out.read.abandoned)
        out.reply.received = false;
    co_return out;
}

[[nodiscard]] QCoro::Task<> refreshCounts(ApiServices *api, const LocalDatas *local,
                                          std::optional<QDateTime> date) {
    try {
        outcome_messages::show(*local, co_await api->dropDownCounts(std::move(date)));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("visit counts got this error =>"));
    }
}

} // namespace

ListBloc::ListBloc(ApiServices &api, LocalDatas &local, QObject *parent)
    : Bloc(Loading{}, parent), mApi(api), mLocal(local) {
    recallSessionList();
}

void ListBloc::recallSessionList() {
    mSessionSerial = mLocal.sessionSerial;
    if (!mLocal.lastVisitList)
        return;
    const LocalDatas::LastVisitList &last = *mLocal.lastVisitList;
    mLastKey = ListKey{last.category, last.day};
    mLastGroups = last.groups;
    mLastReadAt = last.readAt;
}

void ListBloc::rememberSessionList() const {
    if (!mLastKey || mSessionSerial != mLocal.sessionSerial)
        return;
    mLocal.lastVisitList =
        LocalDatas::LastVisitList{mLastKey->category, mLastKey->day, mLastGroups, mLastReadAt};
}

int ListBloc::readerThreads() {
    const QMutexLocker lock(&readersMutex);
    return int(readers.size());
}

qsizetype ListBloc::maxRows() {
    return visit_list_reader::maxRows;
}

ListBloc::FecthList ListBloc::firstFetch() {
    return FecthList{VisitFilter::All, QDateTime::currentDateTime()};
}

QList<GroupedContent> ListBloc::group(QList<AppointmentDetails> rows) {
    try {
        return grouped_notes::groupItemsByDate(rows);
    } catch (const ReadError &) {
        // Fall through: drop the rows that cannot be placed on a day and group the rest.
    }
    const qsizetype before = rows.size();
    rows.removeIf([](const AppointmentDetails &row) {
        return !row.appDate || !date_patterns::parseDate(*row.appDate, date_patterns::displayDate);
    });
    DevDebugExtension::toLog(QString::number(before - rows.size()),
                             QStringLiteral("visit rows without a readable day left out =>"));
    return grouped_notes::groupItemsByDate(std::move(rows));
}

QList<GroupedContent> ListBloc::shareUnchanged(QList<GroupedContent> fresh,
                                               const QList<GroupedContent> &last) {
    // Both lists are newest day first, so one walk pairs the days.
    qsizetype at = 0;
    for (GroupedContent &group : fresh) {
        const QDate day = group.date.date();
        while (at < last.size() && last[at].date.date() > day)
            ++at;
        if (at == last.size())
            break;
        if (last[at].date.date() == day && last[at].items == group.items)
            group.items = last[at].items;
    }
    return fresh;
}

qsizetype ListBloc::rowCount(const QList<GroupedContent> &groups) {
    qsizetype count = 0;
    for (const GroupedContent &group : groups)
        count += group.items.size();
    return count;
}

ListBloc::ListKey ListBloc::keyOf(VisitFilter category, const std::optional<QDateTime> &date) {
    return ListKey{category, date ? std::optional<QDate>(date->date()) : std::nullopt};
}

ListBlocTypes::ListState ListBloc::lastOrError(ListKey key, bool unreadable) const {
    // A request that failed tells nothing about the day: the list read before stays, marked, and
    // an empty list is shown only when the service said so.
    if (mLastKey && *mLastKey == key)
        return Loaded{mLastGroups, false, mLastReadAt, unreadable, mLastRowsLeftOut};
    return ErrorLoading{unreadable};
}

ListBlocTypes::ListState ListBloc::apply(FetchedList fetched, ListKey key, bool animate) {
    if (fetched.reply.received && fetched.read.same) {
        mLastReadAt = QDateTime::currentDateTime();
        rememberSessionList();
        return Loaded{mLastGroups, animate, std::nullopt, false, mLastRowsLeftOut};
    }
    if (!fetched.reply.received)
        return lastOrError(key, fetched.reply.answered());
    ReadList &read = fetched.read;
    std::optional<Json> envelope;
    if (read.object)
        envelope = std::move(read.envelope);
    if (!mApi.acceptAppointments(fetched.reply.status, std::move(envelope), read.rowsError))
        return lastOrError(key, true);
    QList<GroupedContent> groups = read.grouped ? std::move(read.groups) : group(std::move(read.rows));
    mLastPrint = std::move(read.print);
    // Days made here, not by the reader, hold their rows elsewhere than it said.
    mLastPlaces = read.grouped ? std::move(read.places) : nullptr;
    mLastGroups = groups;
    mLastRowsLeftOut = read.rowsLeftOut;
    mLastKey = key;
    mLastReadAt = QDateTime::currentDateTime();
    rememberSessionList();
    return Loaded{std::move(groups), animate, std::nullopt, false, read.rowsLeftOut};
}

ListBloc::LastList ListBloc::lastList() const {
    return LastList{mLastPrint, mLastGroups, mLastPlaces};
}

ListBloc::ReadList ListBloc::readReply(ByteFeed &feed, const LastList &last) {
    return readList(feed, last);
}

ListBloc::ReadList ListBloc::readReply(const QByteArray &bytes, const ReadList &last) {
    ByteFeed feed;
    feed.push(bytes);
    feed.finish();
    return readList(feed, LastList{last.print, last.groups, last.places});
}

ListBloc::~ListBloc() {
    for (const auto &[ticket, held] : mFeeds)
        if (const std::shared_ptr<ByteFeed> feed = held.lock())
            feed->abandon();
}

std::shared_ptr<ByteFeed> ListBloc::newFeed(quint64 ticket, bool dropEarlier) {
    std::erase_if(mFeeds, [ticket, dropEarlier](const std::pair<quint64, std::weak_ptr<ByteFeed>> &entry) {
        const std::shared_ptr<ByteFeed> feed = entry.second.lock();
        const bool drop = feed && dropEarlier && entry.first < ticket;
        if (drop)
            feed->abandon();
        return !feed || drop;
    });
    auto feed = std::make_shared<ByteFeed>();
    mFeeds.emplace_back(ticket, feed);
    return feed;
}

bool ListBloc::takeTurn(quint64 ticket) {
    if (ticket < mShown)
        return false;
    mShown = ticket;
    return true;
}

QCoro::Task<> ListBloc::onEvent(ListBlocTypes::ListEvent event) {
    if (auto *fetch = std::get_if<FecthList>(&event))
        return fecthList(fetch->category, std::move(fetch->date));
    auto &check = std::get<CheckList>(event);
    return checkList(rowCount(check.lastGroups), check.category, std::move(check.date));
}

QCoro::Task<> ListBloc::fecthList(VisitFilter category, std::optional<QDateTime> date) {
    const quint64 ticket = ++mIssued;
    takeTurn(ticket);
    const ListKey key = keyOf(category, date);
    if (!mLocal.isOnline) {
        emitState(lastOrError(key, false));
        co_return;
    }
    const std::weak_ptr<void> alive = aliveToken();
    emitState(Loading{});
    co_await refreshCounts(&mApi, &mLocal, date);
    if (alive.expired())
        co_return;
    // The bytes last read only stand for the same list: another filter or day is read afresh.
    // Built apart from the co_await: g++ 12 may destroy temporaries of that expression twice.
    const bool sameKey = mLastKey && *mLastKey == key;
    ListBloc::LastList last = sameKey ? lastList() : ListBloc::LastList();
    std::shared_ptr<ByteFeed> feed = newFeed(ticket, true);
    FetchedList fetched = co_await fetchList(&mApi, category, date, std::move(last), std::move(feed));
    if (alive.expired() || !takeTurn(ticket))
        co_return;
    const bool read = !fetched.read.same && fetched.reply.received;
    emitState(apply(std::move(fetched), key, true));
    if (read)
        giveBackFreedPages();
}

QCoro::Task<> ListBloc::checkList(qsizetype lastCount, VisitFilter category, std::optional<QDateTime> date) {
    const quint64 ticket = ++mIssued;
    const std::weak_ptr<void> alive = aliveToken();
    const ListKey key = keyOf(category, date);
    std::optional<QDateTime> countsDate = date;
    const bool sameKey = mLastKey && *mLastKey == key;
    ListBloc::LastList last = sameKey ? lastList() : ListBloc::LastList();
    std::shared_ptr<ByteFeed> feed = newFeed(ticket, false);
    FetchedList fetched =
        co_await fetchList(&mApi, category, std::move(date), std::move(last), std::move(feed));
    if (alive.expired() || !takeTurn(ticket))
        co_return;
    // An unchanged reply gives back the very list on show, which the column leaves as it is.
    const bool read = !fetched.read.same && fetched.reply.received;
    ListBlocTypes::ListState next = apply(std::move(fetched), key, false);
    auto *loaded = std::get_if<Loaded>(&next);
    if (!loaded) {
        emitState(std::move(next));
        co_return;
    }
    const qsizetype count = rowCount(loaded->groups);
    bool changed = count != lastCount;
    // Polls overlap when the server is slow: one sent before the previous answer arrived still
    // compares with the list before it. A count already on screen is no change.
    const auto *shown = std::get_if<Loaded>(&state());
    if (shown)
        changed = changed && count != rowCount(shown->groups);
    loaded->animate = changed && !loaded->readAt;
    // Days the reply left as they were share their rows with the list on show, so this compares
    // only the days that came anew.
    const bool listChanged = read && shown && shown->groups != loaded->groups;
    emitState(std::move(next));
    if (!read)
        co_return;
    giveBackFreedPages();
    if (!listChanged)
        co_return;
    // A visit came, went or changed (the offline queue drained, a note was finished): the counts
    // beside the filter would otherwise stand until the next full reload.
    co_await refreshCounts(&mApi, &mLocal, std::move(countsDate));
    if (!alive.expired())
        Q_EMIT countsRefreshed();
}
