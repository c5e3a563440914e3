/*
 * Shows a list of dial codes with flag pictures and hands the picked code to the caller's
 * callback. Both the closed field and the open list draw a row with paintCountry, from the dial
 * code, name and picture in the combo box's model. Pictures come from one store shared by the
 * process: the constructor takes what it holds, requests the rest, and flagLoaded fills in later
 * arrivals. mValue decides the selection, so a pick goes through setValue before the callback
 * runs. Widths follow the enclosing window, watched through an event filter from the first show.
 */
#include "views/common/country_drop_down_widget.h"

#include "base/common/delays.h"
#include "base/common/logging.h"
#include "base/common/picture_reader.h"
#include "services/common/local_datas.h"
#include "services/server/transport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Stands in for the window's width while the widget is not yet inside another window.
constexpr int kDesignWindowWidth = 1366;
constexpr int kArrowSize = 20;
constexpr int kFlagHeight = 18;

// Shared by the combo box's placeholder and by the closed field, which paints the hint itself.
const QString &hintText() {
    static const QString hint = QStringLiteral("Country Code");
    return hint;
}

// A flag is a few kilobytes: a reply or a picture far larger is no flag.
constexpr qint64 maxFlagBytes = 512LL * 1024;
// Bounds the decoded picture separately from the download, since a small compressed file can
// unpack to a very large image.
constexpr qint64 maxFlagPixels = 1000LL * 1000;

// Only absolute web addresses with a host are fetched.
bool isLoadable(const QUrl &url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// Flag images of the whole process: each address is fetched once while it is pending and kept
// once it has loaded; a failed address is asked again by the next dropdown that needs it.
class FlagImages : public QObject {
    Q_OBJECT
public:
    // The application object owns the store and deletes it at its end. The QPointer then becomes
    // null, so a later call creates a new store instead of returning a dangling one.
    static FlagImages &instance() {
        static QPointer<FlagImages> images;
        if (!images)
            images = new FlagImages(QCoreApplication::instance());
        return *images;
    }

    // Returns null for an address that has not loaded. The pointer leads into the hash and holds
    // only until the hash next changes, so callers copy the pixmap at once.
    const QPixmap *cached(const QUrl &url) const {
        const auto found = mImages.constFind(url);
        return found == mImages.constEnd() ? nullptr : &found.value();
    }

    // Does nothing, and emits nothing, for an address that is already kept or pending. A dropdown
    // asking for a pending one still gets its flag, because loaded reaches every connected
    // dropdown.
    void request(const QUrl &url) {
        if (!isLoadable(url) || mImages.contains(url) || mPending.contains(url))
            return;
        mPending.insert(url);
        QNetworkRequest request(url);
        request.setTransferTimeout(delays::ms(15s));
        // Redirects are not followed: a 3xx reply ends here and fails the 200 to 299 check below.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = mNetwork.get(request);
        transport::guard(reply, transport::Limits{15s, maxFlagBytes});
        connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
            // The reply is still emitting its signal and its body is read below, so its deletion
            // has to wait for the event loop.
            reply->deleteLater();
            // Removed on success and failure alike; an address left here after a failure would
            // never be requested again.
            mPending.remove(url);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QPixmap image;
            if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299)
                image = QPixmap::fromImage(picture_reader::read(transport::body(reply), maxFlagPixels));
            if (image.isNull()) {
                qCDebug(klvrDev) << "flag image unavailable:" << url.toString() << reply->errorString();
                return;
            }
            // Stored before the signal, because flagLoaded looks the picture up with cached().
            mImages.insert(url, image);
            Q_EMIT loaded(url);
        });
    }

Q_SIGNALS:
    void loaded(const QUrl &url);

private:
    explicit FlagImages(QObject *parent) : QObject(parent) {}

    QNetworkAccessManager mNetwork;
    QHash<QUrl, QPixmap> mImages;
    QSet<QUrl> mPending;
};

