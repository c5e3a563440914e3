/*
 * Draws the rows of the visit list, day headings and cards alike, and answers for their heights
 * and tooltips. Fonts come in through setFonts, which derives the two row heights from them and
 * empties the layout cache. Painting and tooltips both take a card's geometry from layoutFor, so
 * the pointer is tested against the same rectangles the texts are drawn in. The view supplies what
 * changes from frame to frame: opacity, shift, lift, spinner angle and the region being repainted.
 */
#include "views/visits/visit_card_delegate.h"

#include "base/common/value_extensions.h"
#include "views/common/extensions.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/visits/visit_list_icons.h"
#include "views/visits/visit_list_model.h"
#include "views/visits/visit_list_view.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

// The view is also the QObject parent, so it deletes the delegate. Setting the fonts here means
// heights and cache are ready before the first sizeHint or paint.
VisitCardDelegate::VisitCardDelegate(VisitListView *view) : QStyledItemDelegate(view), mView(view) {
    setFonts(CardFonts::forWindow(view));
}

void VisitCardDelegate::setFonts(const CardFonts &fonts) {
    mFonts = fonts;
    // The cache key does not name the fonts, so layouts measured under the old ones would still be
    // found if they stayed.
    mLayouts.clear();
    mCardHeight = visit_card_layout::cardHeight(mFonts);
    mHeadingHeight = visit_card_layout::headingHeight(mFonts);
}

QSize VisitCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    if (!VisitListModel::isVisit(index))
        return QSize(1, mHeadingHeight);
    // The gap belongs to the row and not to the card: with a card height of 77, a day's last shown
    // row is 87 high and the others 77.
    const int gap = VisitListModel::lastShownOfDay(index) ? visit_card_layout::dayGap : 0;
    return QSize(1, mCardHeight + gap);
}

// Measures at the origin and moves a copy to the row, so scrolling or reordering costs no new
// measuring. The key must hold everything layoutCard reads from the card. Status enters only by
// its icon width, so two statuses with equally wide icons share an entry.
CardTextLayout VisitCardDelegate::layoutFor(const VisitCard &card, const QRect &rect) const {
    // A separator between the fields keeps different cards apart: without it "ab" + "c" and "a" +
    // "bc" would give the same key.
    const QChar gap(0x1f);
    const QString key = card.name + gap + card.dateLine + gap + card.reason + gap + card.appreason + gap +
                        QString::number(visit_card_layout::statusWidth(card.status)) + gap +
                        QString::number(rect.width()) + gap + QString::number(rect.height());
    auto found = mLayouts.constFind(key);
    if (found == mLayouts.constEnd()) {
        // A list shows a few hundred cards at most between two resizes; beyond that start afresh.
        if (mLayouts.size() >= 1024)
            mLayouts.clear();
        ++mLayoutsMeasured;
        CardTextLayout measured =
            visit_card_layout::layoutCard(card, QRect(QPoint(0, 0), rect.size()), mFonts);
        // Plain text keeps a name containing markup characters from being read as rich text.
        // Preparing with the font used later in paintCard lets drawStaticText reuse the glyph
        // layout; a translated painter does not invalidate it.
        const auto shaped = [](const QString &text, const QFont &font) {
            QStaticText out(text);
            out.setTextFormat(Qt::PlainText);
            out.prepare(QTransform(), font);
            return out;
        };
        measured.nameShaped = shaped(measured.nameText, mFonts.name);
        measured.dateLineShaped = shaped(measured.dateLineText, mFonts.dateLine);
        measured.reasonShaped = shaped(measured.reasonText, mFonts.reason);
        measured.appreasonShaped = shaped(measured.appreasonText, mFonts.appreason);
        found = mLayouts.insert(key, std::move(measured));
    }
    // The cached entry has to stay at the origin, so only this copy is translated. The shaped
    // texts carry no position and need no move.
    CardTextLayout out = *found;
    const QPoint at = rect.topLeft();
    out.body.translate(at);
    for (QRect *part : {&out.name, &out.dateLine, &out.reason, &out.options, &out.status, &out.appreason})
        part->translate(at);
    return out;
}

QRect VisitCardDelegate::cardRect(const QModelIndex &index, const QRect &rowRect) const {
    QRect rect = rowRect;
    // Cuts off the day gap that sizeHint adds below a day's last card, so every card is drawn at
    // the same height.
    rect.setHeight(mCardHeight);
    Q_UNUSED(index);
    return rect;
}

void VisitCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    if (VisitListModel::isVisit(index))
        paintCard(painter, cardRect(index, option.rect), index);
    else
        paintHeading(painter, option.rect, index);
}

