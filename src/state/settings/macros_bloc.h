#pragma once

#include "base/notes/macros_model.h"
#include "state/common/bloc.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ApiServices;
class LocalDatas;

struct MacrosBlocTypes {
    // Why a change was not kept, or none when the server kept it.
    using Done = std::function<void(std::optional<QString> problem)>;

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
    struct MacrosLoading {};
    struct MacrosLoaded {
        QList<MacrosModel> macros;
    };
    using MacrosEvent = std::variant<FecthAllMacros, FilterData, UpdateMacros, DeleteMacros>;
    using MacrosState = std::variant<MacrosLoading, MacrosLoaded>;
};

// The macros page's holder. Every event ends with the server's list again; only the newest
// event's list is shown, so a slow reply to an older search cannot replace a newer one.
class MacrosBloc : public Bloc<MacrosBlocTypes::MacrosEvent, MacrosBlocTypes::MacrosState> {
    Q_OBJECT
public:
    using FecthAllMacros = MacrosBlocTypes::FecthAllMacros;
    using FilterData = MacrosBlocTypes::FilterData;
    using UpdateMacros = MacrosBlocTypes::UpdateMacros;
    using DeleteMacros = MacrosBlocTypes::DeleteMacros;
    using MacrosLoading = MacrosBlocTypes::MacrosLoading;
    using MacrosLoaded = MacrosBlocTypes::MacrosLoaded;

    inline static const QString saveFailedText =
        QStringLiteral("The macro could not be saved. Please try again.");
    inline static const QString deleteFailedText =
        QStringLiteral("The macro could not be deleted. Please try again.");
    // The server took the change but its list does not show it.
    inline static const QString notShownText = QStringLiteral(
        "The macro does not show in your list, so it may not have been saved. Please try again.");
    inline static const QString deleteNotShownText =
        QStringLiteral("The macro is still in your list, so it may not have been deleted. Please try again.");

    MacrosBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    // The macros whose short or long text holds the text (case respected), each once, in order.
    static QList<MacrosModel> filtered(const QList<MacrosModel> &macros, const QString &text);
    // Whether the list shows the macro as saved: its id (when it has one) with its texts.
    static bool lists(const QList<MacrosModel> &macros, const MacrosModel &macro);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(MacrosBlocTypes::MacrosEvent event) override;

private:
    ApiServices *mApi;
    const LocalDatas &mLocal;
    quint64 mLatest = 0;
};
