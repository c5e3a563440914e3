/*
 * Paints a page colour behind one content widget and floats a plan badge over its top-right
 * corner. The badge is a child of the frame but stands outside the frame's layout, so placeBadge()
 * positions it by hand after construction, on a resize and on a hover change. Pointer events of
 * the badge pass through eventFilter() to setHovered(), which swaps the compact strip for the
 * detail card and fades the result in. The plan's name, price and features are fixed texts put
 * together by the helpers in the unnamed namespace.
 */
#include "views/onboarding/pc_plan_frame.h"

#include "base/common/delays.h"
#include "views/onboarding/color_box.h"
#include "views/onboarding/walk_glyphs.h"
#include "views/onboarding/walk_parts.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

// QColor ignores the top byte of a single packed value and yields an opaque colour. A translucent
// tint needs the four-value constructor, as the price box below uses.
const QColor dark(0xFF1E2939);

QLabel *white(const QString &text, int pixels, int weight, QWidget *parent) {
    return walk_parts::text(text, pixels, weight, "lightText", parent);
}

// The plan's price, with the name before it when asked.
QWidget *compactPlanPrice(bool showName, QWidget *parent) {
    auto *strip = new ColorBox(dark, 14, parent);
    // The strip is built twice inside the badge, once with the name and once in the detail card,
    // so the two get different object names to be found by.
    strip->setObjectName(showName ? QStringLiteral("compactPlanPrice") : QStringLiteral("compactPrice"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(12);
    if (showName) {
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(white(QStringLiteral("Pellix - Lite"), 15, QFont::Bold, strip));
        names->addWidget(white(QStringLiteral("Selected Plan"), 11, QFont::Normal, strip));
        row->addLayout(names);
    }
    auto *price = new ColorBox(QColor(255, 255, 255, 20), 10, strip);
    price->setBorder(QColor(255, 255, 255, 120), 1);
    auto *priceColumn = new QVBoxLayout(price);
    priceColumn->setContentsMargins(10, 4, 10, 4);
    priceColumn->setSpacing(0);
    auto *amount = white(QStringLiteral("$299"), 16, QFont::Bold, price);
    amount->setAlignment(Qt::AlignCenter);
    priceColumn->addWidget(amount);
    auto *period = white(QStringLiteral("per month"), 10, QFont::Normal, price);
    period->setAlignment(Qt::AlignCenter);
    priceColumn->addWidget(period);
    row->addWidget(price);
    return strip;
}

QWidget *featureRow(const QString &text, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(walk_glyphs::label(walk_glyphs::Glyph::Check, QColor(0xFF22C55E), 16, row));
    line->addWidget(white(text, 13, QFont::Normal, row), 1);
    return row;
}

QWidget *expandedPlanDetails(QWidget *parent) {
    auto *card = new ColorBox(dark, 20, parent);
    card->setObjectName(QStringLiteral("expandedPlanDetails"));
    card->setMaximumWidth(310);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(white(QStringLiteral("SELECTED PLAN DETAILS"), 12, QFont::Bold, card));
    auto *head = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(white(QStringLiteral("Pellix - Lite"), 16, QFont::Bold, card));
    names->addWidget(
        white(QStringLiteral("Light users needing\noccasional human support"), 11, QFont::Normal, card));
    head->addLayout(names, 1);
    head->addWidget(compactPlanPrice(false, card), 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(white(QStringLiteral("Plan includes:"), 13, QFont::Medium, card));
    for (const char *feature :
         {"AI-Generated Notes (Unlimited)", "Dedicated Human Scribe Support (10 days/month)",
          "Note Accuracy (Avg.) (99%)"})
        column->addWidget(featureRow(QString::fromUtf8(feature), card));
    // A box held to a height of one pixel serves as the dividing line.
    auto *line = new ColorBox(QColor(255, 255, 255, 60), 0, card);
    line->setFixedHeight(1);
    column->addWidget(line);
    auto *tag = new ColorBox(QColor(0xFF8E53FD), 10, card);
    auto *tagLayout = new QHBoxLayout(tag);
    tagLayout->setContentsMargins(12, 4, 12, 4);
    tagLayout->addWidget(white(QStringLiteral("Human Scribe"), 12, QFont::Bold, tag));
    column->addWidget(tag, 0, Qt::AlignHCenter);
    return card;
}

} // namespace

PcPlanFrame::PcPlanFrame(const QColor &pageColor, QWidget *content, QWidget *parent)
    : QWidget(parent), color(pageColor), child(content), mBadge(new QWidget(this)) {
    setObjectName(QStringLiteral("pcPlanFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the content to the layout makes the frame its parent and so its owner. A null content
    // leaves the layout empty and the frame shows just its colour and badge.
    if (child)
        layout->addWidget(child);

    mBadge->setObjectName(QStringLiteral("planBadge"));
    mBadge->setAttribute(Qt::WA_Hover);
    auto *badgeLayout = new QVBoxLayout(mBadge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    mCompact = compactPlanPrice(true, mBadge);
    mExpanded = expandedPlanDetails(mBadge);
    // A hidden widget takes no room in a layout, so the first placeBadge() measures the compact
    // strip alone.
    mExpanded->hide();
    badgeLayout->addWidget(mCompact, 0, Qt::AlignRight | Qt::AlignTop);
    badgeLayout->addWidget(mExpanded, 0, Qt::AlignRight | Qt::AlignTop);
    mBadge->installEventFilter(this);
    // The effect sits on the whole badge, so one animation fades whichever of the two views is
    // visible. The badge takes ownership of the effect.
    mFade = new QGraphicsOpacityEffect(mBadge);
    mFade->setOpacity(1.0);
    mBadge->setGraphicsEffect(mFade);
    mFadeIn = new QPropertyAnimation(mFade, "opacity", this);
    mFadeIn->setStartValue(0.0);
    mFadeIn->setEndValue(1.0);
    placeBadge();
}

void PcPlanFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), color);
}

void PcPlanFrame::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeBadge();
}

// The event is only observed: the base class result is returned, so the badge still handles it.
// Moving the pointer onto a label inside the badge sends the badge no Leave, so the details stay
// open.
bool PcPlanFrame::eventFilter(QObject *watched, QEvent *event) {
    if (watched == mBadge) {
        if (event->type() == QEvent::Enter)
            setHovered(true);
        else if (event->type() == QEvent::Leave)
            setHovered(false);
    }
    return QWidget::eventFilter(watched, event);
}

void PcPlanFrame::setHovered(bool hovered) {
    // A repeated state must not restart the fade.
    if (hovered == mHovered)
        return;
    mHovered = hovered;
    mCompact->setVisible(!hovered);
    mExpanded->setVisible(hovered);
    // The badge's size follows the visible view, so it is placed again after the swap; otherwise
    // its right edge would keep the place computed for the other view.
    placeBadge();
    // Stopping first lets a quick second change begin again from opacity 0. Both directions fade
    // in the new view; the old one vanishes at once.
    mFadeIn->stop();
    mFadeIn->setDuration(delays::ms(std::chrono::milliseconds(100)));
    // With a duration of zero the opacity is set outright, which also completes a fade that the
    // stop above cut short.
    if (mFadeIn->duration() == 0)
        mFade->setOpacity(1.0);
    else
        mFadeIn->start();
}

void PcPlanFrame::placeBadge() {
    // The size must be settled before the move, which reads the new width. In a frame 1200 wide, a
    // badge 310 wide goes to x = 1200 - 310 - 20 = 870. Raising it keeps it above the content.
    mBadge->adjustSize();
    mBadge->move(width() - mBadge->width() - 20, 20);
    mBadge->raise();
}
