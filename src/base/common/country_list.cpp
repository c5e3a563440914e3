/*
 * Keeps a fixed list of countries with flags, two-letter codes and dial prefixes, and answers
 * lookups on it. The data starts as UTF-16 literals in kRows; countrys() turns them into Country
 * objects on its first call and hands out that same list from then on. findByCode searches this
 * list, indexOfDialCode searches whichever list the caller passes, and flagEmoji uses neither,
 * computing its result from the letters alone. The searches are linear, and a miss is reported
 * through the return value, as a null pointer, -1 or an empty string.
 */
#include "base/common/country_list.h"

#include <iterator>

namespace country_list {

namespace {

// Holds bare pointers to literals so that the table can be constexpr; no QString is made until
// countrys() runs. All four members have the same type, so two swapped columns in a row would
// still compile.
struct Row {
    // Rows are not strictly sorted by name: India leads, Reunion follows Rwanda, and Eswatini
    // follows Svalbard and Jan Mayen. A binary search by name would miss rows.
    const char16_t *name;
    // A flag is a pair of regional indicator symbols, each outside the basic plane, so one visible
    // flag takes four UTF-16 units.
    const char16_t *flag;
    // Two capital letters, different in every row, which makes this the column that can identify a
    // country.
    const char16_t *code;
    // A plus sign and digits without spaces, kept as text. Prefixes repeat between rows: "+44"
    // stands for Guernsey, Isle of Man, Jersey and United Kingdom, so a prefix alone does not
    // identify a country.
    const char16_t *dialCode;
};

// Netherlands Antilles has no flag emoji; Canada, Bonaire, Curaçao, Western Sahara, Sint Maarten
// and the US outlying islands have no row. North American territories carry their area code.
constexpr Row kRows[] = {
    {u"India", u"🇮🇳", u"IN", u"+91"},
    {u"Afghanistan", u"🇦🇫", u"AF", u"+93"},
    {u"Åland Islands", u"🇦🇽", u"AX", u"+358"},
    {u"Albania", u"🇦🇱", u"AL", u"+355"},
    {u"Algeria", u"🇩🇿", u"DZ", u"+213"},
    {u"American Samoa", u"🇦🇸", u"AS", u"+1684"},
    {u"Andorra", u"🇦🇩", u"AD", u"+376"},
    {u"Angola", u"🇦🇴", u"AO", u"+244"},
    {u"Anguilla", u"🇦🇮", u"AI", u"+1264"},
    {u"Antarctica", u"🇦🇶", u"AQ", u"+672"},
    {u"Antigua and Barbuda", u"🇦🇬", u"AG", u"+1268"},
    {u"Argentina", u"🇦🇷", u"AR", u"+54"},
    {u"Armenia", u"🇦🇲", u"AM", u"+374"},
    {u"Aruba", u"🇦🇼", u"AW", u"+297"},
    {u"Australia", u"🇦🇺", u"AU", u"+61"},
    {u"Austria", u"🇦🇹", u"AT", u"+43"},
    {u"Azerbaijan", u"🇦🇿", u"AZ", u"+994"},
    {u"Bahamas", u"🇧🇸", u"BS", u"+1242"},
    {u"Bahrain", u"🇧🇭", u"BH", u"+973"},
    {u"Bangladesh", u"🇧🇩", u"BD", u"+880"},
    {u"Barbados", u"🇧🇧", u"BB", u"+1246"},
    {u"Belarus", u"🇧🇾", u"BY", u"+375"},
    {u"Belgium", u"🇧🇪", u"BE", u"+32"},
    {u"Belize", u"🇧🇿", u"BZ", u"+501"},
    {u"Benin", u"🇧🇯", u"BJ", u"+229"},
    {u"Bermuda", u"🇧🇲", u"BM", u"+1441"},
    {u"Bhutan", u"🇧🇹", u"BT", u"+975"},
    {u"Bolivia, Plurinational State of bolivia", u"🇧🇴", u"BO", u"+591"},
    {u"Bosnia and Herzegovina", u"🇧🇦", u"BA", u"+387"},
    {u"Botswana", u"🇧🇼", u"BW", u"+267"},
    {u"Bouvet Island", u"🇧🇻", u"BV", u"+47"},
    {u"Brazil", u"🇧🇷", u"BR", u"+55"},
    {u"British Indian Ocean Territory", u"🇮🇴", u"IO", u"+246"},
    {u"Brunei Darussalam", u"🇧🇳", u"BN", u"+673"},
    {u"Bulgaria", u"🇧🇬", u"BG", u"+359"},
    {u"Burkina Faso", u"🇧🇫", u"BF", u"+226"},
    {u"Burundi", u"🇧🇮", u"BI", u"+257"},
    {u"Cambodia", u"🇰🇭", u"KH", u"+855"},
    {u"Cameroon", u"🇨🇲", u"CM", u"+237"},
    {u"Cape Verde", u"🇨🇻", u"CV", u"+238"},
    {u"Cayman Islands", u"🇰🇾", u"KY", u"+345"},
    {u"Central African Republic", u"🇨🇫", u"CF", u"+236"},
    {u"Chad", u"🇹🇩", u"TD", u"+235"},
    {u"Chile", u"🇨🇱", u"CL", u"+56"},
    {u"China", u"🇨🇳", u"CN", u"+86"},
    {u"Christmas Island", u"🇨🇽", u"CX", u"+61"},
    {u"Cocos (Keeling) Islands", u"🇨🇨", u"CC", u"+61"},
    {u"Colombia", u"🇨🇴", u"CO", u"+57"},
    {u"Comoros", u"🇰🇲", u"KM", u"+269"},
    {u"Congo", u"🇨🇬", u"CG", u"+242"},
    {u"Congo, The Democratic Republic of the Congo", u"🇨🇩", u"CD", u"+243"},
    {u"Cook Islands", u"🇨🇰", u"CK", u"+682"},
    {u"Costa Rica", u"🇨🇷", u"CR", u"+506"},
    {u"Cote d'Ivoire", u"🇨🇮", u"CI", u"+225"},
    {u"Croatia", u"🇭🇷", u"HR", u"+385"},
    {u"Cuba", u"🇨🇺", u"CU", u"+53"},
    {u"Cyprus", u"🇨🇾", u"CY", u"+357"},
    {u"Czech Republic", u"🇨🇿", u"CZ", u"+420"},
    {u"Denmark", u"🇩🇰", u"DK", u"+45"},
    {u"Djibouti", u"🇩🇯", u"DJ", u"+253"},
    {u"Dominica", u"🇩🇲", u"DM", u"+1767"},
    {u"Dominican Republic", u"🇩🇴", u"DO", u"+1849"},
    {u"Ecuador", u"🇪🇨", u"EC", u"+593"},
    {u"Egypt", u"🇪🇬", u"EG", u"+20"},
    {u"El Salvador", u"🇸🇻", u"SV", u"+503"},
    {u"Equatorial Guinea", u"🇬🇶", u"GQ", u"+240"},
    {u"Eritrea", u"🇪🇷", u"ER", u"+291"},
    {u"Estonia", u"🇪🇪", u"EE", u"+372"},
    {u"Ethiopia", u"🇪🇹", u"ET", u"+251"},
    {u"Falkland Islands (Malvinas)", u"🇫🇰", u"FK", u"+500"},
    {u"Faroe Islands", u"🇫🇴", u"FO", u"+298"},
    {u"Fiji", u"🇫🇯", u"FJ", u"+679"},
    {u"Finland", u"🇫🇮", u"FI", u"+358"},
    {u"France", u"🇫🇷", u"FR", u"+33"},
    {u"French Guiana", u"🇬🇫", u"GF", u"+594"},
    {u"French Polynesia", u"🇵🇫", u"PF", u"+689"},
    {u"French Southern Territories", u"🇹🇫", u"TF", u"+262"},
    {u"Gabon", u"🇬🇦", u"GA", u"+241"},
    {u"Gambia", u"🇬🇲", u"GM", u"+220"},
    {u"Georgia", u"🇬🇪", u"GE", u"+995"},
    {u"Germany", u"🇩🇪", u"DE", u"+49"},
    {u"Ghana", u"🇬🇭", u"GH", u"+233"},
    {u"Gibraltar", u"🇬🇮", u"GI", u"+350"},
    {u"Greece", u"🇬🇷", u"GR", u"+30"},
    {u"Greenland", u"🇬🇱", u"GL", u"+299"},
    {u"Grenada", u"🇬🇩", u"GD", u"+1473"},
    {u"Guadeloupe", u"🇬🇵", u"GP", u"+590"},
    {u"Guam", u"🇬🇺", u"GU", u"+1671"},
    {u"Guatemala", u"🇬🇹", u"GT", u"+502"},
    {u"Guernsey", u"🇬🇬", u"GG", u"+44"},
    {u"Guinea", u"🇬🇳", u"GN", u"+224"},
    {u"Guinea-Bissau", u"🇬🇼", u"GW", u"+245"},
    {u"Guyana", u"🇬🇾", u"GY", u"+592"},
    {u"Haiti", u"🇭🇹", u"HT", u"+509"},
    {u"Heard Island and Mcdonald Islands", u"🇭🇲", u"HM", u"+672"},
    {u"Holy See (Vatican City State)", u"🇻🇦", u"VA", u"+379"},
    {u"Honduras", u"🇭🇳", u"HN", u"+504"},
    {u"Hong Kong", u"🇭🇰", u"HK", u"+852"},
    {u"Hungary", u"🇭🇺", u"HU", u"+36"},
    {u"Iceland", u"🇮🇸", u"IS", u"+354"},
    {u"Indonesia", u"🇮🇩", u"ID", u"+62"},
    {u"Iran, Islamic Republic of Persian Gulf", u"🇮🇷", u"IR", u"+98"},
    {u"Iraq", u"🇮🇶", u"IQ", u"+964"},
    {u"Ireland", u"🇮🇪", u"IE", u"+353"},
    {u"Isle of Man", u"🇮🇲", u"IM", u"+44"},
    {u"Israel", u"🇮🇱", u"IL", u"+972"},
    {u"Italy", u"🇮🇹", u"IT", u"+39"},
    {u"Jamaica", u"🇯🇲", u"JM", u"+1876"},
    {u"Japan", u"🇯🇵", u"JP", u"+81"},
    {u"Jersey", u"🇯🇪", u"JE", u"+44"},
    {u"Jordan", u"🇯🇴", u"JO", u"+962"},
    {u"Kazakhstan", u"🇰🇿", u"KZ", u"+7"},
    {u"Kenya", u"🇰🇪", u"KE", u"+254"},
    {u"Kiribati", u"🇰🇮", u"KI", u"+686"},
    {u"Korea, Democratic People's Republic of Korea", u"🇰🇵", u"KP", u"+850"},
    {u"Korea, Republic of South Korea", u"🇰🇷", u"KR", u"+82"},
    {u"Kosovo", u"🇽🇰", u"XK", u"+383"},
    {u"Kuwait", u"🇰🇼", u"KW", u"+965"},
    {u"Kyrgyzstan", u"🇰🇬", u"KG", u"+996"},
    {u"Laos", u"🇱🇦", u"LA", u"+856"},
    {u"Latvia", u"🇱🇻", u"LV", u"+371"},
    {u"Lebanon", u"🇱🇧", u"LB", u"+961"},
    {u"Lesotho", u"🇱🇸", u"LS", u"+266"},
    {u"Liberia", u"🇱🇷", u"LR", u"+231"},
    {u"Libyan Arab Jamahiriya", u"🇱🇾", u"LY", u"+218"},
    {u"Liechtenstein", u"🇱🇮", u"LI", u"+423"},
    {u"Lithuania", u"🇱🇹", u"LT", u"+370"},
    {u"Luxembourg", u"🇱🇺", u"LU", u"+352"},
    {u"Macao", u"🇲🇴", u"MO", u"+853"},
    {u"Macedonia", u"🇲🇰", u"MK", u"+389"},
    {u"Madagascar", u"🇲🇬", u"MG", u"+261"},
    {u"Malawi", u"🇲🇼", u"MW", u"+265"},
    {u"Malaysia", u"🇲🇾", u"MY", u"+60"},
    {u"Maldives", u"🇲🇻", u"MV", u"+960"},
    {u"Mali", u"🇲🇱", u"ML", u"+223"},
    {u"Malta", u"🇲🇹", u"MT", u"+356"},
    {u"Marshall Islands", u"🇲🇭", u"MH", u"+692"},
    {u"Martinique", u"🇲🇶", u"MQ", u"+596"},
    {u"Mauritania", u"🇲🇷", u"MR", u"+222"},
    {u"Mauritius", u"🇲🇺", u"MU", u"+230"},
    {u"Mayotte", u"🇾🇹", u"YT", u"+262"},
    {u"Mexico", u"🇲🇽", u"MX", u"+52"},
    {u"Micronesia, Federated States of Micronesia", u"🇫🇲", u"FM", u"+691"},
    {u"Moldova", u"🇲🇩", u"MD", u"+373"},
    {u"Monaco", u"🇲🇨", u"MC", u"+377"},
    {u"Mongolia", u"🇲🇳", u"MN", u"+976"},
    {u"Montenegro", u"🇲🇪", u"ME", u"+382"},
    {u"Montserrat", u"🇲🇸", u"MS", u"+1664"},
    {u"Morocco", u"🇲🇦", u"MA", u"+212"},
    {u"Mozambique", u"🇲🇿", u"MZ", u"+258"},
    {u"Myanmar", u"🇲🇲", u"MM", u"+95"},
    {u"Namibia", u"🇳🇦", u"NA", u"+264"},
    {u"Nauru", u"🇳🇷", u"NR", u"+674"},
    {u"Nepal", u"🇳🇵", u"NP", u"+977"},
    {u"Netherlands", u"🇳🇱", u"NL", u"+31"},
    {u"Netherlands Antilles", u"", u"AN", u"+599"},
    {u"New Caledonia", u"🇳🇨", u"NC", u"+687"},
    {u"New Zealand", u"🇳🇿", u"NZ", u"+64"},
    {u"Nicaragua", u"🇳🇮", u"NI", u"+505"},
    {u"Niger", u"🇳🇪", u"NE", u"+227"},
    {u"Nigeria", u"🇳🇬", u"NG", u"+234"},
    {u"Niue", u"🇳🇺", u"NU", u"+683"},
    {u"Norfolk Island", u"🇳🇫", u"NF", u"+672"},
    {u"Northern Mariana Islands", u"🇲🇵", u"MP", u"+1670"},
    {u"Norway", u"🇳🇴", u"NO", u"+47"},
    {u"Oman", u"🇴🇲", u"OM", u"+968"},
    {u"Pakistan", u"🇵🇰", u"PK", u"+92"},
    {u"Palau", u"🇵🇼", u"PW", u"+680"},
    {u"Palestinian Territory, Occupied", u"🇵🇸", u"PS", u"+970"},
    {u"Panama", u"🇵🇦", u"PA", u"+507"},
    {u"Papua New Guinea", u"🇵🇬", u"PG", u"+675"},
    {u"Paraguay", u"🇵🇾", u"PY", u"+595"},
    {u"Peru", u"🇵🇪", u"PE", u"+51"},
    {u"Philippines", u"🇵🇭", u"PH", u"+63"},
    {u"Pitcairn", u"🇵🇳", u"PN", u"+64"},
    {u"Poland", u"🇵🇱", u"PL", u"+48"},
    {u"Portugal", u"🇵🇹", u"PT", u"+351"},
    {u"Puerto Rico", u"🇵🇷", u"PR", u"+1939"},
    {u"Qatar", u"🇶🇦", u"QA", u"+974"},
    {u"Romania", u"🇷🇴", u"RO", u"+40"},
    {u"Russia", u"🇷🇺", u"RU", u"+7"},
    {u"Rwanda", u"🇷🇼", u"RW", u"+250"},
    {u"Reunion", u"🇷🇪", u"RE", u"+262"},
    {u"Saint Barthelemy", u"🇧🇱", u"BL", u"+590"},
    {u"Saint Helena, Ascension and Tristan Da Cunha", u"🇸🇭", u"SH", u"+290"},
    {u"Saint Kitts and Nevis", u"🇰🇳", u"KN", u"+1869"},
    {u"Saint Lucia", u"🇱🇨", u"LC", u"+1758"},
    {u"Saint Martin", u"🇲🇫", u"MF", u"+590"},
    {u"Saint Pierre and Miquelon", u"🇵🇲", u"PM", u"+508"},
    {u"Saint Vincent and the Grenadines", u"🇻🇨", u"VC", u"+1784"},
    {u"Samoa", u"🇼🇸", u"WS", u"+685"},
    {u"San Marino", u"🇸🇲", u"SM", u"+378"},
    {u"Sao Tome and Principe", u"🇸🇹", u"ST", u"+239"},
    {u"Saudi Arabia", u"🇸🇦", u"SA", u"+966"},
    {u"Senegal", u"🇸🇳", u"SN", u"+221"},
    {u"Serbia", u"🇷🇸", u"RS", u"+381"},
    {u"Seychelles", u"🇸🇨", u"SC", u"+248"},
    {u"Sierra Leone", u"🇸🇱", u"SL", u"+232"},
    {u"Singapore", u"🇸🇬", u"SG", u"+65"},
    {u"Slovakia", u"🇸🇰", u"SK", u"+421"},
    {u"Slovenia", u"🇸🇮", u"SI", u"+386"},
    {u"Solomon Islands", u"🇸🇧", u"SB", u"+677"},
    {u"Somalia", u"🇸🇴", u"SO", u"+252"},
    {u"South Africa", u"🇿🇦", u"ZA", u"+27"},
    {u"South Sudan", u"🇸🇸", u"SS", u"+211"},
    {u"South Georgia and the South Sandwich Islands", u"🇬🇸", u"GS", u"+500"},
    {u"Spain", u"🇪🇸", u"ES", u"+34"},
    {u"Sri Lanka", u"🇱🇰", u"LK", u"+94"},
    {u"Sudan", u"🇸🇩", u"SD", u"+249"},
    {u"Suriname", u"🇸🇷", u"SR", u"+597"},
    {u"Svalbard and Jan Mayen", u"🇸🇯", u"SJ", u"+47"},
    {u"Eswatini", u"🇸🇿", u"SZ", u"+268"},
    {u"Sweden", u"🇸🇪", u"SE", u"+46"},
    {u"Switzerland", u"🇨🇭", u"CH", u"+41"},
    {u"Syrian Arab Republic", u"🇸🇾", u"SY", u"+963"},
    {u"Taiwan", u"🇹🇼", u"TW", u"+886"},
    {u"Tajikistan", u"🇹🇯", u"TJ", u"+992"},
    {u"Tanzania, United Republic of Tanzania", u"🇹🇿", u"TZ", u"+255"},
    {u"Thailand", u"🇹🇭", u"TH", u"+66"},
    {u"Timor-Leste", u"🇹🇱", u"TL", u"+670"},
    {u"Togo", u"🇹🇬", u"TG", u"+228"},
    {u"Tokelau", u"🇹🇰", u"TK", u"+690"},
    {u"Tonga", u"🇹🇴", u"TO", u"+676"},
    {u"Trinidad and Tobago", u"🇹🇹", u"TT", u"+1868"},
    {u"Tunisia", u"🇹🇳", u"TN", u"+216"},
    {u"Turkey", u"🇹🇷", u"TR", u"+90"},
    {u"Turkmenistan", u"🇹🇲", u"TM", u"+993"},
    {u"Turks and Caicos Islands", u"🇹🇨", u"TC", u"+1649"},
    {u"Tuvalu", u"🇹🇻", u"TV", u"+688"},
    {u"Uganda", u"🇺🇬", u"UG", u"+256"},
    {u"Ukraine", u"🇺🇦", u"UA", u"+380"},
    {u"United Arab Emirates", u"🇦🇪", u"AE", u"+971"},
    {u"United Kingdom", u"🇬🇧", u"GB", u"+44"},
    {u"United States", u"🇺🇸", u"US", u"+1"},
    {u"Uruguay", u"🇺🇾", u"UY", u"+598"},
    {u"Uzbekistan", u"🇺🇿", u"UZ", u"+998"},
    {u"Vanuatu", u"🇻🇺", u"VU", u"+678"},
    {u"Venezuela, Bolivarian Republic of Venezuela", u"🇻🇪", u"VE", u"+58"},
    {u"Vietnam", u"🇻🇳", u"VN", u"+84"},
    {u"Virgin Islands, British", u"🇻🇬", u"VG", u"+1284"},
    {u"Virgin Islands, U.S.", u"🇻🇮", u"VI", u"+1340"},
    {u"Wallis and Futuna", u"🇼🇫", u"WF", u"+681"},
    {u"Yemen", u"🇾🇪", u"YE", u"+967"},
    {u"Zambia", u"🇿🇲", u"ZM", u"+260"},
    {u"Zimbabwe", u"🇿🇼", u"ZW", u"+263"},
};

} // namespace

// Gives access to a field by its name as text. Keys are compared exactly, letter case included: on
// the India row "code" gives "IN", while "Code" matches nothing.
QString Country::value(QStringView key) const {
    if (key == u"name")
        return name;
    if (key == u"flag")
        return flag;
    if (key == u"code")
        return code;
    // The key is spelled with an underscore, like the Country member and unlike dialCode in Row.
    if (key == u"dial_code")
        return dial_code;
    // An unknown key yields a null QString. A caller testing isEmpty() cannot tell a misspelled
    // key from a field that is itself empty.
    return {};
}

// Every call returns a reference to one list. C++ runs the initialiser of a local static once,
// even when several threads make the first call together. The list is const and never changes
// afterwards, so the addresses of its elements stay valid while the program runs, which findByCode
// relies on.
const QList<Country> &countrys() {
    // The lambda is called on the spot, so the list can be filled in a loop and still be const.
    static const QList<Country> table = [] {
        QList<Country> rows;
        // Reserving the full row count avoids regrowth during the loop. std::size is unsigned and
        // QList counts in the signed qsizetype, hence the cast.
        rows.reserve(qsizetype(std::size(kRows)));
        for (const Row &row : kRows) {
            // With no length given, fromUtf16 reads up to the terminating zero and copies the
            // characters. The braces fill Country by position, so this order must match the order
            // of its members.
            rows.append(Country{QString::fromUtf16(row.name), QString::fromUtf16(row.flag),
                                QString::fromUtf16(row.code), QString::fromUtf16(row.dialCode)});
        }
        return rows;
    }();
    return table;
}

// Finds the first row whose whole prefix equals dialCode. In countrys(), "+91" gives 0 for India,
// and "+44" gives Guernsey, the earliest of the four rows sharing it. The index belongs to the
// list passed in; in a list with another order or selection it may point to a different country.
qsizetype indexOfDialCode(const QList<Country> &rows, QStringView dialCode) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Equality, not a starts-with test: "+1" passes over American Samoa's "+1684" and goes on
        // to United States. The text must carry its plus sign, as "91" does not equal "+91".
        if (rows.at(i).dial_code == dialCode)
            return i;
    }
    // Also the result for an empty list. Callers must check for it before using the index, since
    // QList::at needs one within range.
    return -1;
}

