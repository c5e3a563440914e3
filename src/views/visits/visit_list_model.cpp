/*
 * Flattens the day groups into rows and answers for the data of a row. An entry in mEntries holds
 * a group number and an item number, and the row lookups go through it into mGroups. Content
 * changes through setGroups: when the new days have the same shape the entries stay and ranges of
 * changed rows are signalled, otherwise the entries are rebuilt inside a model reset. Cards are
 * worked out on demand under the current upload marks and cached by row number, so both ways drop
 * the cache first.
 */
#include "views/visits/visit_list_model.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"

#include <algorithm>

VisitListModel::VisitListModel(QObject *parent) : QAbstractListModel(parent) {}

int VisitListModel::rowCount(const QModelIndex &parent) const {
    // A flat list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(mEntries.size());
}

QHash<int, QByteArray> VisitListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(RowRole, "row");
    names.insert(CardRole, "card");
    names.insert(DayRole, "day");
    names.insert(IdRole, "id");
    names.insert(IndexInDayRole, "indexInDay");
    names.insert(SpinsRole, "spins");
    return names;
}

VisitListModel::Kind VisitListModel::kindAt(int row) const {
    return mEntries[size_t(row)].item < 0 ? DayHeading : Visit;
}

// The row must lie within mEntries, as nothing is checked here. For a heading the item -1 is
// raised to 0, which gives the day's first visit, so the day must have one. The reference points
// into mGroups and holds until the next setGroups.
const AppointmentDetails &VisitListModel::rowAt(int row) const {
    const Entry &entry = mEntries[size_t(row)];
    return mGroups[entry.group].items[std::max(0, entry.item)];
}

VisitCard VisitListModel::cardAt(int row) const {
    if (auto found = mCards.constFind(row); found != mCards.constEnd())
        return *found;
    // The rows in sight are a few dozen; a long scroll starts afresh rather than keep them all.
    if (mCards.size() >= 512)
        mCards.clear();
    // The key is the row number, not the visit's id, so a cached card is right only while rows,
    // data and marks stay as they are.
    return *mCards.insert(row, pc_existing_list_part::cardFor(rowAt(row), mMarks));
}

QDateTime VisitListModel::dayAt(int row) const {
    return mGroups[mEntries[size_t(row)].group].date;
}

QVariant VisitListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const bool visit = kindAt(row) == Visit;
    switch (role) {
    case KindRole:
        return int(kindAt(row));
    case Qt::DisplayRole:
        return visit ? cardAt(row).name : DateTypes::toChatDate(dayAt(row));
    case Qt::ToolTipRole:
        return visit ? pc_existing_list_part::cardToolTip(cardAt(row), CardPart::Name) : QVariant();
    case DayRole:
        return dayAt(row);
    case RowRole:
        return visit ? QVariant::fromValue(rowAt(row)) : QVariant();
    case CardRole:
        return visit ? QVariant::fromValue(cardAt(row)) : QVariant();
    case IdRole:
        return visit ? QVariant(rowAt(row).bookingappointment_id) : QVariant();
    case IndexInDayRole:
        return visit ? mEntries[size_t(row)].item : -1;
    case SpinsRole:
        // Both tests read the row itself, so asking whether a visit spins does not fill the card
        // cache.
        return visit && (pc_existing_list_part::statusOf(rowAt(row)) == VisitCardStatus::Loading ||
                         mMarks.ids.contains(rowAt(row).bookingappointment_id));
    default:
        return {};
    }
}

QModelIndex VisitListModel::indexOfId(const QString &bookingAppointmentId) const {
    for (size_t i = 0; i < mEntries.size(); ++i) {
        // Headings are skipped first: rowAt would answer with the day's first visit for them and
        // the heading would match in its place.
        if (mEntries[i].item >= 0 && rowAt(int(i)).bookingappointment_id == bookingAppointmentId)
            return index(int(i));
    }
    return {};
}

void VisitListModel::logUploading(int row) const {
    if (mMarks.ids.isEmpty() || kindAt(row) != Visit)
        return;
    const QString &id = rowAt(row).bookingappointment_id;
    if (mMarks.ids.contains(id))
        DevDebugExtension::toLog(id, QStringLiteral("Spining reflected for "));
}

