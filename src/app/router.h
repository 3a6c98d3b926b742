// The route table of the client. This stand-in only provides the router's provider so pages can
// go to a location; the route table itself replaces this file.
#pragma once

#include "kit/container/container.h"
#include "kit/nav/router.h"

#include <memory>

namespace router {

inline const kit::Provider<std::shared_ptr<kit::Router>> routerProvider{
    "router.routerProvider", [](kit::Ref) { return std::make_shared<kit::Router>(kit::RouterConfig{}); }};

}  // namespace router
