#pragma once
// One row of the recordings list, built from a file's content when listing.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Json.h"
#include "recording/RecordedSession.h"

namespace nw {

struct RecordingItem {
    std::filesystem::path url;  // the row's identity
    std::string name;           // as stored in the file, not the file's name
    platform::DateTime createdAt{};
    RecordMode mode = RecordMode::session;
    std::int64_t strokeCount = 0;
    std::int64_t sampleCount = 0;

    friend bool operator==(const RecordingItem&, const RecordingItem&) = default;
};

}  // namespace nw
