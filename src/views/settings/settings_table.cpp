/*
 * Shows rows of text in a table whose cells wrap, with an optional last column of clickable icons.
 * New rows go into a Qt model and the columns are laid out from the width at hand; when the rows
 * or widths change, every row first gets an estimated height. Real heights then follow in batches
 * on a zero-interval timer, which works through a sorted list of row numbers still waiting. New
 * rows and new widths both discard that list, since it holds only for the state it was made from.
 * A click on an icon ends in a callback with row and icon index.
 */
#include "views/settings/settings_table.h"

#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The rows as given: the texts of the columns before the actions; the actions column has no data.
class SettingsRowsModel : public QAbstractTableModel {
public:
    SettingsRowsModel(QList<SettingsTable::Column> columns, bool actions, QObject *parent)
        : QAbstractTableModel(parent), mColumns(std::move(columns)), mActions(actions),
          mActionsTitle(QStringLiteral("Actions")) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(mRows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override {
        // The actions column follows the text columns: with three of them it is section 3, the
        // index that the delegate and actionRect() use too.
        return parent.isValid() ? 0 : int(mColumns.size()) + (mActions ? 1 : 0);
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.column() >= mColumns.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return text(index.row(), index.column());
        if (role == Qt::TextAlignmentRole)
            return int(mColumns[index.column()].alignment);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0)
            return QAbstractTableModel::headerData(section, orientation, role);
        if (section < mColumns.size()) {
            if (role == Qt::DisplayRole)
                return mColumns[section].title;
            if (role == Qt::TextAlignmentRole)
                return int(mColumns[section].alignment);
            return {};
        }
        if (mActions && section == mColumns.size() && role == Qt::DisplayRole)
            return mActionsTitle;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    void setRows(const QList<QStringList> &rows) {
        // A full reset makes the view drop what it held for the old rows, so mRows must change
        // only between these two calls.
        beginResetModel();
        mRows = rows;
        endResetModel();
    }
    void setActionsTitle(const QString &title) {
        mActionsTitle = title;
        // Announces the one section after the text columns, which exists only with actions;
        // SettingsTable checks that before calling.
        Q_EMIT headerDataChanged(Qt::Horizontal, int(mColumns.size()), int(mColumns.size()));
    }
    QString text(int row, int column) const {
        // Cells out of range and rows with fewer texts than columns both read as an empty string,
        // so a list of two texts in a three-column table leaves the third cell blank.
        if (row < 0 || row >= mRows.size() || column < 0 || column >= mColumns.size())
            return QString();
        const QStringList &texts = mRows[row];
        return column < texts.size() ? texts[column] : QString();
    }

private:
    const QList<SettingsTable::Column> mColumns;
    const bool mActions;
    QString mActionsTitle;
    QList<QStringList> mRows;
};

namespace {

// The view's own measure of a row, which the header's fit to contents takes.
class RowsView : public QTableView {
public:
    using QTableView::QTableView;
    using QTableView::sizeHintForRow;
};

constexpr int iconSize = 20;
// Rows fitted per turn of the event loop at the least, and the time a turn may take beyond them.
constexpr int measureChunk = 8;
constexpr qint64 measureBudgetMs = 12;
// Room the view's cell margins take from a column's width, with some to spare: a text this much
// narrower than its column surely takes one line.
constexpr int cellSlack = 16;
constexpr int iconGap = 10;

// The icons of a row side by side, centred in the cell.
QRect iconRect(const QRect &cell, int count, int index) {
    // Three icons take 3 * 20 + 2 * 10 = 80 pixels; in a cell 120 wide they start 20, 50 and 80
    // pixels from its left edge.
    const int total = count * iconSize + (count - 1) * iconGap;
    const int left = cell.left() + (cell.width() - total) / 2;
    const int top = cell.top() + (cell.height() - iconSize) / 2;
    return QRect(left + index * (iconSize + iconGap), top, iconSize, iconSize);
}

class ActionsDelegate : public QStyledItemDelegate {
public:
    ActionsDelegate(QList<icons::IconName> actions, SettingsTable *table)
        : QStyledItemDelegate(table), mActions(std::move(actions)), mTable(table) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // The base class draws the cell first, so that the icons land on top of its background.
        QStyledItemDelegate::paint(painter, option, index);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        for (int i = 0; i < mActions.size(); ++i)
            painter->drawPixmap(
                iconRect(option.rect, int(mActions.size()), i),
                icons::pixmap(mActions[i], icons::ThemeRole::Primary, QSize(iconSize, iconSize), ratio));
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            // Hit testing takes the same rectangles as paint(), so a release in the gap between
            // two icons matches none and goes on to the base class.
            for (int i = 0; i < mActions.size(); ++i) {
                if (iconRect(option.rect, int(mActions.size()), i).contains(at)) {
                    if (mTable->onAction)
                        mTable->onAction(index.row(), i);
                    // The release is used up even when no callback is set.
                    return true;
                }
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    QList<icons::IconName> mActions;
    SettingsTable *mTable;
};

} // namespace

SettingsTable::SettingsTable(QList<Column> columns, QList<icons::IconName> actions, const QString &emptyText,
                             QWidget *parent)
    : QWidget(parent), mColumns(std::move(columns)), mActions(std::move(actions)) {
    mStack = new QStackedLayout(this);
    mStack->setContentsMargins(0, 0, 0, 0);
    auto *loader = new LoaderWidget(8, this);
    loader->setObjectName(QStringLiteral("loader"));
    // Added first, so the loader has index 0, the number by which showLoader() and this
    // constructor select it.
    mStack->addWidget(loader);
    mEmpty = widgets::plainLabel(emptyText, this);
    mEmpty->setObjectName(QStringLiteral("empty"));
    mEmpty->setAlignment(Qt::AlignCenter);
    mEmpty->setFont(theme_roles::font(16, QFont::DemiBold));
    theme_roles::setRole(mEmpty, "text");
    mStack->addWidget(mEmpty);

    mModel = new SettingsRowsModel(mColumns, !mActions.isEmpty(), this);
    mMeasureLater = new QTimer(this);
    // Single shot with no delay: a batch runs on a later turn of the event loop, and measureSome()
    // starts the timer again while rows are left.
    mMeasureLater->setSingleShot(true);
    mMeasureLater->setInterval(0);
    connect(mMeasureLater, &QTimer::timeout, this, &SettingsTable::measureSome);
    mView = new RowsView(this);
    mView->setObjectName(QStringLiteral("rows"));
    mView->setModel(mModel);
    // This stops cells from opening editors, but the view still passes mouse events to the
    // delegate, which is how the icons get their clicks.
    mView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mView->setSelectionMode(QAbstractItemView::NoSelection);
    mView->setFocusPolicy(Qt::NoFocus);
    mView->setWordWrap(true);
    mView->setShowGrid(false);
    mView->setAlternatingRowColors(false);
    mView->verticalHeader()->hide();
    // Fitted to the contents by refitRows(), not by the header, which measures every row on
    // every layout.
    mView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Widths come from layoutColumns(), so the user can't drag them.
    mView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mView->horizontalHeader()->setHighlightSections(false);
    mView->horizontalHeader()->setFont(theme_roles::font(15, QFont::Bold));
    mView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mView->setFont(theme_roles::font(14));
    // A view doesn't take ownership of its delegate; the table is passed as the parent and deletes
    // it.
    if (!mActions.isEmpty())
        mView->setItemDelegateForColumn(int(mColumns.size()), new ActionsDelegate(mActions, this));
    mStack->addWidget(mView);
    mStack->setCurrentIndex(0);
    // Needs the view, the model and the timer, so it comes after all of them.
    layoutColumns();
}

void SettingsTable::setRows(const QList<QStringList> &rows) {
    // The waiting numbers refer to the old rows, so they go before the model changes, and so does
    // the batch that would use them.
    mToMeasure.clear();
    mMeasureLater->stop();
    mModel->setRows(rows);
    if (rows.isEmpty()) {
        showEmpty();
        return;
    }
    mStack->setCurrentWidget(mView);
    // New rows need their heights even where the widths stay.
    mWidths.clear();
    layoutColumns();
}

void SettingsTable::setActionsTitle(const QString &title) {
    if (!mActions.isEmpty())
        mModel->setActionsTitle(title);
}

void SettingsTable::showLoader() {
    mStack->setCurrentIndex(0);
}

void SettingsTable::showEmpty() {
    mStack->setCurrentWidget(mEmpty);
}

SettingsTable::Body SettingsTable::body() const {
    if (mStack->currentWidget() == mView)
        return Body::Rows;
    return mStack->currentWidget() == mEmpty ? Body::Empty : Body::Loader;
}

int SettingsTable::rowCount() const {
    // The model keeps its rows while the loader or the empty text is up, and cell() can still read
    // them, but they don't count here.
    return body() == Body::Rows ? mModel->rowCount() : 0;
}

QString SettingsTable::cell(int row, int column) const {
    return mModel->text(row, column);
}

QRect SettingsTable::actionRect(int row, int action) const {
    const int column = int(mColumns.size());
    // The rectangle is relative to the viewport, so it moves as the table scrolls.
    const QRect cellRect = mView->visualRect(mModel->index(row, column));
    return iconRect(cellRect, int(mActions.size()), action);
}

void SettingsTable::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutColumns();
}

void SettingsTable::layoutColumns() {
    // Three icons give 3 * 30 + 30 = 120 pixels; a single one would give 60 and is raised to 100.
    const int actionsWidth =
        mActions.isEmpty() ? 0 : qMax(100, int(mActions.size()) * (iconSize + iconGap) + 30);
    int available = mView->viewport()->width() - actionsWidth;
    // Before the view has been laid out its viewport can be narrower than the actions column; the
    // table's own width then stands in.
    if (available <= 0)
        available = width() - actionsWidth - 4;
    int shares = 0;
    for (const Column &column : mColumns) {
        if (column.fixedWidth > 0)
            available -= column.fixedWidth;
        else
            shares += column.shares;
    }
    available = qMax(available, 0);
    // With 800 pixels left and shares of 4 and 1, the columns get 640 and 160. Integer division
    // may leave a few pixels unused, and the check on shares avoids dividing by zero when every
    // column is fixed.
    for (int c = 0; c < mColumns.size(); ++c) {
        const Column &column = mColumns[c];
        mView->setColumnWidth(c, column.fixedWidth > 0 ? column.fixedWidth
                                                       : (shares ? available * column.shares / shares : 0));
    }
    if (!mActions.isEmpty())
        mView->setColumnWidth(int(mColumns.size()), actionsWidth);
    QList<int> widths;
    for (int c = 0; c < mModel->columnCount(); ++c)
        widths << mView->columnWidth(c);
    // Also the viewport's width: the view measures only the columns it shows.
    widths << mView->viewport()->width();
    // A resize that changes only the height stops here and costs no new fit. The list always holds
    // at least the viewport's width, so it can't equal the empty mWidths that setRows() leaves,
    // and new rows get through.
    if (widths == mWidths)
        return;
    mWidths = widths;
    refitRows();
}

// False doesn't mean that the row wraps, only that its height has to be measured. True lets the
// row take mOneLine unmeasured, so the test must err towards false. Line breaks fall under the
// control characters it turns down, and a row with no text passes.
bool SettingsTable::surelyOneLine(int row) const {
    const QFontMetrics metrics(mView->font());
    for (int c = 0; c < mColumns.size(); ++c) {
        const QString text = mModel->text(row, c);
        if (text.isEmpty())
            continue;
        // Other scripts may come in a fallback font with taller lines: those rows are measured.
        for (const QChar ch : text)
            if (ch.unicode() >= 0x250 || ch.unicode() < 0x20)
                return false;
        // In a column of 300 pixels a text 284 wide still passes, while one of 285 does not.
        if (metrics.horizontalAdvance(text) + cellSlack > mView->columnWidth(c))
            return false;
    }
    return true;
}

int SettingsTable::estimatedHeight(int row, int oneLine) const {
    // From the number of characters alone: shaping every text up front is what took the time.
    const QFontMetrics metrics(mView->font());
    const int charWidth = std::max(1, metrics.averageCharWidth());
    int lines = 1;
    for (int c = 0; c < mColumns.size(); ++c) {
        const QString text = mModel->text(row, c);
        const int width = std::max(1, mView->columnWidth(c) - cellSlack);
        int here = 0;
        // Each part between line breaks is rounded up to whole lines, and an empty part counts as
        // one. At 7 pixels a character, 60 characters need 420 pixels, which is 3 lines in a width
        // of 184. The column with the most lines decides the row.
        for (const QStringView part : QStringView(text).split(QLatin1Char('\n')))
            here += std::max(1, int((part.size() * charWidth + width - 1) / width));
        lines = std::max(lines, here);
    }
    return oneLine + (lines - 1) * metrics.lineSpacing();
}

int SettingsTable::measuredHeight(int row) {
    // What the header's fit to contents gives the row.
    const QHeaderView *header = mView->verticalHeader();
    // sizeHintForRow() is protected in QTableView; the cast holds because the constructor always
    // creates mView as a RowsView.
    const int hint =
        std::max(static_cast<RowsView *>(mView)->sizeHintForRow(row), header->sectionSizeHint(row));
    // std::clamp requires an upper bound no lower than the lower one, which the inner max ensures.
    return std::clamp(hint, header->minimumSectionSize(),
                      std::max(header->minimumSectionSize(), header->maximumSectionSize()));
}

void SettingsTable::setRowHeights(const QList<std::pair<int, int>> &heights) {
    QHeaderView *header = mView->verticalHeader();
    // With updates on, every resize works out where the row lies from the top: a walk over all rows.
    const bool updates = header->updatesEnabled();
    header->setUpdatesEnabled(false);
    // Rows that already have their height are skipped, so a good estimate costs no second resize.
    for (const auto &[row, height] : heights)
        if (header->sectionSize(row) != height)
            header->resizeSection(row, height);
    header->setUpdatesEnabled(updates);
    // One repaint is requested for the whole batch.
    mView->viewport()->update();
}

void SettingsTable::refitRows() {
    mToMeasure.clear();
    mMeasureLater->stop();
    // Forgotten with the rest, so that it is measured again on a row of the current contents.
    mOneLine = -1;
    const int rows = mModel->rowCount();
    if (rows == 0)
        return;
    // The one-line height from the first short row near the top, else a guess until one is met.
    for (int r = 0; r < std::min(rows, 20) && mOneLine < 0; ++r)
        if (surelyOneLine(r))
            mOneLine = measuredHeight(r);
    // The guess serves only the estimates below; mOneLine stays at -1 until a one-line row has
    // really been measured.
    const int oneLine = mOneLine > 0 ? mOneLine : QFontMetrics(mView->font()).height() + 8;
    QList<std::pair<int, int>> heights;
    heights.reserve(rows);
    mToMeasure.reserve(rows);
    // Rows are queued in ascending order, and measureSome() relies on that for its binary search.
    for (int r = 0; r < rows; ++r) {
        heights.append({r, estimatedHeight(r, oneLine)});
        mToMeasure << r;
    }
    setRowHeights(heights);
    // The first batch runs at once, without waiting for the timer, and starts with the rows in
    // view.
    measureSome();
}

void SettingsTable::measureSome() {
    if (mToMeasure.isEmpty())
        return;
    // The rows in view first, then from the top.
    const int top = std::max(0, mView->rowAt(0));
    int bottom = mView->rowAt(mView->viewport()->height() - 1);
    // rowAt() gives -1 when the rows end above the lower edge of the viewport; a short stretch
    // below the top row is taken instead.
    if (bottom < 0)
        bottom = top + measureChunk;
    QList<int> order;
    const auto from = std::lower_bound(mToMeasure.cbegin(), mToMeasure.cend(), top);
    for (auto it = from; it != mToMeasure.cend() && *it <= bottom; ++it)
        order << *it;
    // With rows 100 to 115 in view, those 16 come first and rows 0 to 15 fill the batch up to 32.
    // Rows in view are all taken, even beyond 32.
    for (auto it = mToMeasure.cbegin(); it != mToMeasure.cend() && order.size() < 4 * measureChunk; ++it)
        if (*it < top || *it > bottom)
            order << *it;
    // A few milliseconds of work per turn of the event loop, and a few rows at the least.
    QElapsedTimer spent;
    spent.start();
    QList<std::pair<int, int>> heights;
    QList<int> done;
    for (const int r : std::as_const(order)) {
        // Both limits must be reached: eight slow rows are finished even past 12 ms, and quick
        // rows go on until the time is up.
        if (done.size() >= measureChunk && spent.elapsed() >= measureBudgetMs)
            break;
        int height = 0;
        if (surelyOneLine(r)) {
            // The first one-line row met sets the height for all later ones, until refitRows()
            // resets it.
            if (mOneLine < 0)
                mOneLine = measuredHeight(r);
            height = mOneLine;
        } else {
            height = measuredHeight(r);
        }
        heights.append({r, height});
        done << r;
    }
    // Rows in view were handled ahead of lower numbers, so the list must be sorted before the
    // binary search. Removal keeps the order of the rows that stay.
    std::sort(done.begin(), done.end());
    mToMeasure.removeIf([&done](int row) { return std::binary_search(done.cbegin(), done.cend(), row); });
    setRowHeights(heights);
    if (!mToMeasure.isEmpty())
        mMeasureLater->start();
}
