#pragma once

#include "base/visits/count_list.h"
#include "base/visits/grouped_notes.h"
#include "services/visits/visit_list_reader.h"
#include "state/common/bloc.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct ListBlocTypes {
    // A full reload: loader, fresh counts, then the list animated in.
    struct FecthList {
        VisitFilter category = VisitFilter::All;
        // None lists every date.
        std::optional<QDateTime> date;
    };
    // The silent poll: no loader; animated only when the number of rows changed. The counts are
    // read again only when the reply differs from the list read before.
    struct CheckList {
        QList<GroupedContent> lastGroups;
        VisitFilter category = VisitFilter::All;
        std::optional<QDateTime> date;
    };
    struct Loading {};
    struct Loaded {
        QList<GroupedContent> groups;
        bool animate = false;
        // Set when the service could not be asked or did not answer: `groups` is then the list
        // last read for the same filter and day, at this moment, and not refreshed since.
        std::optional<QDateTime> readAt;
        // With readAt: the service did answer, but its reply gave no list that could be read.
        bool unreadable = false;
        // Visits the reply held past the most a list shows (ListBloc::maxRows), left out.
        qsizetype rowsLeftOut = 0;
    };
    struct ErrorLoading {
        // The service answered, but its reply gave no list that could be read (not offline).
        bool unreadable = false;
    };
    using ListEvent = std::variant<FecthList, CheckList>;
    using ListState = std::variant<Loading, Loaded, ErrorLoading>;
};

// The dated visit list of the home screen's left column.
//
// Replies are applied in the order their requests went out, not the order they come back: a
// poll that was sent before a filter change and answers after it would otherwise put the old
// filter's list back over the new one.
struct FetchedList;
class ApiServices;
class ByteFeed;
class LocalDatas;

class ListBloc : public Bloc<ListBlocTypes::ListEvent, ListBlocTypes::ListState> {
    Q_OBJECT
public:
    using FecthList = ListBlocTypes::FecthList;
    using CheckList = ListBlocTypes::CheckList;
    using Loading = ListBlocTypes::Loading;
    using Loaded = ListBlocTypes::Loaded;
    using ErrorLoading = ListBlocTypes::ErrorLoading;

    // Starts from the list the session read last (LocalDatas::lastVisitList), if any. Asks `api`
    // for the lists and counts; `local` is the session it reads for.
    ListBloc(ApiServices &api, LocalDatas &local, QObject *parent = nullptr);
    ~ListBloc() override;

    // The fetch the home page starts its list with: every status, today (now, local time).
    static FecthList firstFetch();
    // The most visits one list holds; a longer reply shows these and says how many it leaves out.
    static qsizetype maxRows();

    // Rows grouped by day, newest first. A row whose "appDate" is missing or unreadable is left out
    // (and logged) rather than emptying the whole list.
    static QList<GroupedContent> group(QList<AppointmentDetails> rows);
    static qsizetype rowCount(const QList<GroupedContent> &groups);
    // The fresh groups, each day whose rows equal those of the same day in `last` taking that
    // day's rows from `last` (shared, not copied): the column then tells them unchanged at no
    // cost. Meant for the worker thread that reads the reply.
    // How many threads have read list replies in this process: one, however busy the shared pool.
    static int readerThreads();
    static QList<GroupedContent> shareUnchanged(QList<GroupedContent> fresh,
                                                const QList<GroupedContent> &last);

    // Where a kept row of a read list sits in its days: the day, the place in the day.
    struct RowPlace {
        qint32 group = 0;
        qint32 item = 0;
    };
    // A list reply read into day groups, off the interface thread, beside the list last read: the
    // rows whose bytes that list held take its records, and a day whose rows are, in order, all
    // those of one of its days is that day itself (shared, not copied, and not compared). The rows
    // are moved into the groups when each can be placed on a day (left to group() otherwise).
    struct ReadList : visit_list_reader::Read {
        bool grouped = false;
        QList<GroupedContent> groups;
        // For each kept row of `print`, in order: where it sits in `groups`.
        std::shared_ptr<const std::vector<RowPlace>> places;
    };
    // What a read is made beside: the last list read, with where its rows sit in its days.
    struct LastList {
        std::shared_ptr<const visit_list_reader::Print> print;
        QList<GroupedContent> groups;
        std::shared_ptr<const std::vector<RowPlace>> places;
    };
    static ReadList readReply(ByteFeed &feed, const LastList &last);
    static ReadList readReply(const QByteArray &bytes, const ReadList &last);

Q_SIGNALS:
    // A poll found the list changed and read the counts again (LocalDatas::countList): the
    // filter's labels follow what is listed.
    void countsRefreshed();

protected:
    [[nodiscard]] QCoro::Task<> onEvent(ListBlocTypes::ListEvent event) override;

private:
    [[nodiscard]] QCoro::Task<> fecthList(VisitFilter category, std::optional<QDateTime> date);
    [[nodiscard]] QCoro::Task<> checkList(qsizetype lastCount, VisitFilter category,
                                          std::optional<QDateTime> date);
    // Which list a request asks for: its filter and its day (none for every date).
    struct ListKey {
        VisitFilter category = VisitFilter::All;
        std::optional<QDate> day;
        bool operator==(const ListKey &) const = default;
    };
    static ListKey keyOf(VisitFilter category, const std::optional<QDateTime> &date);
    // The state for a fetched reply: the reply's groups when the service answered (an empty list
    // only when it said so), else the list last read for the same key marked with the time it was
    // read, else ErrorLoading. Keeps an answered reply's bytes and groups as the last ones.
    ListBlocTypes::ListState apply(FetchedList fetched, ListKey key, bool animate);
    // The last list read for `key`, marked as not refreshed, or ErrorLoading; `unreadable` when a
    // reply came and could not be read, not for a service that could not be reached.
    ListBlocTypes::ListState lastOrError(ListKey key, bool unreadable) const;
    // Whether the reply to the request numbered `ticket` may still be shown; marks it shown.
    bool takeTurn(quint64 ticket);
    // The bytes of the reply to the request numbered `ticket`, on their way to the reader. A full
    // reload drops the replies to earlier requests still arriving, whose lists would not be shown:
    // the reader does not wait for them first.
    std::shared_ptr<ByteFeed> newFeed(quint64 ticket, bool dropEarlier);
    LastList lastList() const;
    // The session's last list: taken at creation, kept up to date with every list read.
    void recallSessionList();
    void rememberSessionList() const;

    ApiServices &mApi;
    LocalDatas &mLocal;
    // Requests are numbered as they go out; mShown is the newest one whose result is on screen.
    quint64 mIssued = 0;
    quint64 mShown = 0;
    // What tells the list last read from the next reply, with its records, and where they sit in
    // its days (none when its days were made on this thread).
    std::shared_ptr<const visit_list_reader::Print> mLastPrint;
    std::shared_ptr<const std::vector<RowPlace>> mLastPlaces;
    QList<GroupedContent> mLastGroups;
    qsizetype mLastRowsLeftOut = 0;
    std::optional<ListKey> mLastKey;
    QDateTime mLastReadAt;
    std::vector<std::pair<quint64, std::weak_ptr<ByteFeed>>> mFeeds;
    // The session this holder reads for: a reply that comes after a sign-out is not kept for the
    // next one.
    std::optional<quint64> mSessionSerial;
};
