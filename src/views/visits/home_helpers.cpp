/*
 * Switches the home page between tiles, running visit and appointment form by sending events to
 * state holders found up the parent chain. Giving up a visit first discards its open takes, then
 * goes through the same close as other exits. Questions and the settling of unsaved work finish
 * later, so widgets are held weakly and checked again before a callback runs. The visit list's
 * place sits in one static slot outside the widgets, so it survives a rebuild of the page.
 */
#include "views/visits/home_helpers.h"

#include "base/common/detached.h"
#include "base/common/logging.h"
#include "services/visits/recorder.h"
#include "state/visits/between_list_and_record_bloc.h"
#include "state/visits/home_screen_pc_bloc.h"
#include "state/visits/pc_appointment_bloc.h"
#include "state/visits/pc_record_bloc.h"
#include "views/common/extensions.h"
#include "views/common/sizes.h"
#include "views/shell/navigator.h"
#include "views/shell/unsaved_work.h"
#include "views/visits/home_screen_pc.h"
#include "views/visits/running_visit_panel.h"

#include <QPointer>

#include <utility>

namespace home_screen {

void closeRunningVisit(QWidget *context) {
    // Look every holder up before the first event: a handler may rebuild the views around context
    // and take a holder with them, so each is held weakly.
    const QPointer<HomeScreenPcBloc> home = BlocProvider::find<HomeScreenPcBloc>(context);
    const QPointer<PCStartVisitBloc> start = BlocProvider::find<PCStartVisitBloc>(context);
    const QPointer<BetweenListAndRecordBloc> selection =
        BlocProvider::find<BetweenListAndRecordBloc>(context);
    // A missing holder is only logged; the ones that were found still get their events.
    if (!home || !start || !selection)
        qCWarning(klvrDev) << "Closing a visit outside the home page's columns";
    if (home)
        home->add(HomeScreenPcBloc::ChangeTab{0});
    // Tested only now, because handling ChangeTab may already have deleted this holder; the weak
    // pointer then reads null and the event is skipped.
    if (start)
        start->add(PCStartVisitBloc::CloseCurrentRecording{});
    if (selection)
        selection->add(BetweenListAndRecordEvent{std::nullopt});
}

void discardRunningVisit(QWidget *context) {
    QWidget *visit = nullptr;
    // The nearest match wins. Columns whose right-hand pane is empty leave visit null, so the
    // climb goes on and may end in the holder lookup below.
    for (QWidget *w = context; w && !visit; w = w->parentWidget()) {
        if (qobject_cast<RunningVisitPanel *>(w))
            visit = w;
        else if (auto *columns = qobject_cast<HomeColumns *>(w))
            visit = columns->panelView();
    }
    if (visit) {
        recorder::discardOpenTakes(visit);
    } else {
        // Outside those: the visit's two holders, found through the parent chain.
        if (auto *record = BlocProvider::find<PCRecordBloc>(context))
            recorder::discardOpenTakes(record);
        if (auto *form = BlocProvider::find<PcAppointmentBloc>(context))
            recorder::discardOpenTakes(form);
    }
    // Closing comes last: its events can take down the panel and the holders through which the
    // takes are reached.
    closeRunningVisit(context);
}

namespace {

// The parameters are taken by value so that the coroutine owns them while it is suspended;
// references to the caller's locals would dangle by then.
[[nodiscard]] QCoro::Task<> settleThen(QPointer<QWidget> context, QPointer<QWidget> pane,
                                       std::function<void()> then) {
    const bool clear = co_await unsaved_work::settle(pane);
    if (context && clear)
        then();
}

} // namespace

void replacePanelSettled(QWidget *context, std::function<void()> then, std::optional<QString> sameKey) {
    QWidget *pane = nullptr;
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *columns = qobject_cast<HomeColumns *>(w)) {
            pane = columns->panelView();
            break;
        }
    // With no pane, or the same note already in it, then runs before this function returns;
    // otherwise it runs once settling succeeds. A pane without the property reads as empty text,
    // which equals no key from noteKey, since those contain an underscore.
    if (!pane || (sameKey && pane->property("noteKey").toString() == *sameKey)) {
        then();
        return;
    }
    detached(settleThen(context, pane, std::move(then)), "replace the right-hand pane");
}

