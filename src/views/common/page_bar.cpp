#include "views/common/page_bar.h"

#include "views/common/extensions.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

PageBar::PageBar(QWidget *page, const QString &title, PageBarOptions options)
    : QWidget(page), mPage(page), mBackAction(std::move(options.onBack)), mBack(new QToolButton(this)),
      mTitle(widgets::plainLabel(title, this)), mRow(new QHBoxLayout(this)) {
    if (options.appBarLook) {
        setObjectName(QStringLiteral("appBar"));
        theme_roles::setRole(this, "appBar");
        // A QWidget subclass paints the sheet's background only when asked to.
        setAttribute(Qt::WA_StyledBackground);
    } else {
        theme_roles::setRole(mTitle, "text");
    }
    mRow->setContentsMargins(options.margins);

    mBack->setObjectName(QStringLiteral("back"));
    mBack->setIcon(widgets::glyphIcon(widgets::Glyph::ArrowBack, 24));
    mBack->setIconSize(QSize(24, 24));
    mBack->setAutoRaise(true);
    theme_roles::setRole(mBack, "pageBarTool");
    mBack->setToolTip(QStringLiteral("Back"));
    mBack->setCursor(Qt::PointingHandCursor);
    connect(mBack, &QToolButton::clicked, this, &PageBar::goBack);
    mRow->addWidget(mBack);

    mTitle->setObjectName(options.titleName);
    if (options.titleFont)
        mTitle->setFont(*options.titleFont);
    const bool centred = options.placement == PageBarOptions::Title::Centred;
    if (centred)
        mTitle->setAlignment(Qt::AlignCenter);
    mRow->addWidget(mTitle, 1);
    // As wide as the arrow, so that the title stands in the middle of the bar.
    if (centred)
        mRow->addSpacing(mBack->sizeHint().width());

    if (options.escapeGoesBack) {
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, mBack, &QToolButton::click);
    }
}

void PageBar::setBackAction(std::function<void()> action) {
    mBackAction = std::move(action);
}

void PageBar::goBack() {
    if (!mBackAction) {
        // Through the unsaved-work question of the page (a reply, a new ticket being written).
        if (Navigator *navigator = Navigator::of(mPage))
            navigator->requestPop();
        return;
    }
    // The action may close the page and this bar with it: run a copy.
    const std::function<void()> action = mBackAction;
    action();
}
