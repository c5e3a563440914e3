#pragma once

#include "base/common/shown_back.h"
#include "base/notes/custom_template.h"
#include "base/notes/edit_template_model.h"
#include "services/server/api_result.h"
#include "state/common/bloc.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ApiServices;
class LocalDatas;

struct TemplateBlocTypes {
    // Why a change was not kept, or none when the list shows it.
    using Done = std::function<void(std::optional<QString> problem)>;

    struct FecthAllTemplate {};
    struct FilterTemplate {
        QString text;
    };
    struct DeleteTemplate {
        QString id;
        Done done;
    };
    struct TemplateLoading {};
    struct TemplateLoaded {
        QList<CustomTemplate> templates;
    };
    using TemplateEvent = std::variant<FecthAllTemplate, FilterTemplate, DeleteTemplate>;
    using TemplateState = std::variant<TemplateLoading, TemplateLoaded>;
};

// The template list's holder. Only the newest event's list is shown, so a slow reply to an older
// search cannot replace a newer one.
class TemplateBloc : public Bloc<TemplateBlocTypes::TemplateEvent, TemplateBlocTypes::TemplateState> {
    Q_OBJECT
public:
    using FecthAllTemplate = TemplateBlocTypes::FecthAllTemplate;
    using FilterTemplate = TemplateBlocTypes::FilterTemplate;
    using DeleteTemplate = TemplateBlocTypes::DeleteTemplate;
    using TemplateLoading = TemplateBlocTypes::TemplateLoading;
    using TemplateLoaded = TemplateBlocTypes::TemplateLoaded;

    inline static const QString deleteFailedText =
        QStringLiteral("The template could not be deleted. Please try again.");
    inline static const QString deleteNotShownText =
        QStringLiteral("Sent. Your list still shows the template; it is looked for again at the next load.");

    TemplateBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    // The templates whose name holds the text, case ignored, in order.
    static QList<CustomTemplate> filtered(const QList<CustomTemplate> &templates, const QString &text);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(TemplateBlocTypes::TemplateEvent event) override;

private:
    ApiServices *mApi;
    const LocalDatas &mLocal;
    quint64 mLatest = 0;
    // Deletions the service took that no list has shown yet.
    QList<shown_back::Awaited> mAwaited;
};

struct EditTemplateBlocTypes {
    struct ShowEditOption {
        std::optional<EditTemplateModel> model;
    };
    struct CloseEditOption {};
    struct SaveEditedTemplate {
        EditTemplateModel model;
    };
    // Reads the list again for a template whose save the service took, sending nothing.
    struct FindEditedTemplate {
        EditTemplateModel model;
    };
    struct EditTemplateInitial {};
    struct ShowEditTemplate {
        std::optional<EditTemplateModel> model;
        // Why the last save was not kept; the model holds what was typed.
        std::optional<QString> problem;
        // What was sent and taken and the list does not show yet: while the editor holds it, its
        // button only looks again.
        std::optional<EditTemplateModel> sent = std::nullopt;
    };
    struct EditTemplateLoading {};
    struct EditTemplateCompleted {};
    using EditTemplateEvent =
        std::variant<ShowEditOption, CloseEditOption, SaveEditedTemplate, FindEditedTemplate>;
    using EditTemplateState =
        std::variant<EditTemplateInitial, ShowEditTemplate, EditTemplateLoading, EditTemplateCompleted>;
};

// Whether the Templates page shows the list or the editor, and the save of the editor. A save the
// list does not show goes back to the editor with what was typed and the reason: refused, it may be
// saved again; taken, the editor only looks again until the provider changes it.
class EditTemplateBloc
    : public Bloc<EditTemplateBlocTypes::EditTemplateEvent, EditTemplateBlocTypes::EditTemplateState> {
    Q_OBJECT
public:
    using ShowEditOption = EditTemplateBlocTypes::ShowEditOption;
    using CloseEditOption = EditTemplateBlocTypes::CloseEditOption;
    using SaveEditedTemplate = EditTemplateBlocTypes::SaveEditedTemplate;
    using FindEditedTemplate = EditTemplateBlocTypes::FindEditedTemplate;
    using EditTemplateInitial = EditTemplateBlocTypes::EditTemplateInitial;
    using ShowEditTemplate = EditTemplateBlocTypes::ShowEditTemplate;
    using EditTemplateLoading = EditTemplateBlocTypes::EditTemplateLoading;
    using EditTemplateCompleted = EditTemplateBlocTypes::EditTemplateCompleted;

    inline static const QString saveFailedText =
        QStringLiteral("The template could not be saved. Your entries are still here; please try again.");
    // The server took the save but its list does not show the template as saved (yet).
    inline static const QString notShownText =
        QStringLiteral("Sent. Your list does not show this template as saved yet; your entries are kept here "
                       "until it does.");

    EditTemplateBloc(ApiServices &api, LocalDatas &local, QObject *parent = nullptr);

    // Whether the list shows the template as saved: its id when it has one, its name and the
    // prompts of its included sections.
    static bool lists(const QList<CustomTemplate> &templates, const EditTemplateModel &model);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(EditTemplateBlocTypes::EditTemplateEvent event) override;

private:
    // Reads the list after a save and goes on as it shows the template or not.
    [[nodiscard]] QCoro::Task<> settleSave(EditTemplateModel model, ApiResult<> outcome);
    ApiServices *mApi;
    LocalDatas *mLocal;
    quint64 mEmissions = 0;
};
