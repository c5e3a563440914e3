#pragma once

// A realistic working day for the home page: visits of today in every state the list knows and
// two of the day before, their counts and two ticket notifications, as the server sends them.

#include <QByteArray>

namespace test_support {

// The visit list, built when asked so that its days are today and yesterday.
QByteArray homeDayVisits();
// How many cards the list shows for it, and how many of them are today's.
int homeDayVisitCount();
int homeDayTodayCount();
extern const QByteArray homeDayCounts;
extern const QByteArray homeDayNotifications;

} // namespace test_support