bool VisitListModel::setGroups(QList<GroupedContent> groups, UploadMarks marks) {
    // Same shape means the same dates in the same order with equal visit counts. Then mEntries
    // still describes the rows exactly and can be kept.
    bool sameShape = groups.size() == mGroups.size();
    for (qsizetype g = 0; sameShape && g < groups.size(); ++g)
        sameShape = groups.at(g).date == mGroups.at(g).date &&
                    groups.at(g).items.size() == mGroups.at(g).items.size();
    if (sameShape) {
        // Lists that share their storage are equal without looking inside; the deep comparison
        // runs only when the pointers differ.
        const bool sameData = groups.constData() == mGroups.constData() || groups == mGroups;
        if (sameData && marks == mMarks)
            return false;
        mCards.clear();
        // The new marks and groups are in place before a signal goes out, because receivers of
        // dataChanged read the rows back from the model. The old ones live on until the end of the
        // block for the comparison.
        const UploadMarks before = std::exchange(mMarks, std::move(marks));
        QList<GroupedContent> old = std::exchange(mGroups, std::move(groups));
        // Only the visits whose row or upload mark changed are told about.
        int first = -1;
        int last = -1;
        // Neighbouring changed rows go out as one range: changes in rows 2, 3 and 6 give the
        // signals 2 to 3 and 6 to 6. A heading counts as unchanged and so ends a range.
        const auto flush = [&] {
            if (first >= 0)
                Q_EMIT dataChanged(index(first), index(last));
            first = last = -1;
        };
        for (size_t i = 0; i < mEntries.size(); ++i) {
            const Entry &entry = mEntries[i];
            bool changed = false;
            if (entry.item >= 0) {
                // Read through const: a detach here would copy the rows shared with the holder.
                const AppointmentDetails &now = std::as_const(mGroups)[entry.group].items.at(entry.item);
                const AppointmentDetails &was = std::as_const(old)[entry.group].items.at(entry.item);
                // A day handed over as the very rows on show holds no change.
                changed = !sameData && &now != &was && !(now == was);
                if (!changed && !(before == mMarks)) {
                    const bool wasMarked = before.ids.contains(now.bookingappointment_id);
                    const bool isMarked = mMarks.ids.contains(now.bookingappointment_id);
                    // When the marks differ, a visit marked before or now is signalled, even if it
                    // is in both sets.
                    changed = wasMarked || isMarked;
                }
            }
            if (changed) {
                logUploading(int(i));
                if (first < 0)
                    first = int(i);
                last = int(i);
            } else {
                flush();
            }
        }
        flush();
        return true;
    }
    beginResetModel();
    mCards.clear();
    mGroups = std::move(groups);
    mMarks = std::move(marks);
    mEntries.clear();
    mVisits = 0;
    for (qsizetype g = 0; g < mGroups.size(); ++g)
        mVisits += int(mGroups.at(g).items.size());
    // One entry for a day and one for a visit: two days with 2 and 3 visits make 7 entries.
    mEntries.reserve(size_t(mGroups.size() + mVisits));
    for (qsizetype g = 0; g < mGroups.size(); ++g) {
        mEntries.push_back(Entry{qint32(g), -1});
        for (qsizetype i = 0; i < mGroups.at(g).items.size(); ++i)
            mEntries.push_back(Entry{qint32(g), qint32(i)});
    }
    ++mResets;
    endResetModel();
    if (!mMarks.ids.isEmpty()) {
        for (size_t i = 0; i < mEntries.size(); ++i)
            logUploading(int(i));
    }
    return true;
}

bool VisitListModel::isVisit(const QModelIndex &index) {
    // The kind is asked through the role and not through kindAt, because a proxy's row numbers
    // need not match those of mEntries.
    return index.isValid() && index.data(KindRole).toInt() == Visit;
}

bool VisitListModel::lastShownOfDay(const QModelIndex &index) {
    const QModelIndex next = index.sibling(index.row() + 1, 0);
    return !next.isValid() || !isVisit(next);
}
