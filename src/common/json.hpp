#pragma once

#include <nlohmann/json.hpp>

namespace trelluna {
// Everything sent to the page keeps its keys in declared order.
using Json = nlohmann::ordered_json;
}  // namespace trelluna
