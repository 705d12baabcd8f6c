#pragma once
// The on, off and mixed state of buttons and menu items, in the platform's values.

namespace nw::platform {

enum class ControlState { mixed = -1, off = 0, on = 1 };

}  // namespace nw::platform
