/*
 * Turns the state of the plans bloc into one of three stacked pages: a loader, a "No Plans !"
 * label or a scrolled column of plan cards. render() runs on every state change, labels the
 * floating button and has showBody() rebuild the cards. "Cancel Plan" on an active card starts
 * cancelFlow(), which asks the server for the remaining time and then questions the user; the OK
 * there starts confirmCancel(), which sends the request and fetches the plans again once it is
 * accepted. Both are coroutines the page may not outlive, so they check a QPointer before touching
 * it after a wait, and close pop-ups by route id.
 */
#include "views/settings/plans_screen.h"

#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "services/common/store_retrive_keys.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "state/settings/plans_bloc.h"
#include "views/common/app_colors.h"
#include "views/common/custom_web_view.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QString failedText = QStringLiteral("Something went wrong !");

// Pops the route only while it is the top one: a blind pop could close the settings screen.
void popRoute(QWidget *context, int routeId) {
    Navigator *navigator = Navigator::of(context);
    // A negative id is what openLoader() gives when there is no navigator, so in that case nothing
    // is popped.
    if (navigator && routeId >= 0 && navigator->topRouteId() == routeId)
        navigator->pop();
}

// Opens the modal loader and gives its route.
int openLoader(QWidget *context) {
    // The loader's task is detached, not awaited: it would otherwise hold the caller until the
    // loader closes. The id is read straight after, so the loader's route must already be on top
    // when showPopUpLoader() returns.
    detached(ContextExtension::showPopUpLoader(context), "plan loader");
    Navigator *navigator = Navigator::of(context);
    return navigator ? navigator->topRouteId() : -1;
}

// One heading with its value below, as used four times across a plan card. The stretch at the end
// keeps both lines at the top when a neighbouring tile is taller.
QWidget *infoTile(const QString &label, const QString &value, QWidget *parent) {
    auto *tile = new QWidget(parent);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = widgets::plainLabel(label, tile);
    title->setFont(theme_roles::font(15, QFont::Bold));
    theme_roles::setRole(title, "text");
    column->addWidget(title);
    auto *text = widgets::plainLabel(value, tile);
    text->setObjectName(QStringLiteral("value"));
    text->setFont(theme_roles::font(15));
    theme_roles::setRole(text, "text");
    column->addWidget(text);
    column->addStretch(1);
    return tile;
}

// A plan's date as the card shows it: nothing where the plan has none (a plan not yet paid for), the
// server's word for no date included.
QString shownDate(const std::optional<QString> &date) {
    // The comparison ignores case and outer spaces, so " NULL " gives an empty text just as an
    // absent date does. A real date is returned as it came, untrimmed.
    if (!date || date->trimmed().isEmpty() ||
        date->trimmed().compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return QString();
    return *date;
}

} // namespace

PlanStatusBadge::PlanStatusBadge(const QString &status, bool isActive, QWidget *parent)
    : QWidget(parent), text(status), active(isActive) {
    setObjectName(QStringLiteral("status"));
    setFont(theme_roles::font(15, QFont::Bold));
    // Never squeezed by a long plan name beside it: the text is drawn whole or not at all.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (active) {
        // Only an active badge gets the animation; otherwise mSweep stays null and paintEvent()
        // draws plain text. It loops without end and, as a child of the badge, is destroyed with
        // it.
        mSweep = new QVariantAnimation(this);
        mSweep->setStartValue(0.0);
        mSweep->setEndValue(1.0);
        mSweep->setDuration(1500);
        mSweep->setLoopCount(-1);
        // The value sent with the signal is dropped: each step only asks for a repaint, and
        // paintEvent() reads the current value itself.
        connect(mSweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        mSweep->start();
    }
}

// The 16 makes up for the 8 px paintEvent() leaves free on each side of the pill; the 30 and 10
// are the room inside it around the text. A text 80 px wide and 20 px high gives a badge of 126 x
// 46 and a pill of 110 x 30. Change these numbers together with the adjusted() call there.
QSize PlanStatusBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text) + 30 + 16, metrics.height() + 10 + 16);
}

// Same as the size hint, so a layout has no smaller size to fall back on.
QSize PlanStatusBadge::minimumSizeHint() const {
    return sizeHint();
}

void PlanStatusBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(8, 8, -8, -8);
    if (active) {
        const QColor primary = theme_roles::color(theme_roles::Color::Primary);
        const QColor orange = AppColors::primaryHoverColor;
        // A band of orange sweeps from left to right.
        const double t = mSweep ? mSweep->currentValue().toDouble() : 0.0;
        // Moves the gradient from one pill width left to one pill width right. On a pill 110 px
        // wide the shift runs from -110 to 110, which takes the orange stop at 0.5 from 55 px
        // before the left edge (t = 0) over the middle (t = 0.5) to 55 px past the right edge (t =
        // 1). The band reaches only 16.5 px to either side, so it is out of sight at both ends and
        // the jump back at the loop does not show.
        const double shift = (t * 2.0 - 1.0) * pill.width();
        QLinearGradient gradient(pill.left() + shift, 0, pill.right() + shift, 0);
        gradient.setColorAt(0.0, primary);
        gradient.setColorAt(0.35, primary);
        gradient.setColorAt(0.5, orange);
        gradient.setColorAt(0.65, primary);
        gradient.setColorAt(1.0, primary);
        // Past its ends the gradient goes on in its end colour, so the part of the pill the
        // shifted gradient does not cover is filled with the primary colour.
        gradient.setSpread(QGradient::PadSpread);
        QPainterPath path;
        path.addRoundedRect(pill, 25, 25);
        painter.fillPath(path, orange);
        painter.fillPath(path, QBrush(gradient));
        painter.setPen(Qt::white);
    } else {
        painter.setPen(theme_roles::color(theme_roles::Color::Text));
    }
    painter.setFont(font());
    // Centred on the pill but never clipped to it: the pill is the text's own size.
    painter.drawText(pill, Qt::AlignCenter | Qt::TextDontClip, text);
}

QUrl PlansScreen::webApplication() {
    QString base = StoreRetriveKeys::baseUrl();
    // Cuts exactly the four characters of "api/", so the slash before them stays. A base address
    // with another ending is used as it is.
    if (base.endsWith(QLatin1String("api/")))
        base.chop(4);
    return QUrl(base);
}

PlansScreen::PlansScreen(ApiServices &api, const LocalDatas &local, QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local), mBloc(new PlansBloc(api, local, this)) {
    setObjectName(QStringLiteral("plansScreen"));
    mStack = new QStackedLayout(this);
    mLoader = new LoaderWidget(6, this);
    mLoader->setObjectName(QStringLiteral("loader"));
    // The order in which pages are added matters: loader 0, empty label 1, cards 2. showBody()
    // picks the cards by that index.
    mStack->addWidget(mLoader);
    mEmpty = widgets::plainLabel(QStringLiteral("No Plans !"), this);
    mEmpty->setObjectName(QStringLiteral("empty"));
    mEmpty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mEmpty->setContentsMargins(25, 25, 25, 25);
    mEmpty->setFont(theme_roles::font(16, QFont::DemiBold));
    theme_roles::setRole(mEmpty, "text");
    mStack->addWidget(mEmpty);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    theme_roles::setRole(scroll, "clearScroll");
    mCards = new QWidget(scroll);
    mColumn = new QVBoxLayout(mCards);
    // The 80 px at the bottom let the last card be scrolled up clear of the corner where the
    // floating button lies.
    mColumn->setContentsMargins(0, 0, 0, 80);
    mColumn->setSpacing(0);
    scroll->setWidget(mCards);
    mStack->addWidget(scroll);

    // A child of the page but not of the stack: no layout places it, so placeFab() has to do so
    // after each change of size, label or shown page.
    mFab = new QPushButton(QStringLiteral("Update Plan"), this);
    mFab->setObjectName(QStringLiteral("planButton"));
    mFab->setCursor(Qt::PointingHandCursor);
    mFab->setFont(theme_roles::font(16));
    theme_roles::setRole(mFab, "statusButton");
    connect(mFab, &QPushButton::clicked, this, [this] { web_links::openInBrowser(this, webApplication()); });

    // Connected before the fetch is asked for, so no state change is missed. The direct render()
    // below shows the state the bloc has by then without waiting for a signal.
    connect(mBloc, &BlocBase::stateChanged, this, &PlansScreen::render);
    mBloc->add(PlansBloc::FecthPlans{});
    render();
}

// The cards have a fixed width that no layout adapts, so each resize sets it anew on the box
// inside each card.
void PlansScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (QWidget *plan : cards())
        if (auto *box = plan->findChild<QFrame *>(QStringLiteral("planBox"), Qt::FindDirectChildrenOnly))
            box->setFixedWidth(cardWidth());
    placeFab();
}

int PlansScreen::cardWidth() const {
    // 90 % of the window, but inside the tab holding the page (with its 25 px margins and room for
    // a scroll bar): the tab is narrower than the window by the settings menu, and a card reaching
    // past it cut its status badge off.
    const int room = width() - 2 * 25 - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The smaller of the two widths wins, and never less than 1 px when the page is narrower than
    // its margins. A page 800 px wide with a 16 px scroll bar has room for 734, so a window share
    // of 900 is cut to 734.
    return std::max(1, std::min(sizes::px(sizes::widthPercent(90, this)), room));
}

