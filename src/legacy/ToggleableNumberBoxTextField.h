#pragma once
// The number field of a toggleable number box (a precise angle in degrees): the number-box cell
// on the curve editors' background colour, 14-point right-aligned text. It takes the keyboard
// focus only from a click. Main thread only.
#include "legacy/TextField.h"

namespace nw {

class ToggleableNumberBoxTextField : public TextField {
public:
    explicit ToggleableNumberBoxTextField(const platform::Rect& frame);
};

}  // namespace nw
