#pragma once
// What the status window shows: its text and the kind of message. Every assignment notifies the
// window's view, which redraws. Main thread.
#include <string>

#include "platform/Observable.h"

namespace nw {

// The kind of message, each with its own symbol and symbol colour: progress while connecting,
// a request to the user (lift the pen) or the fallback, and a ready pen.
enum class HIDStatusHUDTone { info, attention, success };

class HIDStatusHUDModel {
public:
    platform::Observable<std::string> text{std::string()};
    platform::Observable<HIDStatusHUDTone> tone{HIDStatusHUDTone::info};
};

}  // namespace nw