void PlansScreen::placeFab() {
    // The size must be settled first, since the label changes the button's width and the position
    // is counted from the right and bottom edges.
    mFab->adjustSize();
    mFab->move(width() - mFab->width() - 24, height() - mFab->height() - 24);
    mFab->raise();
}

// Finds the cards by object name among the direct children, which is why showBody() takes the name
// off a card it discards.
QList<QWidget *> PlansScreen::cards() const {
    return mCards->findChildren<QWidget *>(QStringLiteral("planCard"), Qt::FindDirectChildrenOnly);
}

void PlansScreen::render() {
    // Only the button's label depends on the state; a click opens the web application whatever it
    // says. "Renewal" needs a loaded list whose first plan is not active, and an empty list keeps
    // "Update Plan".
    const auto &state = mBloc->state();
    QString label = QStringLiteral("Update Plan");
    if (std::holds_alternative<PlansBloc::PlansLoading>(state))
        label = QStringLiteral("Loading..");
    const auto *loaded = std::get_if<PlansBloc::PlansLoaded>(&state);
    if (loaded && !loaded->plans.isEmpty() && !PlansBloc::isActive(loaded->plans.first()))
        label = QStringLiteral("Renewal");
    mFab->setText(label);
    showBody(loaded);
    // The stack raises the page it shows: the button goes back on top.
    placeFab();
}

