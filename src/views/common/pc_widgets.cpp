#include "views/common/pc_widgets.h"

#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "views/common/app_colors.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

#include <algorithm>

namespace {

using theme_roles::css;

QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// One menu row: 48 high, the icon before the text, both in the entry's colour. A press on it
// chooses the entry.
class MenuRow : public QWidget {
public:
    MenuRow(const PopupMenuEntry &entry, QAction *action) : mAction(action), mEntry(entry) {
        setObjectName(QStringLiteral("menuRow"));
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->setSpacing(10);
        mIcon = new QLabel(this);
        // The icon's room is kept from the start: its picture comes when the row is shown, after
        // the menu has taken its width from the row, and would otherwise be taken from the text.
        mIcon->setFixedSize(20, 20);
        layout->addWidget(mIcon);
        mText = widgets::plainLabel(entry.text, this);
        QFont font = LocalDatas::deviceFontStyle();
        font.setPixelSize(14);
        mText->setFont(font);
        layout->addWidget(mText, 1);
    }

protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        // The entry's own colour, as far as it reads on the menu under the mouse: the brand's violet
        // and coral are a shade deeper on the light menu and a shade lighter on the dark one. Taken
        // when shown, so that a menu made before a switch of the theme follows it.
        const AppTheme &theme = ThemeDatas::of(this);
        const QColor surface = theme_roles::color(theme_roles::Color::Surface, theme);
        const QColor colour =
            theme_roles::readableAgainst(mEntry.color, theme_roles::over(surface, theme.hoverColor));
        mIcon->setPixmap(widgets::tinted(mEntry.icon.pixmap(20, 20), colour));
        QPalette palette = mText->palette();
        palette.setColor(QPalette::WindowText, colour);
        mText->setPalette(palette);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (rect().contains(event->position().toPoint()) && mAction)
            mAction->trigger();
    }
    void paintEvent(QPaintEvent *) override {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), ThemeDatas::of(this).hoverColor);
    }

private:
    QPointer<QAction> mAction;
    PopupMenuEntry mEntry;
    QLabel *mIcon;
    QLabel *mText;
};

} // namespace

PopUpMenuWidget::PopUpMenuWidget(std::function<void(const QString &)> callback, QList<PopupMenuEntry> entries,
                                 QWidget *parent)
    : QToolButton(parent), onSelected(std::move(callback)), items(std::move(entries)), mMenu(new QMenu(this)),
      mOpening(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("options"));
    setToolTip(QStringLiteral("Options"));
    setIcon(widgets::glyphIcon(widgets::Glyph::MoreVert, 24));
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    theme_roles::setRole(this, "iconTool");

    mMenu->setObjectName(QStringLiteral("optionsMenu"));
    for (const PopupMenuEntry &entry : items) {
        auto *action = new QWidgetAction(mMenu);
        action->setText(widgets::buttonText(entry.text));
        action->setData(entry.value);
        action->setDefaultWidget(new MenuRow(entry, action));
        mMenu->addAction(action);
        connect(action, &QAction::triggered, this, [this, value = entry.value] {
            mMenu->hide();
            // After the menu has gone, and only while the button is alive: the choice may remove
            // the card that holds it.
            QMetaObject::invokeMethod(
                this,
                [this, value] {
                    const auto callback = onSelected;
                    if (callback)
                        callback(value);
                },
                Qt::QueuedConnection);
        });
    }

    mOpening->setStartValue(0.0);
    mOpening->setEndValue(1.0);
    mOpening->setEasingCurve(cubic(0.67, 0.03, 0.65, 0.09)); // ease-in to linear
    connect(mOpening, &QVariantAnimation::valueChanged, mMenu,
            [this](const QVariant &v) { mMenu->setWindowOpacity(v.toDouble()); });
    connect(this, &QToolButton::clicked, this, &PopUpMenuWidget::openMenu);
}

PopupMenuEntry PopUpMenuWidget::popupMenu(const QString &text, const QIcon &icon,
                                          std::optional<QColor> color) {
    return PopupMenuEntry{text, text.toLower(), icon, color.value_or(AppColors::primaryColor)};
}

