#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The fixed table of countries and territories offered by the dial-code dropdown.
namespace country_list {

struct Country {
    QString name;      // English name, for reading the table only
    QString flag;      // emoji of the two regional indicators of code; empty where there is none
    QString code;      // ISO 3166-1 alpha-2 in capitals (plus XK and AN)
    QString dial_code; // "+" and the calling code

    // The entry under one of the keys "name", "flag", "code" and "dial_code"; empty otherwise.
    QString value(QStringView key) const;
};

// All rows in table order, India first. Built on first use and never changed afterwards.
const QList<Country> &countrys();

// The first row of rows, in order, whose dial code equals dialCode; -1 when none does. Several
// countries share some dial codes ("+44", "+7", ...): the earliest row always stands for them.
qsizetype indexOfDialCode(const QList<Country> &rows, QStringView dialCode);

// The row with this two-letter code (any case), or null.
const Country *findByCode(QStringView code);

// The flag emoji of a two-letter code: its letters as regional-indicator symbols. Empty for a
// text that is not two ASCII letters.
QString flagEmoji(QStringView code);

} // namespace country_list