// One item: within a box of the given width, the flag image at the start, a flexible space, and
// the dial code at the end, all centred vertically. Without the image (not loaded, or no flag
// origin) the dial code and the country's name, as far as the area goes: a flag emoji needs a
// colour font most machines lack, and drew an empty box.
void paintCountry(QPainter *painter, const QRect &area, int boxWidth, const QModelIndex &index,
                  const QPalette &palette, bool selected) {
    const QVariant picture = index.data(Qt::DecorationRole);
    if (!picture.canConvert<QPixmap>() || picture.value<QPixmap>().isNull()) {
        const QFont font = LocalDatas::deviceFontStyle();
        const QFontMetrics metrics(font);
        painter->save();
        painter->setFont(font);
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QString text = index.data(Qt::DisplayRole).toString() + QStringLiteral("  ") +
                             index.data(CountryDropDownWidget::NameRole).toString();
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text.trimmed(), Qt::ElideRight, area.width()));
        painter->restore();
        return;
    }
    // The box may be narrower than the area, which keeps the dial code near its flag instead of at
    // the far edge of a wide list row.
    const QRect box(area.left(), area.top(), qMin(boxWidth, area.width()), area.height());
    const QFont font = LocalDatas::deviceFontStyle();
    painter->save();
    painter->setFont(font);
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));

    const QPixmap pixmap = picture.value<QPixmap>();
    const int height = qMin(kFlagHeight, box.height());
    // Keeps the picture's proportions at the drawn height: a 40 by 30 picture drawn 18 high
    // becomes 40 * 18 / 30 = 24 wide.
    const int width = pixmap.height() > 0 ? pixmap.width() * height / pixmap.height() : height;
    const QRect target(box.left(), box.top() + (box.height() - height) / 2, width, height);
    painter->drawPixmap(target, pixmap);
    const int flagRight = target.right();
    const QString dialCode = index.data(Qt::DisplayRole).toString();
    const int textWidth = QFontMetrics(font).horizontalAdvance(dialCode);
    // Right-aligns the code in the box but keeps it clear of the flag. With a box from 8 to 75 and
    // a flag ending at 31, a code 30 wide starts at 45; one 50 wide would start at 25, so it moves
    // to 35 and runs past the box.
    const int textLeft = qMax(flagRight + 4, box.right() - textWidth);
    painter->drawText(QRect(textLeft, box.top(), textWidth + 1, box.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, dialCode);
    painter->restore();
}

// Draws the rows of the open list. The box width is a function, asked on each paint and size hint,
// so it follows the window's current width.
class CountryItemDelegate : public QStyledItemDelegate {
public:
    CountryItemDelegate(std::function<int()> boxWidth, QObject *parent)
        : QStyledItemDelegate(parent), mBoxWidth(std::move(boxWidth)) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QStyle *style = background.widget ? background.widget->style() : QApplication::style();
        // The style draws just the row's panel, with its selection and hover look; paintCountry
        // adds the content on top.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, background.widget);
        const QRect content = option.rect.adjusted(8, 0, -8, 0);
        paintCountry(painter, content, mBoxWidth(), index, option.palette,
                     option.state.testFlag(QStyle::State_Selected));
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        // The 16 are the margins of 8 that paint() leaves on either side. A row without a picture
        // is widened further to fit its dial code and name.
        int width = mBoxWidth() + 16;
        const QVariant picture = index.data(Qt::DecorationRole);
        if (!picture.canConvert<QPixmap>() || picture.value<QPixmap>().isNull())
            width = qMax(width, QFontMetrics(LocalDatas::deviceFontStyle())
                                        .horizontalAdvance(
                                            index.data(Qt::DisplayRole).toString() + QStringLiteral("  ") +
                                            index.data(CountryDropDownWidget::NameRole).toString()) +
                                    16);
        return {width, qMax(base.height(), kFlagHeight + 12)};
    }

private:
    std::function<int()> mBoxWidth;
};

// The closed field: the selected item as the list shows it, or the hint, and an arrow of 20.
class CountryComboBox : public QComboBox {
public:
    CountryComboBox(std::function<int()> boxWidth, QWidget *parent)
        : QComboBox(parent), mBoxWidth(std::move(boxWidth)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        // The arrow is left out of the style's parts because it is drawn separately below.
        option.subControls = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);

