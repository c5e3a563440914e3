/*
 * Declares the holder that loads templates, saves a default template choice and publishes both as
 * states. A save and a plain fetch both go through Loading to Loaded with a list read from the
 * server; lastSave is written before that Loaded is emitted, so a listener may read it there.
 */
#pragma once

#include "base/notes/template_model.h"
#include "state/common/bloc.h"

#include <QList>
#include <QString>

class ApiServices;
class LocalDatas;

struct PreferenceBlocTypes {
    struct PreferenceFecth {};
    struct PreferenceUpdateData {
        QString templateId;
        QString templateName;
        bool consentEnabled = false;
        QString consentText;
    };
    // Answered without a request: the templates it carries come straight back as PreferenceLoaded,
    // with no PreferenceLoading between.
    struct PreferenceEnableConsent {
        QList<TemplateModel> templates;
    };
    struct PreferenceInitial {};
    struct PreferenceLoading {};
    struct PreferenceLoaded {
        QList<TemplateModel> templates;
    };
    using PreferenceEvent = std::variant<PreferenceFecth, PreferenceUpdateData, PreferenceEnableConsent>;
    using PreferenceState = std::variant<PreferenceInitial, PreferenceLoading, PreferenceLoaded>;
};

// The provider's templates for the default-template choice, and the one save of the default
// template with the patient consent.
class PreferenceBloc
    : public Bloc<PreferenceBlocTypes::PreferenceEvent, PreferenceBlocTypes::PreferenceState> {
    Q_OBJECT
public:
    using PreferenceFecth = PreferenceBlocTypes::PreferenceFecth;
    using PreferenceUpdateData = PreferenceBlocTypes::PreferenceUpdateData;
    using PreferenceEnableConsent = PreferenceBlocTypes::PreferenceEnableConsent;
    using PreferenceInitial = PreferenceBlocTypes::PreferenceInitial;
    using PreferenceLoading = PreferenceBlocTypes::PreferenceLoading;
    using PreferenceLoaded = PreferenceBlocTypes::PreferenceLoaded;

    PreferenceBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr)
        : Bloc(PreferenceInitial{}, parent), mApi(api), mLocal(local) {}

    // Whether the last save was accepted; none before the first.
    std::optional<bool> lastSave;

protected:
    [[nodiscard]] QCoro::Task<> onEvent(PreferenceBlocTypes::PreferenceEvent event) override;

private:
    // Held by reference and still used by an onEvent whose holder has gone, so both objects must
    // outlive the requests in flight and not just this holder.
    ApiServices &mApi;
    const LocalDatas &mLocal;
};