QPoint PopUpMenuWidget::menuPosition() const {
    return mapToGlobal(QPoint(-20, 30));
}

void PopUpMenuWidget::openMenu() {
    if (items.isEmpty())
        return;
    mOpening->stop();
    mOpening->setDuration(delays::ms(std::chrono::milliseconds(300)));
    mMenu->setWindowOpacity(0.0);
    mMenu->popup(menuPosition());
    mOpening->start();
}

// --- PcWidgets ---

namespace {

// A start-visit action card: a press anywhere on it runs its callback.
class NewDesignCard : public QWidget {
public:
    explicit NewDesignCard(std::function<void()> onTap, QWidget *parent) : QWidget(parent), mOnTap(onTap) {
        setObjectName(QStringLiteral("newDesignCard"));
        setCursor(Qt::PointingHandCursor);
        // A visit starts from the keyboard as from the mouse: Tab reaches each card, Enter or
        // Space presses it.
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_KeyboardFocusChange);
        setProperty("ownFocusMark", true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            press();
    }
    void keyPressEvent(QKeyEvent *event) override {
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        if (plain && !event->isAutoRepeat() &&
            (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
             event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)) {
            event->accept();
            press();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
        const QColor shade = layerShade(ThemeDatas::of(this).shadowColor);
        for (int i = 3; i > 0; --i) {
            painter.setBrush(shade);
            painter.drawRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), 8 + i, 8 + i);
        }
        painter.setBrush(widgets::appGradient(box));
        painter.drawRoundedRect(box, 8, 8);
        if (hasFocus()) {
            // The keyboard's place: a ring in the text colour around the card, on the page.
            const QColor ring = theme_roles::color(theme_roles::Color::Text, ThemeDatas::of(this));
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(ring, 2));
            painter.drawRoundedRect(box.adjusted(-2.5, -1.5, 2.5, 2.5), 10, 10);
        }
    }

private:
    void press() {
        const auto callback = mOnTap; // the callback may replace the panel holding this card
        if (callback)
            callback();
    }
    // The shadow colour at 30%, spread over three layers.
    static QColor layerShade(QColor colour) {
        colour.setAlphaF(colour.alphaF() * 0.3 / 3);
        return colour;
    }
    std::function<void()> mOnTap;
};

} // namespace

PcWidgets::PcWidgets() : textStyle(LocalDatas::deviceFontStyle()) {}

QWidget *PcWidgets::newDesign(const QString &description, const QIcon &icon, std::function<void()> onTap,
                              const QString &title, double width, QWidget *parent) const {
    auto *card = new NewDesignCard(std::move(onTap), parent);
    card->setFixedSize(sizes::px(width), sizes::px(sizes::heightPercent(20, parent)));
    const int gap = sizes::px(sizes::heightPercent(1, parent));

    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(8, 4, 8, 8);
    row->setSpacing(gap);
    row->addStretch(1);
    auto *iconLabel = new QLabel(card);
    iconLabel->setObjectName(QStringLiteral("icon"));
    const int iconSize = sizes::scaledPx(18, parent, 1);
    iconLabel->setPixmap(widgets::tinted(icon.pixmap(iconSize, iconSize), AppColors::whiteIconColor));
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(gap);
    column->addStretch(1);
    auto *titleLabel = widgets::plainLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("title"));
    QFont titleFont = textStyle;
    titleFont.setPixelSize(sizes::scaledPx(14, parent, 1));
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    theme_roles::setRole(titleLabel, "lightText");
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    auto *descriptionLabel = widgets::plainLabel(description, card);
    descriptionLabel->setObjectName(QStringLiteral("description"));
    QFont descriptionFont = textStyle;
    descriptionFont.setPixelSize(sizes::scaledPx(10, parent, 1));
    descriptionLabel->setFont(descriptionFont);
    theme_roles::setRole(descriptionLabel, "lightText");
    descriptionLabel->setAlignment(Qt::AlignCenter);
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setFixedWidth(sizes::px(sizes::widthPercent(15, parent)));
    column->addWidget(descriptionLabel);
    column->addStretch(1);
    row->addLayout(column);
    row->addStretch(1);
    return card;
}
