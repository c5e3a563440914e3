/*
 * Fetches the macros and then the note of one visit, and checks whether texts saved earlier now
 * show in that note. awaitShown records a saved text per section title; each completed fetch
 * judges those records and sends the result along with the loaded note. Overlapping fetches are
 * told apart by a counter, so only the latest one emits a result.
 */
#include "state/notes/pc_soap_notes_bloc.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/shown_back_kinds.h"
#include "base/common/value_extensions.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"

#include <QDateTime>

PCSoapNotesBloc::PCSoapNotesBloc(ApiServices &api, LocalDatas &local, QString audioId, QObject *parent)
    : PCSoapNotesBloc(api, local, std::move(audioId), Visit{}, parent) {}

PCSoapNotesBloc::PCSoapNotesBloc(ApiServices &api, LocalDatas &local, QString audioId, Visit visit,
                                 QObject *parent)
    : Bloc(PCSoapNotesLoading{}, parent), audioId(std::move(audioId)), visit(std::move(visit)), mApi(api),
      mLocal(local) {}

namespace {
// An id the row or the note does not give ("null" as read, or empty) tells nothing.
bool differs(const QString &asked, const QString &named) {
    // "12" against "13" differs, while "12" against "null", an empty id or " 12 " does not.
    const QString a = asked.trimmed();
    const QString n = named.trimmed();
    const auto unknown = [](const QString &id) { return id.isEmpty() || id == QLatin1String("null"); };
    return !unknown(a) && !unknown(n) && a != n;
}
} // namespace

// One differing id is enough; an unknown id on either side does not count against the note.
bool PCSoapNotesBloc::namesAnotherVisit(const Soap &soap) const {
    return differs(visit.appointmentId, soap.appointment_id) || differs(visit.patientId, soap.patient_id);
}

// A later save of the same title replaces the awaited text and also settles anew whether it counts
// as refused, so each title in mRefused is awaited too.
void PCSoapNotesBloc::awaitShown(const QString &title, const QString &html, bool taken) {
    mAwaited.insert(title, html);
    if (taken)
        mRefused.remove(title);
    else
        mRefused.insert(title);
}

// The transcript has its own field and is matched before the section table. An unknown title gives
// an empty string, just as a section without a value does.
QString PCSoapNotesBloc::sectionText(const Soap &soap, const QString &title) {
    if (title == QLatin1String("Transcript"))
        return soap.assembly_ai_content.value_or(QString());
    for (const Soap::SectionEntry &entry : Soap::sections())
        if (title == QLatin1String(entry.title))
            return (soap.*entry.field).value_or(QString());
    return {};
}

// Held text first, saved text second, while the judge is given them the other way round; both are
// QString, so a mix-up would compile.
bool PCSoapNotesBloc::shows(const QString &held, const QString &saved) {
    return shown_back::judge(shown_back::section(saved),
                             shown_back::noteRead(shown_back::Read::Whole, held)) ==
           shown_back::Outcome::Shown;
}

// Sorts each awaited text into one of three ends. Shown: listed in `shown` and forgotten. Not
// shown after a refusal: returned and listed in `refused`, then forgotten. Not shown though taken:
// returned and kept, so the next fetch judges it again.
QHash<QString, QString> PCSoapNotesBloc::judgeAwaited(const std::optional<Soap> &soap, QStringList &shown,
                                                      QStringList &refused) {
    QHash<QString, QString> notShown;
    // No step in the loop header: erase already gives the next entry, and only an entry that stays
    // is stepped over.
    for (auto it = mAwaited.begin(); it != mAwaited.end();) {
        // The coding section is held as its reader shows it, without tags; the saved HTML is read
        // the same way by the judge.
        const std::optional<QString> held =
            soap ? std::optional<QString>(sectionText(*soap, it.key())) : std::nullopt;
        const shown_back::Outcome outcome = shown_back::judge(
            shown_back::section(it.value()), shown_back::noteRead(shown_back::Read::Whole, held));
        if (outcome == shown_back::Outcome::Shown) {
            shown << it.key();
            mRefused.remove(it.key());
            it = mAwaited.erase(it);
            continue;
        }
        notShown.insert(it.key(), it.value());
        // `remove` tells whether the title was there, so the test also clears the mark.
        if (mRefused.remove(it.key())) {
            // Refused and not shown: it was not kept, and nothing more is awaited of it.
            refused << it.key();
            it = mAwaited.erase(it);
            continue;
        }
        ++it;
    }
    return notShown;
}

PCSoapNotesBloc::~PCSoapNotesBloc() {
    DevDebugExtension::toLog(QStringLiteral("closed"), QStringLiteral("PCSoapNotesBloc"));
}

QCoro::Task<> PCSoapNotesBloc::onEvent(PCSoapNotesBlocTypes::PCSoapNotesEvent event) {
    if (std::holds_alternative<PCSoapNotesFecth>(event)) {
        co_await fetch();
        co_return;
    }
    // Re-emits the note it is given without judging awaited texts, hence the three empty lists. It
    // leaves mFetches alone, so a fetch still running will replace this state.
    auto &expand = std::get<PCSoapExpand>(event);
    emitState(
        PCSoapNotesLoaded{std::move(expand.soap), expand.expandAll, std::move(expand.macros), {}, {}, {}});
}

QCoro::Task<> PCSoapNotesBloc::fetch() {
    const std::weak_ptr<void> alive = aliveToken();
    // If a second fetch starts while the first waits, mFetches is 2 and the first, holding 1,
    // drops its result below.
    const int mine = ++mFetches;
    emitState(PCSoapNotesLoading{});
    DevDebugExtension::toLog(DateTypes::tocheckTime(QDateTime::currentDateTime()));
    const QString id = audioId;
    bool failed = false;
    QList<MacrosModel> macros;
    std::optional<Soap> soap;
    // Taken before the first request: the holder may be gone when it comes back.
    ApiServices &api = mApi;
    const LocalDatas &local = mLocal;
    try {
        ApiResult<QList<MacrosModel>> listed = co_await api.getMacrosList();
        outcome_messages::show(local, listed);
        if (alive.expired())
            co_return;
        // A failed macro list does not fail the fetch: the fallback is used and the note is still
        // requested.
        macros = std::move(listed).valueOr();
        ApiResult<std::optional<Soap>> note = co_await api.getSoapNote(id);
        outcome_messages::show(local, note);
        if (alive.expired())
            co_return;
        // No outer value means the read failed; an outer value with an empty inner one is a reply
        // without a note and still leads to PCSoapNotesLoaded.
        if (!note.value)
            throw ReadError("the note could not be had");
        soap = std::move(*note.value);
        // Another visit's note must never show, nor take a save, under this visit's name.
        if (soap && namesAnotherVisit(*soap))
            throw ReadError("the note names another visit");
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("note fetch failed"));
        failed = true;
    }
    // The holder may be gone, or a later fetch may have started: its states win.
    if (alive.expired() || mine != mFetches)
        co_return;
    DevDebugExtension::toLog(DateTypes::tocheckTime(QDateTime::currentDateTime()));
    // Awaited texts are not judged after a failure, so they wait for the next fetch.
    if (failed) {
        emitState(PCSoapNotesError{});
        co_return;
    }
    QStringList shown;
    QStringList refused;
    // Runs only past the counter check, because judging erases entries and an outdated note must
    // not settle them.
    QHash<QString, QString> notShown = judgeAwaited(soap, shown, refused);
    emitState(PCSoapNotesLoaded{std::move(soap), true, std::move(macros), std::move(notShown),
                                std::move(refused), std::move(shown)});
}
