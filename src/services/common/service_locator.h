#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <vector>

// Only start-up, the route table and the home page's factories ask the registry; everything else
// is handed what it uses. The include check holds them to that list:
// Included only by: services/common/service_locator.cpp services/common/app_services.cpp
// Included only by: views/shell/service_bindings.cpp views/shell/app_startup.cpp
// Included only by: views/shell/app_routes.cpp views/visits/home_wiring.cpp

// Process-wide registry of the shared services, keyed by type.
class ServiceLocator {
public:
    template <typename T> void registerSingleton(T *instance) {
        Entry entry;
        entry.instance = std::shared_ptr<void>(instance, [](void *p) { delete static_cast<T *>(p); });
        mEntries[std::type_index(typeid(T))] = std::move(entry);
        mOrder.emplace_back(typeid(T));
    }

    template <typename T> void registerLazySingleton(std::function<T *()> factory) {
        Entry entry;
        entry.factory = [factory]() -> std::shared_ptr<void> {
            return std::shared_ptr<void>(factory(), [](void *p) { delete static_cast<T *>(p); });
        };
        mEntries[std::type_index(typeid(T))] = std::move(entry);
        mOrder.emplace_back(typeid(T));
    }

    template <typename T> T &get() {
        auto it = mEntries.find(std::type_index(typeid(T)));
        if (it == mEntries.end())
            throw std::logic_error(std::string("service not registered: ") + typeid(T).name());
        Entry &entry = it->second;
        if (!entry.instance && entry.factory)
            entry.instance = entry.factory();
        return *static_cast<T *>(entry.instance.get());
    }

    template <typename T> bool isRegistered() const { return mEntries.count(std::type_index(typeid(T))) > 0; }

    // True once the instance exists: always for singletons, after the first request for lazy ones.
    template <typename T> bool isBuilt() const {
        auto it = mEntries.find(std::type_index(typeid(T)));
        return it != mEntries.end() && it->second.instance != nullptr;
    }

    // Registration order, for start-up checks.
    template <typename T> int indexOf() const {
        int i = 0;
        for (const auto &type : mOrder) {
            if (type == std::type_index(typeid(T)))
                return i;
            ++i;
        }
        return -1;
    }

    // Drops every service (tests only; the application never unregisters).
    void reset() {
        mEntries.clear();
        mOrder.clear();
    }

private:
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
    };
    std::map<std::type_index, Entry> mEntries;
    std::vector<std::type_index> mOrder;
};

namespace get_it_bindings {
ServiceLocator &getIt();
}