namespace {
// Made on first use and shared by the three functions below; it holds at most one place, and a
// newer one overwrites it.
std::optional<ListPlace> &listPlace() {
    static std::optional<ListPlace> place;
    return place;
}
} // namespace

void keepListPlace(const ListPlace &place) {
    listPlace() = place;
}

const std::optional<ListPlace> &keptListPlace() {
    return listPlace();
}

// Empties the slot while reading it, so a second call gives none until keepListPlace is called
// again.
std::optional<ListPlace> takeListPlace() {
    return std::exchange(listPlace(), std::nullopt);
}

void confirmGoBack(QWidget *context, const QString &title, std::function<void()> onYes) {
    // The dialog lives on this navigator; it is closed even when context has gone meanwhile.
    const QPointer<Navigator> navigator = Navigator::of(context);
    const QPointer<QWidget> guard(context);
    ContextExtension::AlertOptions options;
    options.changePlace = true;
    options.okText = QStringLiteral("Yes, go back");
    options.cancelText = QStringLiteral("No, stay");
    options.cancelIsDefault = true; // going back drops the visit or the form
    auto dialog = ContextExtension::showAlertPopUp(
        context, nullptr,
        [navigator, guard, onYes = std::move(onYes)] {
            // The dialog is popped before onYes, which may itself navigate or remove context.
            if (navigator)
                navigator->pop(QVariant());
            if (guard && onYes)
                onYes();
        },
        title, options);
    detached(std::move(dialog), "leave confirmation");
}

void leaveRunningVisitThen(QWidget *context, std::function<void()> go) {
    QWidget *window = context ? context->window() : nullptr;
    // The search covers the whole window because context may lie outside the visit's panel. A null
    // context finds no panel, so go runs at once.
    const QPointer<RunningVisitPanel> visit = window ? window->findChild<RunningVisitPanel *>() : nullptr;
    if (!visit || unsaved_work::openVisitTakes(visit).isEmpty()) {
        go();
        return;
    }
    // The question hangs on the panel, not on context, so its answer counts only while the panel
    // exists.
    confirmGoBack(visit, QString::fromUtf8(visitGoBackTitle), [visit, go = std::move(go)] {
        if (visit)
            discardRunningVisit(visit);
        go();
    });
}

void openAppointmentForm(QWidget *context) {
    auto *home = BlocProvider::find<HomeScreenPcBloc>(context);
    closeRunningVisit(context);
    // Must follow the close, which sends ChangeTab 0 and would otherwise switch away from the
    // form.
    if (home)
        home->add(HomeScreenPcBloc::ChangeTab{1});
}

void startVisit(QWidget *context, PCStartVisitBloc::StartVisit visit) {
    auto *home = BlocProvider::find<HomeScreenPcBloc>(context);
    auto *start = BlocProvider::find<PCStartVisitBloc>(context);
    if (start)
        start->add(std::move(visit));
    if (home)
        home->add(HomeScreenPcBloc::ShowStatic{});
}

std::optional<PausedData> pausedDataFor(const std::optional<AppointmentDetails> &selection) {
    std::optional<PausedData> paused = PausedData::fromSelection(selection);
    if (paused && paused->audioId.isEmpty()) {
        qCWarning(klvrDev) << "A paused visit without an audio id cannot be continued";
        return std::nullopt;
    }
    return paused;
}

// Audio id "a1" and patient "p7" give "a1_p7"; with no audio id the key is "null_p7", so such rows
// of one patient share a key.
QString noteKey(const AppointmentDetails &row) {
    return row.audioId.value_or(QStringLiteral("null")) + QLatin1Char('_') + row.patient_id;
}

// A window 1600 wide passes 336 to sizes::px.
int listColumnWidth(int windowWidth) {
    return sizes::px(windowWidth * 0.21);
}

} // namespace home_screen