// Ignores letter case, so "gb" finds United Kingdom, but compares the whole code, so "GBR" finds
// nothing. The pointer refers into the shared list: the caller must not delete it and may keep it.
const Country *findByCode(QStringView code) {
    // The loop variable has to be a reference. With a copy, the address returned below would
    // belong to a variable that ends with the loop.
    for (const Country &country : countrys()) {
        if (country.code.compare(code, Qt::CaseInsensitive) == 0)
            return &country;
    }
    // Reached for an empty code and for countries left out of the table: "CA" gives a null
    // pointer, so the result must be checked before use.
    return nullptr;
}

// Builds the flag by arithmetic, without asking whether the country exists: "CA" gives a flag
// though the table has no such row, and "ZZ" gives a pair of symbols that belongs to no row.
QString flagEmoji(QStringView code) {
    // Counts UTF-16 units. It rejects empty text and three-letter codes before the loop, which
    // would otherwise emit a symbol for each letter.
    if (code.size() != 2)
        return {};
    QString emoji;
    for (const QChar c : code) {
        // Raising the case before the range check lets "in" and "IN" give the same flag.
        // QChar::toUpper does not depend on the locale, so "i" becomes "I" under Turkish settings
        // too.
        const char16_t letter = c.toUpper().unicode();
        // Returning here drops a symbol already appended, so "A1" gives an empty string and not
        // half a flag.
        if (letter < u'A' || letter > u'Z')
            return {};
        // Regional indicator symbol letter A is U+1F1E6.
        const char32_t indicator = U'\U0001F1E6' + (letter - u'A');
        emoji += QChar::highSurrogate(indicator);
        emoji += QChar::lowSurrogate(indicator);
    }
    // A successful result has size() 4 although it shows as one picture; cutting it by QChar count
    // can split the flag.
    return emoji;
}

} // namespace country_list
