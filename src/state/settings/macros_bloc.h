#pragma once

#include "base/common/shown_back.h"
#include "base/notes/macros_model.h"
#include "services/server/api_result.h"
#include "state/common/bloc.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class ApiServices;
class LocalDatas;

struct MacrosBlocTypes {
    // How a change ended: no problem once the list shows it; otherwise why, and whether the service
    // took it (it then waits to be shown, and is not to be sent again).
    struct Answer {
        std::optional<QString> problem;
        bool taken = false;
    };
    using Done = std::function<void(Answer)>;

    struct FecthAllMacros {};
    struct FilterData {
        QString text;
    };
    // Inserts a macro without id, updates one with an id; then the list is loaded again.
    struct UpdateMacros {
        MacrosModel macro;
        Done done;
    };
    struct DeleteMacros {
        qint64 id = 0;
        Done done;
    };
    // Loads the list again to look for a macro whose save the service took, sending nothing.
    struct FindMacro {
        MacrosModel macro;
        Done done;
    };
    struct MacrosLoading {};
    struct MacrosLoaded {
        QList<MacrosModel> macros;
    };
    using MacrosEvent = std::variant<FecthAllMacros, FilterData, UpdateMacros, DeleteMacros, FindMacro>;
    using MacrosState = std::variant<MacrosLoading, MacrosLoaded>;
};

// The macros page's holder. Every event ends with the server's list again; only the newest
// event's list is shown, so a slow reply to an older search cannot replace a newer one. A change
// counts once a list shows it (shown_back::judge); one the service took that no list shows yet is
// looked for in every list loaded after it.
class MacrosBloc : public Bloc<MacrosBlocTypes::MacrosEvent, MacrosBlocTypes::MacrosState> {
    Q_OBJECT
public:
    using FecthAllMacros = MacrosBlocTypes::FecthAllMacros;
    using FilterData = MacrosBlocTypes::FilterData;
    using UpdateMacros = MacrosBlocTypes::UpdateMacros;
    using DeleteMacros = MacrosBlocTypes::DeleteMacros;
    using FindMacro = MacrosBlocTypes::FindMacro;
    using Answer = MacrosBlocTypes::Answer;
    using MacrosLoading = MacrosBlocTypes::MacrosLoading;
    using MacrosLoaded = MacrosBlocTypes::MacrosLoaded;

    inline static const QString saveFailedText =
        QStringLiteral("The macro could not be saved. Please try again.");
    inline static const QString deleteFailedText =
        QStringLiteral("The macro could not be deleted. Please try again.");
    // The server took the change but its list does not show it (yet).
    inline static const QString notShownText =
        QStringLiteral("Sent. Your list does not show this macro yet; it is kept here until it does.");
    inline static const QString deleteNotShownText =
        QStringLiteral("Sent. Your list still shows the macro; it is looked for again at the next load.");

    MacrosBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    // The macros whose short or long text holds the text (case respected), each once, in order.
    static QList<MacrosModel> filtered(const QList<MacrosModel> &macros, const QString &text);
    // Whether the list shows the macro as saved: its id (when it has one) with its texts.
    static bool lists(const QList<MacrosModel> &macros, const MacrosModel &macro);
    // Changes the service took that no list has shown yet.
    qsizetype awaitedCount() const { return mAwaited.size(); }

protected:
    [[nodiscard]] QCoro::Task<> onEvent(MacrosBlocTypes::MacrosEvent event) override;

private:
    struct Awaited {
        MacrosModel macro; // for a deletion, the id alone
        bool deletion = false;
        shown_back::Awaited record;
    };
    // Judges the awaited changes against a list just read; those it shows are awaited no more.
    // Gives the outcome for `mine` (the change of this event), when it is among them.
    std::optional<shown_back::Outcome> judgeAwaited(const ApiResult<QList<MacrosModel>> &read,
                                                    const std::optional<Awaited> &mine);
    QList<Awaited> mAwaited;
    // The ids listed by the last whole list: a new macro is none of them.
    QSet<QString> mListed;
    ApiServices *mApi;
    const LocalDatas &mLocal;
    quint64 mLatest = 0;
};
