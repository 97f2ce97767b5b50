// The JSON value type used across the native side; keys keep their insertion order.
#pragma once

#include <nlohmann/json.hpp>

namespace vellumark {
using Json = nlohmann::ordered_json;
}