void VisitCardDelegate::paintHeading(QPainter *painter, const QRect &rect, const QModelIndex &index) const {
    const AppTheme &theme = ThemeDatas::of(mView);
    // headingHeight includes the gap below the heading; taking it off leaves the pill itself.
    const int height = mHeadingHeight - visit_card_layout::dayGap;
    const int width = std::min(mPillWidth, rect.width());
    const QRect pill(rect.left() + (rect.width() - width) / 2, rect.top(), width, height);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme_roles::color(theme_roles::Color::HeadingTint, theme));
    // Half the height gives fully round ends; from a height of 50 on, the radius stays at 25. A
    // pill 30 high gets 15.
    const double radius = std::min(25.0, height / 2.0);
    painter->drawRoundedRect(QRectF(pill), radius, radius);
    painter->setPen(theme_roles::color(theme_roles::Color::Text, theme));
    painter->setFont(mFonts.heading);
    painter->drawText(pill, Qt::AlignCenter | Qt::TextSingleLine,
                      DateTypes::toChatDate(index.data(VisitListModel::DayRole).toDateTime()));
    painter->restore();
}

void VisitCardDelegate::paintCard(QPainter *painter, const QRect &rect, const QModelIndex &index) const {
    const VisitCard card = index.data(VisitListModel::CardRole).value<VisitCard>();
    const AppTheme &theme = ThemeDatas::of(mView);
    // An invisible row returns before painter->save(), so this early exit needs no matching
    // restore().
    const double opacity = mView->rowOpacity(index);
    if (opacity <= 0)
        return;
    painter->save();
    painter->setOpacity(opacity);
    // The shift is a fraction of the card's width and the lift is in pixels, upwards. Both live in
    // the painter's transform alone; the layout below is still computed for the unmoved rect.
    painter->translate(mView->rowShift(index) * rect.width(), -mView->liftOf(index));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const CardTextLayout layout = layoutFor(card, rect);
    // A spinner's frame repaints its square alone: texts outside what is repainted are not laid out.
    const QRegion &exposed = mView->paintRegion();
    // Taken after the translation, so that a part's rect can be mapped to where it really lands
    // before it is compared with the exposed region. An empty region counts as everything exposed,
    // and the two pixels around each part allow for glyphs reaching past their rect.
    const QTransform placed = painter->transform();
    const auto shown = [&exposed, &placed](const QRect &part) {
        return exposed.isEmpty() || exposed.intersects(placed.mapRect(part).adjusted(-2, -2, 2, 2));
    };

    painter->setPen(Qt::NoPen);
    if (card.elevation() > 0) {
        // A soft shadow under the raised cards, a little deeper while lifted.
        const double lifted = mView->liftOf(index) / VisitListView::hoverLiftPx;
        // Goes from the widest, faintest layer to the narrowest, darkest one. At rest the alphas
        // are 10, 20 and 30; at the full hover lift they are 14, 24 and 34. The widest layer
        // reaches 3.6 pixels below the body, within the 5 that layoutCard leaves there.
        for (int i = 3; i >= 1; --i) {
            painter->setBrush(QColor(0, 0, 0, int(10 * (4 - i) + 4 * lifted)));
            painter->drawRoundedRect(layout.body.adjusted(-i * 0.5, i * 0.8, i * 0.5, i * 1.2), 10, 10);
        }
        painter->setBrush(theme_roles::color(theme_roles::Color::Card, theme));
    } else {
        // A card with the read look has elevation 0: no shadow, just a faint fill of the text
        // colour.
        painter->setBrush(
            ColorExtenstion::getOpacity(theme_roles::color(theme_roles::Color::Text, theme), 0.1));
    }
    painter->drawRoundedRect(layout.body, 10, 10);
    if (card.elevation() > 0 && !theme.light) {
        // The dark card is the colour of the page, and a black shadow does not show on it: the
        // raised card wears the primary tint of its elevation and a primary edge.
        painter->setBrush(theme_roles::color(theme_roles::Color::PrimaryTint, theme));
        painter->setPen(QPen(
            ColorExtenstion::getOpacity(theme_roles::color(theme_roles::Color::Primary, theme), 0.4), 1));
        // Half a pixel inwards keeps the one-pixel edge inside the body, with the radius reduced
        // to match.
        painter->drawRoundedRect(QRectF(layout.body).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        painter->setPen(Qt::NoPen);
    }
    // The empty check keeps a row without an id from matching when nothing is marked. The
    // two-pixel ring is inset by one, so its outer side lies on the body's edge.
    if (!mView->markedId().isEmpty() && index.data(VisitListModel::IdRole).toString() == mView->markedId()) {
        painter->setPen(QPen(theme_roles::color(theme_roles::Color::Primary, theme), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(layout.body).adjusted(1, 1, -1, -1), 9, 9);
        painter->setPen(Qt::NoPen);
    }
    if (mView->showsKeyboardMark() && index == mView->currentIndex()) {
        // The keyboard's card: a ring in the text colour just outside it, as every control wears.
        painter->setPen(QPen(theme_roles::color(theme_roles::Color::Text, theme), 2));
        painter->setBrush(Qt::NoBrush);
        // Covers 0.5 to 2.5 pixels outside the body, so it can be seen together with the marked
        // card's ring, which lies inside.
        painter->drawRoundedRect(QRectF(layout.body).adjusted(-1.5, -1.5, 1.5, 1.5), 11, 11);
        painter->setPen(Qt::NoPen);
    }

    const QColor text = theme_roles::color(theme_roles::Color::Text, theme);
    // As drawText would place a single line: centred in its line's height, at the left or the
    // right of its rect.
    const auto drawLine = [painter](const QRect &line, const QStaticText &shaped, bool right) {
        const QSizeF size = shaped.size();
        // QRect::right() is left + width - 1, so the right edge is computed from the width
        // instead.
        const double x = right ? line.left() + line.width() - size.width() : line.left();
        painter->drawStaticText(QPointF(x, line.top() + (line.height() - size.height()) / 2), shaped);
    };
    if (shown(layout.name)) {
        painter->setPen(text);
        // Must be the font the text was shaped with in layoutFor; with another one QStaticText
        // would lay the text out again. The same holds for the three other texts.
        painter->setFont(mFonts.name);
        drawLine(layout.name, layout.nameShaped, false);
    }
    if (shown(layout.dateLine)) {
        painter->setPen(theme_roles::color(theme_roles::Color::SecondaryText, theme));
        painter->setFont(mFonts.dateLine);
        drawLine(layout.dateLine, layout.dateLineShaped, false);
    }
    if (shown(layout.reason)) {
        painter->setPen(text);
        painter->setFont(mFonts.reason);
        drawLine(layout.reason, layout.reasonShaped, false);
    }

    // A theme change shows up as a new text colour and replaces the glyph; the null check covers
    // the first card painted.
    if (mMoreColor != text || mMore.isNull()) {
        // Looked up once per text colour rather than on every repaint of a card.
        mMore = widgets::glyph(widgets::Glyph::MoreVert, 24, text);
        mMoreColor = text;
    }
    const QPixmap &more = mMore;
    // A card without entries (a recording waiting to be uploaded) offers no menu.
    if (!card.menu.isEmpty())
        painter->drawPixmap(
            QRectF(layout.options.center().x() - 11.5, layout.options.center().y() - 11.5, 24, 24), more,
            QRectF(more.rect()));
    // A status without a picture draws nothing here. Only a loading card that is not uploading
    // turns its picture; the others are drawn upright, scaled to the status square.
    if (const std::optional<QPixmap> picture = visit_list_icons::cardPicture(card)) {
        const QRectF target(layout.status);
        if (card.status == VisitCardStatus::Loading && !card.uploading) {
            // A backdrop for the spinner's frames is the card without its gear.
            if (!mView->capturingBackdrop())
                widgets::drawTurned(*painter, target, *picture, mView->spinnerAngle());
        } else {
            painter->drawPixmap(target, *picture, QRectF(picture->rect()));
        }
    }
    if (shown(layout.appreason)) {
        painter->setPen(ColorExtenstion::getOpacity(text, 0.8));
        painter->setFont(mFonts.appreason);
        drawLine(layout.appreason, layout.appreasonShaped, true);
    }
    painter->restore();
}

bool VisitCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                  const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::ToolTip || !VisitListModel::isVisit(index))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const VisitCard card = index.data(VisitListModel::CardRole).value<VisitCard>();
    // The same card and size as in painting, so this normally finds the cached layout.
    const CardTextLayout layout = layoutFor(card, cardRect(index, option.rect));
    QString tip;
    // Without menu entries no button is drawn, so its square gives no "Options" tip either.
    if (layout.options.contains(event->pos()) && !card.menu.isEmpty())
        tip = pc_existing_list_part::cardToolTip(card, CardPart::Options);
    else if (layout.reason.contains(event->pos()))
        tip = pc_existing_list_part::cardToolTip(card, CardPart::Reason);
    else if (layout.name.contains(event->pos()))
        tip = pc_existing_list_part::cardToolTip(card, CardPart::Name);
    else if (layout.status.contains(event->pos()))
        tip = pc_existing_list_part::cardToolTip(card, CardPart::Status);
    if (tip.isEmpty()) {
        // Moving from a part with a tip to one without must take the old tip down; returning true
        // marks the event as handled.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}
