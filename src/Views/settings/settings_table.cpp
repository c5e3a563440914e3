/*
 * Shows rows of text in a table with an optional last column of icon buttons, and swaps between a
 * loader, an empty message and the rows through one stacked layout. setRows() refills the model
 * and picks the page, while body() reads the page back from the stack, so no separate flag has to
 * be kept in step. Painting, hit testing and actionRect() share one geometry helper, so an icon is
 * clicked where it is drawn. Column widths are computed by hand in layoutColumns(), which runs
 * after construction, after a refill and at every resize.
 */
#include "Views/settings/settings_table.h"

#include "Utils/theme_roles.h"
#include "Utils/widgets.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int iconSize = 20;
constexpr int iconGap = 10;

// The icons of a row side by side, centred in the cell.
QRect iconRect(const QRect &cell, int count, int index) {
    // Three icons take 3 * 20 + 2 * 10 = 80 pixels; in a cell 120 wide they start 20 from its left
    // edge, at offsets 20, 50 and 80.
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
        // The base class draws the cell background first; the icons go on top of it.
        QStyledItemDelegate::paint(painter, option, index);
        // The pixmaps are requested at the device's pixel ratio so that they stay sharp on
        // high-density screens.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        for (int i = 0; i < mActions.size(); ++i)
            painter->drawPixmap(
                iconRect(option.rect, int(mActions.size()), i),
                icons::pixmap(mActions[i], icons::ThemeRole::Primary, QSize(iconSize, iconSize), ratio));
    }

    // The view offers mouse events to the delegate even with its edit triggers off, which is how
    // clicks arrive here without any button widgets in the cells.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            for (int i = 0; i < mActions.size(); ++i) {
                if (iconRect(option.rect, int(mActions.size()), i).contains(at)) {
                    // onAction gets the row and the icon's position in the actions list. A hit
                    // counts as handled even when no callback is set.
                    if (mTable->onAction)
                        mTable->onAction(index.row(), i);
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
    // The loader must stay the first page, since showLoader() selects it by index 0.
    auto *loader = new LoaderWidget(8, this);
    loader->setObjectName(QStringLiteral("loader"));
    mStack->addWidget(loader);
    mEmpty = widgets::plainLabel(emptyText, this);
    mEmpty->setObjectName(QStringLiteral("empty"));
    mEmpty->setAlignment(Qt::AlignCenter);
    mEmpty->setFont(theme_roles::font(16, QFont::DemiBold));
    theme_roles::setRole(mEmpty, "text");
    mStack->addWidget(mEmpty);

    // The actions column, when there is one, comes after the text columns, so its index equals
    // mColumns.size() throughout this class.
    mModel = new QStandardItemModel(0, int(mColumns.size()) + (mActions.isEmpty() ? 0 : 1), this);
    for (int c = 0; c < mColumns.size(); ++c)
        mModel->setHeaderData(c, Qt::Horizontal, mColumns[c].title);
    mView = new QTableView(this);
    mView->setObjectName(QStringLiteral("rows"));
    mView->setModel(mModel);
    mView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mView->setSelectionMode(QAbstractItemView::NoSelection);
    mView->setFocusPolicy(Qt::NoFocus);
    mView->setWordWrap(true);
    mView->setShowGrid(false);
    mView->setAlternatingRowColors(false);
    mView->verticalHeader()->hide();
    mView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    mView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mView->horizontalHeader()->setHighlightSections(false);
    mView->horizontalHeader()->setFont(theme_roles::font(15, QFont::Bold));
    mView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mView->setFont(theme_roles::font(14));
    if (!mActions.isEmpty()) {
        const int last = int(mColumns.size());
        mModel->setHeaderData(last, Qt::Horizontal, QStringLiteral("Actions"));
        // The view does not take ownership of a delegate; the table is its parent and deletes it.
        mView->setItemDelegateForColumn(last, new ActionsDelegate(mActions, this));
    }
    for (int c = 0; c < mColumns.size(); ++c)
        mModel->setHeaderData(c, Qt::Horizontal, int(mColumns[c].alignment), Qt::TextAlignmentRole);
    mStack->addWidget(mView);
    mStack->setCurrentIndex(0);
    layoutColumns();
}

void SettingsTable::setRows(const QList<QStringList> &rows) {
    // Old rows go before the empty check, so an empty list also clears the model.
    mModel->removeRows(0, mModel->rowCount());
    if (rows.isEmpty()) {
        showEmpty();
        return;
    }
    for (const QStringList &texts : rows) {
        QList<QStandardItem *> items;
        for (int c = 0; c < mColumns.size(); ++c) {
            // A row with fewer texts than columns is filled up with blank cells; texts beyond the
            // last column are ignored.
            auto *item = new QStandardItem(c < texts.size() ? texts[c] : QString());
            item->setTextAlignment(mColumns[c].alignment);
            item->setEditable(false);
            items << item;
        }
        if (!mActions.isEmpty()) {
            // The icons are painted by the delegate, so this item only fills the column and
            // carries no text.
            auto *item = new QStandardItem;
            item->setEditable(false);
            items << item;
        }
        mModel->appendRow(items);
    }
    mStack->setCurrentWidget(mView);
    // New texts can wrap differently, so widths and row heights are worked out again.
    layoutColumns();
}

void SettingsTable::setActionsTitle(const QString &title) {
    if (!mActions.isEmpty())
        mModel->setHeaderData(int(mColumns.size()), Qt::Horizontal, title);
}

void SettingsTable::showLoader() {
    // The model keeps its rows here; rowCount() reports 0 while the loader shows, but cell() can
    // still read the old texts.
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
    return body() == Body::Rows ? mModel->rowCount() : 0;
}

QString SettingsTable::cell(int row, int column) const {
    const QStandardItem *item = mModel->item(row, column);
    return item ? item->text() : QString();
}

QRect SettingsTable::actionRect(int row, int action) const {
    const int column = int(mColumns.size());
    // The rectangle is in the coordinates of the view's viewport and moves with scrolling.
    const QRect cellRect = mView->visualRect(mModel->index(row, column));
    return iconRect(cellRect, int(mActions.size()), action);
}

void SettingsTable::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The header sections are fixed, so they do not follow the new width by themselves.
    layoutColumns();
}

void SettingsTable::layoutColumns() {
    // One or two actions get the minimum of 100 pixels; three get 3 * 30 + 30 = 120.
    const int actionsWidth =
        mActions.isEmpty() ? 0 : qMax(100, int(mActions.size()) * (iconSize + iconGap) + 30);
    int available = mView->viewport()->width() - actionsWidth;
    // If the viewport is no wider than the actions column, the widget's own width is the fallback.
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
    // With 600 pixels left after the fixed columns, shares of 1 and 2 give 200 and 400. The
    // division rounds down, so a few pixels may stay unused, and zero shares in total give width 0
    // instead of a division by zero.
    for (int c = 0; c < mColumns.size(); ++c) {
        const Column &column = mColumns[c];
        mView->setColumnWidth(c, column.fixedWidth > 0 ? column.fixedWidth
                                                       : (shares ? available * column.shares / shares : 0));
    }
    if (!mActions.isEmpty())
        mView->setColumnWidth(int(mColumns.size()), actionsWidth);
    // Row heights depend on where the text wraps, so this has to follow the column widths.
    mView->resizeRowsToContents();
}
