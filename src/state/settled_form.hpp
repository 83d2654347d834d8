// Which form of the settled shape a plan has (fast/settled_operation.hpp):
// none, "variable op constant", or any other.
#pragma once
#include <cstdint>

namespace rill {

enum class SettledForm : uint8_t { NONE, VARIABLE_CONSTANT, ANY };

}  // namespace rill