void PlansScreen::showBody(const PlansBloc::PlansLoaded *loaded) {
    // Null stands for any state other than the loaded one.
    if (!loaded) {
        mStack->setCurrentWidget(mLoader);
        return;
    }
    if (loaded->plans.isEmpty()) {
        mStack->setCurrentWidget(mEmpty);
        return;
    }
    // Empties the column before refilling it. takeAt() hands over the layout item, which must be
    // deleted here, while its widget still belongs to mCards; the closing stretch is an item
    // without a widget.
    while (QLayoutItem *item = mColumn->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // deleteLater() leaves the old card a child of mCards until the event loop runs again.
            // Without its name cards() no longer counts it beside the new ones.
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    for (const PlanModel &plan : loaded->plans)
        mColumn->addWidget(planWidget(plan), 0, Qt::AlignHCenter);
    mColumn->addStretch(1);
    mStack->setCurrentIndex(2);
}

QWidget *PlansScreen::planWidget(const PlanModel &plan) {
    const bool active = PlansBloc::isActive(plan);
    auto *outer = new QWidget(mCards);
    outer->setObjectName(QStringLiteral("planCard"));
    auto *margin = new QVBoxLayout(outer);
    // The 25 px on the left and right are the 2 * 25 that cardWidth() takes off. With none at the
    // bottom, the gap between two cards is the top margin of the lower one.
    margin->setContentsMargins(25, 25, 25, 0);
    auto *card = new QFrame(outer);
    theme_roles::setRole(card, "card");
    card->setObjectName(QStringLiteral("planBox"));
    card->setFixedWidth(cardWidth());
    margin->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    auto *top = new QHBoxLayout;
    auto *name = widgets::plainLabel(plan.plan_name.value_or(QStringLiteral("Plan")), card);
    name->setObjectName(QStringLiteral("planName"));
    name->setFont(theme_roles::font(18, QFont::Bold));
    theme_roles::setRole(name, "text");
    top->addWidget(name, 1);
    top->addWidget(
        new PlanStatusBadge(plan.payment_status.value_or(QStringLiteral("Deactive")), active, card));
    column->addLayout(top);
    auto *rule = new QFrame(card);
    rule->setFixedHeight(1);
    theme_roles::setRole(rule, "accentRule");
    column->addWidget(rule);
    column->addSpacing(10);
    auto *tiles = new QHBoxLayout;
    tiles->addWidget(infoTile(QStringLiteral("Start Date :"), shownDate(plan.payment_start_date), card), 1);
    tiles->addWidget(infoTile(QStringLiteral("End Date :"), shownDate(plan.payment_end_date), card), 1);
    tiles->addWidget(infoTile(QStringLiteral("Price :"),
                              plan.price.value_or(QStringLiteral("0.00")) + QStringLiteral(" $"), card),
                     1);
    tiles->addWidget(infoTile(QStringLiteral("Pricing Type :"),
                              plan.pricing_typename.value_or(QStringLiteral("7 Days Trial")), card),
                     1);
    column->addLayout(tiles);
    column->addSpacing(10);
    if (active) {
        auto *cancel = new QPushButton(QStringLiteral("Cancel Plan"), card);
        cancel->setObjectName(QStringLiteral("cancelPlan"));
        cancel->setFont(theme_roles::font(15, QFont::Bold));
        cancel->setCursor(Qt::PointingHandCursor);
        theme_roles::setRole(cancel, "linkButton");
        // The button carries no plan: the request made in confirmCancel() is for the current
        // subscription.
        connect(cancel, &QPushButton::clicked, this, &PlansScreen::cancelPlan);
        column->addWidget(cancel, 0, Qt::AlignRight);
    }
    return outer;
}

// Clicks are ignored while a cancellation is under way. cancelFlow() sets the flag before its
// first wait, so a second click already finds it set.
void PlansScreen::cancelPlan() {
    if (mCancelling)
        return;
    detached(cancelFlow(), "plan cancellation");
}

QCoro::Task<> PlansScreen::cancelFlow() {
    const QPointer<PlansScreen> self(this);
    mCancelling = true;
    const int loader = openLoader(this);
    ApiServices &api = mApi;
    const ApiServices::RemainingTime remaining = (co_await api.getExpiryRemainingTime()).valueOr();
    if (!self)
        co_return;
    // The loader goes before the answer is looked at, so neither a failure nor the question is
    // left beneath it.
    popRoute(self, loader);
    DevDebugExtension::toLog(remaining.message);
    DevDebugExtension::toLog(remaining.ok ? QStringLiteral("true") : QStringLiteral("false"));
    if (!remaining.ok) {
        // Leaving early must clear the flag, or "Cancel Plan" would stay dead for the life of the
        // page.
        self->mCancelling = false;
        ContextExtension::toSnack(self, failedText);
        co_return;
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("cancelQuestion"));
    auto *column = new QVBoxLayout(content);
    auto *warning = new QLabel(content);
    warning->setPixmap(icons::pixmap(icons::IconName::Warning, QColor(0xFF, 0xC1, 0x07), QSize(50, 50)));
    warning->setAlignment(Qt::AlignCenter);
    column->addWidget(warning);
    column->addSpacing(10);
    for (const QString &line :
         {QStringLiteral("Are you sure you want to cancel your subscription?"), remaining.message}) {
        auto *label = widgets::plainLabel(line, content);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setFont(theme_roles::font(16, QFont::Bold));
        theme_roles::setRole(label, "text");
        column->addWidget(label);
        column->addSpacing(10);
    }
    column->addSpacing(20);
    // The OK handler is built before the question has a route, so the id goes through a shared
    // value that is filled in once the question is open.
    auto confirmRoute = std::make_shared<int>(-1);
    auto onOk = [self, confirmRoute] {
        if (self)
            detached(self->confirmCancel(*confirmRoute), "plan cancellation request");
    };
    ContextExtension::AlertOptions options;
    options.cancelIsDefault = true; // the subscription ends for good
    // The task is kept and awaited further down, since the route id has to be read while the
    // question is open.
    QCoro::Task<QVariant> question = ContextExtension::showAlertPopUp(
        self, content, onOk, QStringLiteral("Cancel Subscription"), std::move(options));
    Navigator *navigator = Navigator::of(self);
    *confirmRoute = navigator ? navigator->topRouteId() : -1;
    // Waits until the question is done with, whichever way it ends; only then may a new
    // cancellation start.
    co_await std::move(question);
    if (self)
        self->mCancelling = false;
}

QCoro::Task<> PlansScreen::confirmCancel(int confirmRoute) {
    const QPointer<PlansScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    // One request per question: the OK under the loader cannot be pressed again.
    if (!navigator || navigator->topRouteId() != confirmRoute)
        co_return;
    const int loader = openLoader(this);
    ApiServices &api = mApi;
    // Taken out of the page before the wait: the outcome is shown even if the page is gone by
    // then, when mLocal could no longer be read through it.
    const LocalDatas &local = mLocal;
    const ApiResult<> cancel = co_await api.cancelCurrentSubscription();
    outcome_messages::show(local, cancel);
    const bool cancelled = cancel.accepted();
    if (!self)
        co_return;
    // The loader lies over the question, and popRoute() closes only the top route, so the loader
    // must go first. In the other order the question would stay open.
    popRoute(self, loader);
    popRoute(self, confirmRoute);
    if (cancelled)
        self->mBloc->add(PlansBloc::FecthPlans{});
    else
        ContextExtension::toSnack(self, failedText);
}
