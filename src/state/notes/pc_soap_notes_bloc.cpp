#include "state/notes/pc_soap_notes_bloc.h"

#include "base/common/dev_debug_extension.h"
#include "base/common/value_extensions.h"
#include "base/notes/rich_text.h"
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
    const QString a = asked.trimmed();
    const QString n = named.trimmed();
    const auto unknown = [](const QString &id) { return id.isEmpty() || id == QLatin1String("null"); };
    return !unknown(a) && !unknown(n) && a != n;
}
} // namespace

bool PCSoapNotesBloc::namesAnotherVisit(const Soap &soap) const {
    return differs(visit.appointmentId, soap.appointment_id) || differs(visit.patientId, soap.patient_id);
}

void PCSoapNotesBloc::awaitShown(const QString &title, const QString &html) {
    mAwaited.insert(title, html);
}

QString PCSoapNotesBloc::sectionText(const Soap &soap, const QString &title) {
    if (title == QLatin1String("Transcript"))
        return soap.assembly_ai_content.value_or(QString());
    for (const Soap::SectionEntry &entry : Soap::sections())
        if (title == QLatin1String(entry.title))
            return (soap.*entry.field).value_or(QString());
    return {};
}

bool PCSoapNotesBloc::shows(const QString &held, const QString &saved) {
    return rich_text::readableText(held).simplified() == rich_text::readableText(saved).simplified();
}

QHash<QString, QString> PCSoapNotesBloc::takeNotShown(const std::optional<Soap> &soap) {
    QHash<QString, QString> out;
    for (auto it = mAwaited.cbegin(); it != mAwaited.cend(); ++it)
        if (!soap || !shows(sectionText(*soap, it.key()), it.value()))
            out.insert(it.key(), it.value());
    mAwaited.clear();
    return out;
}

PCSoapNotesBloc::~PCSoapNotesBloc() {
    DevDebugExtension::toLog(QStringLiteral("closed"), QStringLiteral("PCSoapNotesBloc"));
}

QCoro::Task<> PCSoapNotesBloc::onEvent(PCSoapNotesBlocTypes::PCSoapNotesEvent event) {
    if (std::holds_alternative<PCSoapNotesFecth>(event)) {
        co_await fetch();
        co_return;
    }
    auto &expand = std::get<PCSoapExpand>(event);
    emitState(PCSoapNotesLoaded{std::move(expand.soap), expand.expandAll, std::move(expand.macros), {}});
}

QCoro::Task<> PCSoapNotesBloc::fetch() {
    const std::weak_ptr<void> alive = aliveToken();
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
        macros = std::move(listed).valueOr();
        ApiResult<std::optional<Soap>> note = co_await api.getSoapNote(id);
        outcome_messages::show(local, note);
        if (alive.expired())
            co_return;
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
    if (failed) {
        emitState(PCSoapNotesError{});
        co_return;
    }
    QHash<QString, QString> notShown = takeNotShown(soap);
    emitState(PCSoapNotesLoaded{std::move(soap), true, std::move(macros), std::move(notShown)});
}
