#pragma once
// Recording files written for a case before the program starts, as the program writes them.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Json.h"
#include "recording/RecordedSession.h"

namespace nw::e2e {

// A recording of `mode` named as the recorder names it (or `name`), with one stroke of ten
// samples, stopped at `createdAt` (ISO 8601).
inline void writeRecording(const std::filesystem::path& file, RecordMode mode, const std::string& createdAt,
                           const std::string& name = {}) {
    RecordedSession session;
    session.mode = mode;
    // "2026-12-17T00:01:02Z" gives "session_2026-12-17_00-01-02", shown as "2026-12-17 00:01:02".
    std::string stamp = createdAt.substr(0, 19);
    stamp[10] = '_';
    stamp[13] = stamp[16] = '-';
    session.name = name.empty() ? std::string(rawValue(mode)) + "_" + stamp : name;
    session.createdAt = std::chrono::time_point_cast<std::chrono::microseconds>(*platform::parseIso8601(createdAt));
    RecordedStroke stroke;
    for (int i = 0; i < 10; ++i) stroke.samples.push_back({200.0 + 5 * i, 300, 200.0 + 5 * i, 300, 0.5, 0, 0, i ? 5.0 : 0.0});
    session.strokes = {stroke};
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << session.encodeFileText();
}

}  // namespace nw::e2e
