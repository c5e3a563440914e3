#pragma once

#include "views/visits/visit_card.h"

#include <QAbstractListModel>
#include <QHash>

#include <vector>

// The visit list as one flat list: a heading entry for every day, followed by that day's visits.
// The day groups are kept as they came (shared with the list holder's state, not copied); a
// visit's card is worked out when it is first asked for, so a row costs a few bytes of index here,
// and kept for the rows asked for since the last change: painting asks for the same few cards
// on every frame of a spinner.
class VisitListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Kind { DayHeading, Visit };
    enum Role {
        KindRole = Qt::UserRole + 1,
        // The AppointmentDetails of a visit.
        RowRole,
        // The VisitCard of a visit under the upload marks in force.
        CardRole,
        // The day of a heading or a visit (local midnight).
        DayRole,
        // A visit's "bookingappointment_id".
        IdRole,
        // A visit's place within its day, from 0.
        IndexInDayRole,
        // Whether a visit's card turns its status icon (the card's status is loading), told
        // without working out the whole card.
        SpinsRole,
    };

    explicit VisitListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shows these days under these upload marks. A list of the same days with the same number
    // of visits each only signals the visits whose card changed; any other list resets the model.
    // False when nothing changed at all.
    bool setGroups(QList<GroupedContent> groups, UploadMarks marks);
    const QList<GroupedContent> &groups() const { return mGroups; }
    const UploadMarks &marks() const { return mMarks; }
    // How many times the model was reset, and how many updates of single rows it signalled.
    int resetCount() const { return mResets; }

    Kind kindAt(int row) const;
    const AppointmentDetails &rowAt(int row) const;
    VisitCard cardAt(int row) const;
    QDateTime dayAt(int row) const;
    int groupAt(int row) const { return mEntries[size_t(row)].group; }
    int visitCount() const { return mVisits; }
    // The entry of the visit with this id, or an invalid index.
    QModelIndex indexOfId(const QString &bookingAppointmentId) const;

    // Whether an entry (of this model or a proxy over it) is a visit rather than a day heading.
    static bool isVisit(const QModelIndex &index);
    // The last card of its day as shown: the next entry is a heading or there is none.
    static bool lastShownOfDay(const QModelIndex &index);

private:
    struct Entry {
        qint32 group;
        qint32 item; // -1 for the day heading
    };
    void logUploading(int row) const;

    QList<GroupedContent> mGroups;
    std::vector<Entry> mEntries;
    UploadMarks mMarks;
    mutable QHash<int, VisitCard> mCards;
    int mVisits = 0;
    int mResets = 0;
};
