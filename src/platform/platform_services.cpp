/*
 * Holds the run's one Registry, created at the first call.
 */
#include "platform/platform_services.h"

namespace platform {

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace platform
