/*
 * Arranges items in rows that wrap at the available width. Measuring and placing share doLayout:
 * heightForWidth runs it without moving anything and setGeometry runs it to position the items, so
 * the height promised matches the rows drawn. The layout owns the items handed to addItem until
 * takeAt gives them back.
 */
#include "views/onboarding/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(int hSpacing, int vSpacing, bool centred, QWidget *parent)
    : QLayout(parent), mH(hSpacing), mV(vSpacing), mCentred(centred) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // Deletes the layout items left in the list; the widgets they refer to belong to their parent
    // widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) {
    mItems.append(item);
}

int FlowLayout::count() const {
    return int(mItems.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const {
    // An index out of range gives a null pointer, which is how Qt's loops over a layout find the
    // end.
    return mItems.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= mItems.size())
        return nullptr;
    return mItems.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const {
    return doLayout(QRect(0, 0, width, 0), false);
}

// Wide enough for the widest single item, as every item could stand on a line of its own.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : mItems)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<QList<QLayoutItem *>> lines;
    QList<QLayoutItem *> line;
    int lineWidth = 0;
    for (QLayoutItem *item : mItems) {
        // Children count as hidden until their window is first shown; only a widget hidden on
        // purpose gives up its place.
        if (QWidget *w = item->widget();
            w && w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        const int w = item->sizeHint().width();
        // The gap counts only between items. With a width of 100, a gap of 10 and items of 40, 40
        // and 30, the sums are 40, 90 and 130, so the third opens a new line.
        const int needed = line.isEmpty() ? w : lineWidth + mH + w;
        // An item wider than the area still gets a line, since an empty line takes any item.
        if (!line.isEmpty() && needed > area.width()) {
            lines.append(line);
            line.clear();
            lineWidth = w;
        } else {
            lineWidth = needed;
        }
        line.append(item);
    }
    if (!line.isEmpty())
        lines.append(line);
    mLines = int(lines.size());

    int y = area.y();
    for (const QList<QLayoutItem *> &row : lines) {
        int width = 0;
        int height = 0;
        for (const QLayoutItem *item : row) {
            width += item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        width += mH * int(row.size() - 1);
        // Centring a row of 90 in 100 starts it 5 in; a row that is too wide starts at the left
        // edge instead of at a negative offset.
        int x = area.x() + (mCentred ? std::max(0, (area.width() - width) / 2) : 0);
        for (QLayoutItem *item : row) {
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), item->sizeHint()));
            x += item->sizeHint().width() + mH;
        }
        y += height + mV;
    }
    // The loop adds a gap after the last row too. Two rows of 20 with a gap of 5 reach 50, and
    // this brings them back to 45.
    if (!lines.isEmpty())
        y -= mV;
    const QMargins m = contentsMargins();
    return y - rect.y() + m.bottom();
}
