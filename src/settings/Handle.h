#pragma once
// A control handle of a Bézier pressure curve. It codes exactly like a break point; only the
// archive's class name tells the two apart.
#include "settings/Breakpoint.h"

namespace nw {

class Handle final : public Breakpoint {
public:
    static constexpr const char* archiveClassName = "Handle";

    Handle() = default;
    explicit Handle(platform::Point coordinate) : Breakpoint(coordinate) {}

    bool lineSelected = false;  // the handle's arm is selected in the editor
    double lineLength = 1.0;

    static std::shared_ptr<Handle> fromJson(const platform::JsonDecoder& d);
};

using HandleList = std::vector<std::shared_ptr<Handle>>;

}  // namespace nw