        // The right margin of 28 ends the content 2 pixels before the arrow, which starts 26 from
        // the right edge.
        const QRect field = rect().adjusted(8, 0, -(kArrowSize + 8), 0);
        if (currentIndex() < 0) {
            painter.setFont(LocalDatas::deviceFontStyle());
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter,
                             fontMetrics().elidedText(hintText(), Qt::ElideRight, field.width()));
        } else {
            paintCountry(&painter, field, qMin(mBoxWidth(), field.width()), model()->index(currentIndex(), 0),
                         palette(), false);
        }

        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = QRect(width() - kArrowSize - 6, (height() - kArrowSize) / 2, kArrowSize, kArrowSize);
        painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
    }

    // Replaces the combo box's own minimum width, which depends on its content, with 44, the same
    // lower bound updateWidths uses. Otherwise a long item could demand more than the fixed width
    // allows.
    QSize minimumSizeHint() const override {
        return {kArrowSize + 24, QComboBox::minimumSizeHint().height()};
    }

private:
    std::function<int()> mBoxWidth;
};

} // namespace

CountryDropDownWidget::CountryDropDownWidget(OnChanged onChanged, QList<country_list::Country> countries,
                                             std::optional<QString> value,
                                             std::optional<Decoration> decoration, QString flagOrigin,
                                             QWidget *parent)
    : QWidget(parent), mOnChanged(std::move(onChanged)), mCountries(std::move(countries)),
      mValue(std::move(value)), mDecoration(std::move(decoration)), mFlagOrigin(std::move(flagOrigin)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Without a label text mLabel stays null, which updateWidths checks for.
    if (mDecoration && !mDecoration->labelText.isEmpty()) {
        mLabel = new QLabel(mDecoration->labelText, this);
        mLabel->setFont(LocalDatas::deviceFontStyle());
        layout->addWidget(mLabel);
    }
    // The item box is half the field: 5 % of the window's width.
    const auto boxWidth = [this] {
        // A window 1366 wide gives 1366 * 5 / 100 = 68. The window is looked up on each call
        // because the widget may be placed in one only after construction.
        const QWidget *top = window();
        const int windowWidth = (top && top != this) ? top->width() : kDesignWindowWidth;
        return qMax(1, windowWidth * 5 / 100);
    };
    mCombo = new CountryComboBox(boxWidth, this);
    mCombo->setItemDelegate(new CountryItemDelegate(boxWidth, mCombo));
    mCombo->setPlaceholderText(hintText());
    mCombo->setFont(LocalDatas::deviceFontStyle());
    layout->addWidget(mCombo);

    // The rows must exist before applyValue can select one of them.
    fillItems();
    applyValue();
    updateWidths();
    // The open list has room for the names that stand in for flags not had.
    int widest = 0;
    const QFontMetrics names(LocalDatas::deviceFontStyle());
    for (const country_list::Country &country : std::as_const(mCountries))
        widest =
            qMax(widest, names.horizontalAdvance(country.dial_code + QStringLiteral("  ") + country.name));
    // The list gets 40 pixels beyond the widest text, but this minimum stops at 360: a text of 200
    // gives 240, one of 400 gives 360.
    mCombo->view()->setMinimumWidth(qMin(widest + 40, 360));
    // activated is emitted for the user's picks and not for setCurrentIndex, so applyValue does
    // not lead back into choose.
    connect(mCombo, &QComboBox::activated, this, &CountryDropDownWidget::choose);
    connect(&FlagImages::instance(), &FlagImages::loaded, this, &CountryDropDownWidget::flagLoaded);
    for (const country_list::Country &country : std::as_const(mCountries))
        FlagImages::instance().request(flagUrl(mFlagOrigin, country.code));
}

CountryDropDownWidget::~CountryDropDownWidget() = default;

// Slashes at the end of the origin are dropped, so the path never starts with a double one. An
// empty origin gives an address without a host, which isLoadable refuses; the rows then keep
// showing dial code and name.
QUrl CountryDropDownWidget::flagUrl(const QString &origin, const QString &code) {
    QString base = origin;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/w40/") + code.toLower() + QStringLiteral(".png"));
}

