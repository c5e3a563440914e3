#pragma once

#include "base/notes/custom_template.h"
#include "base/notes/edit_template_model.h"
#include "state/common/bloc.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ApiServices;
class LocalDatas;

struct TemplateBlocTypes {
    // Why a change was not kept, or none when the server kept it.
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
    inline static const QString deleteNotShownText = QStringLiteral(
        "The template is still in your list, so it may not have been deleted. Please try again.");

    TemplateBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    // The templates whose name holds the text, case ignored, in order.
    static QList<CustomTemplate> filtered(const QList<CustomTemplate> &templates, const QString &text);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(TemplateBlocTypes::TemplateEvent event) override;

private:
    ApiServices *mApi;
    const LocalDatas &mLocal;
    quint64 mLatest = 0;
};

struct EditTemplateBlocTypes {
    struct ShowEditOption {
        std::optional<EditTemplateModel> model;
    };
    struct CloseEditOption {};
    struct SaveEditedTemplate {
        EditTemplateModel model;
    };
    struct EditTemplateInitial {};
    struct ShowEditTemplate {
        std::optional<EditTemplateModel> model;
        // Why the last save was not kept; the model holds what was typed.
        std::optional<QString> problem;
    };
    struct EditTemplateLoading {};
    struct EditTemplateCompleted {};
    using EditTemplateEvent = std::variant<ShowEditOption, CloseEditOption, SaveEditedTemplate>;
    using EditTemplateState =
        std::variant<EditTemplateInitial, ShowEditTemplate, EditTemplateLoading, EditTemplateCompleted>;
};

// Whether the Templates page shows the list or the editor, and the save of the editor. A save the
// server does not keep goes back to the editor with what was typed and the reason.
class EditTemplateBloc
    : public Bloc<EditTemplateBlocTypes::EditTemplateEvent, EditTemplateBlocTypes::EditTemplateState> {
    Q_OBJECT
public:
    using ShowEditOption = EditTemplateBlocTypes::ShowEditOption;
    using CloseEditOption = EditTemplateBlocTypes::CloseEditOption;
    using SaveEditedTemplate = EditTemplateBlocTypes::SaveEditedTemplate;
    using EditTemplateInitial = EditTemplateBlocTypes::EditTemplateInitial;
    using ShowEditTemplate = EditTemplateBlocTypes::ShowEditTemplate;
    using EditTemplateLoading = EditTemplateBlocTypes::EditTemplateLoading;
    using EditTemplateCompleted = EditTemplateBlocTypes::EditTemplateCompleted;

    inline static const QString saveFailedText =
        QStringLiteral("The template could not be saved. Your entries are still here; please try again.");
    // The server took the save but its list does not show the template as saved.
    inline static const QString notShownText = QStringLiteral(
        "The template does not show in your list as saved, so it may not have been saved. Your "
        "entries are still here; please try again.");

    EditTemplateBloc(ApiServices &api, LocalDatas &local, QObject *parent = nullptr);

    // Whether the list shows the template as saved: its id when it has one, its name and the
    // prompts of its included sections.
    static bool lists(const QList<CustomTemplate> &templates, const EditTemplateModel &model);

protected:
    [[nodiscard]] QCoro::Task<> onEvent(EditTemplateBlocTypes::EditTemplateEvent event) override;

private:
    ApiServices *mApi;
    LocalDatas *mLocal;
    quint64 mEmissions = 0;
};
