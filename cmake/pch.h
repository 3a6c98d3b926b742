// Precompiled for every target: Qt headers dominate the build time.
#pragma once
#ifdef __cplusplus
#include <QtCore>
#include <boost/json.hpp>
#include <memory>
#include <optional>
#include <functional>
#include <vector>
#endif