// Adds the rows in the order of mCountries, so a row number is also an index into that list.
// selectedRow, choose and flagLoaded rely on this; sorting or filtering the model would break
// them.
void CountryDropDownWidget::fillItems() {
    for (const country_list::Country &country : std::as_const(mCountries)) {
        mCombo->addItem(country.dial_code);
        const int row = mCombo->count() - 1;
        mCombo->setItemData(row, country.flag, FlagEmojiRole);
        mCombo->setItemData(row, country.code, CodeRole);
        mCombo->setItemData(row, country.name, NameRole);
        if (const QPixmap *image = FlagImages::instance().cached(flagUrl(mFlagOrigin, country.code)))
            mCombo->setItemData(row, *image, Qt::DecorationRole);
    }
}

// Does not call onChanged; only choose does, so a caller can set a value without being called
// back.
void CountryDropDownWidget::setValue(std::optional<QString> value) {
    mValue = std::move(value);
    applyValue();
}

void CountryDropDownWidget::applyValue() {
    mCombo->setCurrentIndex(selectedRow());
}

int CountryDropDownWidget::selectedRow() const {
    // No value means row -1, which makes the closed field paint the hint.
    if (!mValue)
        return -1;
    return int(country_list::indexOfDialCode(mCountries, *mValue));
}

void CountryDropDownWidget::choose(int row) {
    if (row < 0 || row >= mCountries.size())
        return;
    // A copy, since the list it comes from may be gone once the callback has rebuilt the form.
    const QString dialCode = mCountries.at(row).dial_code;
    // Selects by dial code and not by row: if rows 3 and 7 share a code, picking 7 shows row 3.
    setValue(dialCode);
    // Last: the callback may rebuild the form and this widget with it.
    if (mOnChanged)
        mOnChanged(dialCode);
}

// Uses the same test as paintCountry, so true means the row is drawn with its picture. A row out
// of range gives false.
bool CountryDropDownWidget::hasFlagImage(int row) const {
    if (row < 0 || row >= mCombo->count())
        return false;
    const QVariant image = mCombo->itemData(row, Qt::DecorationRole);
    return image.canConvert<QPixmap>() && !image.value<QPixmap>().isNull();
}

void CountryDropDownWidget::flagLoaded(const QUrl &url) {
    const QPixmap *image = FlagImages::instance().cached(url);
    if (!image)
        return;
    // The signal arrives for flags requested by any dropdown, so rows are matched by address. The
    // loop goes on after a match because several rows can share one address.
    for (int row = 0; row < mCountries.size(); ++row) {
        if (flagUrl(mFlagOrigin, mCountries.at(row).code) == url)
            mCombo->setItemData(row, *image, Qt::DecorationRole);
    }
    // Repaints the closed field, whose selected row may just have gained its picture.
    mCombo->update();
}

void CountryDropDownWidget::updateWidths() {
    QWidget *top = window();
    const int windowWidth = (top && top != this) ? top->width() : kDesignWindowWidth;
    // The field takes a tenth of the window's width, twice the item box: 136 for a window of 1366.
    // It is never below 44, nor narrower than the label.
    int width = qMax(kArrowSize + 24, windowWidth * 10 / 100);
    if (mLabel)
        width = qMax(width, mLabel->sizeHint().width());
    // The whole widget takes the width and the field fills it. Fixing the field alone left this
    // widget at its old width until its row was laid out again, and a grown field was drawn cut
    // at its right edge meanwhile.
    setFixedWidth(width);
}

// Moves the resize filter to the window the widget is now shown in, as it may have been placed in
// another one since the last show. A widget that is itself the window watches nothing and uses the
// design width.
void CountryDropDownWidget::showEvent(QShowEvent *event) {
    QWidget *top = window();
    if (top != mWatchedWindow) {
        if (mWatchedWindow)
            mWatchedWindow->removeEventFilter(this);
        mWatchedWindow = top != this ? top : nullptr;
        if (mWatchedWindow)
            mWatchedWindow->installEventFilter(this);
    }
    // The width set in the constructor may come from the design width, so it is worked out again
    // now that the real window is known.
    updateWidths();
    QWidget::showEvent(event);
}

// Only observes: the base class returns false, so the window still handles its own resize.
bool CountryDropDownWidget::eventFilter(QObject *watched, QEvent *event) {
    if (watched == mWatchedWindow && event->type() == QEvent::Resize)
        updateWidths();
    return QWidget::eventFilter(watched, event);
}

#include "country_drop_down_widget.moc"
