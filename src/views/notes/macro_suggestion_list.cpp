/*
 * Draws a floating box of macro suggestions and keeps track of which row is highlighted. The
 * caller passes the macros and the caret point to present(), which refills the rows and then
 * sizes, places and shows the box. The highlight is the box's own index, not the list widget's
 * selection, and the row delegate reads it back from the box at each paint. Keyboard moves come in
 * through setSelected(), while a mouse click goes out as a row number through chosen().
 */
#include "views/notes/macro_suggestion_list.h"

#include "base/notes/macro_completion.h"
#include "views/common/app_colors.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used by the layout margin, the height sum in present() and the painting, which have to agree.
constexpr int stripHeight = 8;

// Runs left to right across the rectangle; a colour without a matching stop, or a stop without a
// colour, is left out.
QLinearGradient appGradient(const QRectF &rect) {
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    const QList<QColor> &colors = theme_roles::gradientColors();
    const QList<double> &stops = AppColors::gradientStops;
    for (qsizetype i = 0; i < colors.size() && i < stops.size(); ++i)
        gradient.setColorAt(stops.at(i), colors.at(i));
    return gradient;
}

// One row: the short form in a chip, then up to two lines of the long text.
class SuggestionDelegate : public QStyledItemDelegate {
public:
    // The box is both the Qt parent, which needs a non-const pointer, and the source of the
    // highlighted index, which is only read.
    SuggestionDelegate(const MacroSuggestionList *owner)
        : QStyledItemDelegate(const_cast<MacroSuggestionList *>(owner)), mOwner(owner) {}

    // The same fixed height for each row, which present() relies on when it multiplies rows by
    // rowHeight.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return QSize(macro_completion::listWidth, MacroSuggestionList::rowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        const bool selected = index.row() == mOwner->selected();
        const QColor surface = theme_roles::color(theme_roles::Color::Surface);
        painter->fillRect(row, selected ? surface.darker(106) : surface);
        painter->setPen(theme_roles::color(theme_roles::Color::Divider));
        painter->drawLine(row.bottomLeft(), row.bottomRight());

        const QString chipText = QLatin1Char('.') + index.data(Qt::UserRole).toString();
        const QFont chipFont = theme_roles::font(13, QFont::Bold);
        const QFontMetrics chipMetrics(chipFont);
        // Six pixels of padding left and right and three above and below: text 40 wide and 16 high
        // gives a chip of 52 by 22, centred on the row.
        const QRectF chip(row.left() + 12, row.center().y() - (chipMetrics.height() + 6) / 2.0,
                          chipMetrics.horizontalAdvance(chipText) + 12, chipMetrics.height() + 6);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chip, 4, 4);
        if (selected)
            painter->fillPath(chipPath, appGradient(chip));
        else
            painter->fillPath(chipPath, theme_roles::color(theme_roles::Color::Divider));
        painter->setFont(chipFont);
        painter->setPen(selected ? theme_roles::color(theme_roles::Color::OnPrimary)
                                 : theme_roles::color(theme_roles::Color::Text));
        painter->drawText(chip, Qt::AlignCenter, chipText);

        const QFont textFont = theme_roles::font(12);
        const QFontMetrics textMetrics(textFont);
        const int left = int(chip.right()) + 20;
        // A very wide chip leaves a width of zero, not a negative one. The text is then cut to two
        // box widths less four average characters, as word wrap can leave the first line partly
        // empty.
        const QRect textBox(left, row.top() + 10, std::max(0, row.right() - 12 - left), row.height() - 20);
        // Two lines at most; the rest is cut with an ellipsis.
        const QString text = textMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                    textBox.width() * 2 - textMetrics.averageCharWidth() * 4);
        painter->setFont(textFont);
        painter->setPen(theme_roles::color(theme_roles::Color::Body));
        painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
        painter->restore();
    }

private:
    const MacroSuggestionList *mOwner;
};

} // namespace

MacroSuggestionList::MacroSuggestionList(QWidget *window) : QFrame(window) {
    setObjectName(QStringLiteral("macroSuggestions"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, stripHeight + 1, 1, 1);
    layout->setSpacing(0);
    mList = new QListWidget(this);
    mList->setObjectName(QStringLiteral("macroSuggestionRows"));
    // The editor hides this box when it loses the focus, so a click on a row must not take it.
    mList->setFocusPolicy(Qt::NoFocus);
    mList->viewport()->setFocusPolicy(Qt::NoFocus);
    mList->setFrameShape(QFrame::NoFrame);
    mList->setSelectionMode(QAbstractItemView::NoSelection);
    mList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mList->setUniformItemSizes(true);
    mList->setItemDelegate(new SuggestionDelegate(this));
    mList->setMouseTracking(true);
    layout->addWidget(mList);
    // The receiver looks the number up in macros(), so rows and mMacros must stay in the same
    // order.
    connect(mList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { Q_EMIT chosen(mList->row(item)); });
    hide();
}

void MacroSuggestionList::present(const QList<MacrosModel> &macros, const QPoint &caret) {
    mMacros = macros;
    mSelected = 0;
    mList->clear();
    for (const MacrosModel &macro : macros) {
        auto *item = new QListWidgetItem(macro.long_text, mList);
        item->setData(Qt::UserRole, macro.short_text);
        // The long text is the provider's own, kept by the server: shown as it stands, never as markup.
        item->setToolTip(widgets::plainToolTip(macro.long_text));
    }
    QWidget *window = parentWidget();
    const QRect box = macro_completion::placement(window ? window->size() : QSize(), caret);
    // Three macros need 3 * 50 + 8 + 2 = 160 pixels, the last 2 being the one-pixel margins,
    // unless the maximum is lower.
    const int height =
        std::min(macro_completion::listMaxHeight, int(macros.size()) * rowHeight + stripHeight + 2);
    // Sized to its rows: a box that opens above the caret keeps its bottom where the placement put it.
    const bool above = box.top() < caret.y();
    // QRect::bottom() is top + height - 1, hence the + 1: a box from 100 to 299 cut to 160 high
    // starts at 140 and still ends at 299.
    setGeometry(box.left(), above ? box.bottom() + 1 - height : box.top(), box.width(), height);
    mList->scrollToTop();
    show();
    raise();
}

// An index outside the rows leaves the highlight where it was.
void MacroSuggestionList::setSelected(int index) {
    if (index < 0 || index >= mMacros.size())
        return;
    mSelected = index;
    // The highlighted row is brought into sight.
    mList->scrollToItem(mList->item(index), QAbstractItemView::EnsureVisible);
    // The list widget knows nothing of mSelected, so without this the old and new rows could keep
    // their former look.
    mList->viewport()->update();
}

void MacroSuggestionList::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the one-pixel outline falls inside the widget and is not clipped.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(outer, 8, 8);
    painter.fillPath(path, theme_roles::color(theme_roles::Color::Surface));
    // The gradient strip along the top, its corners rounded with the box's.
    QPainterPath strip;
    strip.addRect(QRectF(outer.left(), outer.top(), outer.width(), stripHeight + 1));
    painter.fillPath(path.intersected(strip), appGradient(outer));
    // The outline goes on last, over both the surface and the strip.
    painter.setPen(theme_roles::color(theme_roles::Color::Divider));
    painter.drawPath(path);
}
