#pragma once

#include "state/common/bloc.h"

class ApiServices;
class LocalDatas;

struct HipaaBlocTypes {
    struct FetchHipaaStatus {};
    struct ChangeHipaaStatus {
        bool value = false;
    };
    // Every state carries the value the switch shows.
    struct HipaaInitial {
        bool value = false;
    };
    // While reading (false), or while saving (the value asked for).
    struct HipaaLoading {
        bool value = false;
        bool saving = false;
    };
    struct HipaaFecthed {
        bool value = false;
    };
    // The server's value is not known: the read failed or was refused.
    struct HipaaUnknown {};
    using HipaaEvent = std::variant<FetchHipaaStatus, ChangeHipaaStatus>;
    using HipaaState = std::variant<HipaaInitial, HipaaLoading, HipaaFecthed, HipaaUnknown>;
};

// The HIPAA compliance flag the server keeps for the provider: read on request, and written at
// once on every change, keeping the new value only when the server took it.
class HipaaBloc : public Bloc<HipaaBlocTypes::HipaaEvent, HipaaBlocTypes::HipaaState> {
    Q_OBJECT
public:
    using FetchHipaaStatus = HipaaBlocTypes::FetchHipaaStatus;
    using ChangeHipaaStatus = HipaaBlocTypes::ChangeHipaaStatus;
    using HipaaInitial = HipaaBlocTypes::HipaaInitial;
    using HipaaLoading = HipaaBlocTypes::HipaaLoading;
    using HipaaFecthed = HipaaBlocTypes::HipaaFecthed;
    using HipaaUnknown = HipaaBlocTypes::HipaaUnknown;

    HipaaBloc(ApiServices &api, const LocalDatas &local, QObject *parent = nullptr);

    // The value the state shows; none when it is not known.
    std::optional<bool> value() const;
    // A read or a save is under way.
    bool busy() const { return stateIs<HipaaLoading>(); }

protected:
    [[nodiscard]] QCoro::Task<> onEvent(HipaaBlocTypes::HipaaEvent event) override;

private:
    [[nodiscard]] QCoro::Task<> fetch();
    [[nodiscard]] QCoro::Task<> change(bool value);

    ApiServices &mApi;
    const LocalDatas &mLocal;
};
