#pragma once
// The recorded tablet of the evdev targets, and the folder of its device node (a file the backend
// lists; the tests' fake kernel answers for it).
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "support/FakeEvdevIo.h"

namespace nw::fuzz {

inline const platform::testing::EvdevRecording& tablet() {
    static const auto recording = platform::testing::EvdevRecording::load(NW_FIXTURES_DIR "/evdev/hand-written-pen-stroke.evemu");
    return recording;
}

inline std::string nodeFolder() {
    static const std::string folder = [] {
        const auto dir = privateHome() / "input";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "event3").put('\n');
        return dir.string();
    }();
    return folder;
}

}  // namespace nw::fuzz
