// The registry of platform services. The window program registers the real backends before the
// application starts (through the app library's entry); tests register fakes from tests/support.
// Each facility is an interface in its own header; this registry knows them only by type.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace platform {

class Registry {
public:
    template <typename Service>
    void set(std::shared_ptr<Service> service) {
        services_[std::type_index(typeid(Service))] = std::move(service);
    }
    template <typename Service>
    void reset() {
        services_.erase(std::type_index(typeid(Service)));
    }
    // The registered service, or null.
    template <typename Service>
    std::shared_ptr<Service> find() const {
        auto it = services_.find(std::type_index(typeid(Service)));
        return it == services_.end() ? nullptr : std::static_pointer_cast<Service>(it->second);
    }
    // The registered service; a missing one is a programming error.
    template <typename Service>
    Service& get() const {
        auto service = find<Service>();
        if (!service) throw std::logic_error(std::string("Platform service not registered: ") + typeid(Service).name());
        return *service;
    }
    void clear() { services_.clear(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

// The one registry of the run.
Registry& registry();

template <typename Service>
Service& service() {
    return registry().get<Service>();
}

}  // namespace platform
