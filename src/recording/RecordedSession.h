#pragma once
// What a recording holds: the pen samples of every stroke drawn while it ran, and its file form.
//
// File form (UTF-8 JSON, one session per file):
//   {"createdAt": "2026-03-01T13:05:09Z", "mode": "session" | "stroke", "name": "...",
//    "strokes": [{"gapMillisBefore": n, "samples": [{"dtMillis", "filteredX", "filteredY",
//    "pressure", "rawX", "rawY", "tiltX", "tiltY"}...]}...], "version": 2}
// Written indented with sorted keys and the date in whole seconds. On reading every listed key is
// required with its type, unknown keys are ignored, and the date must carry no fractional seconds.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"

namespace nw {

// What a recording is for: replay where it was drawn, or placing as a stamp.
enum class RecordMode { session, stroke };

std::string_view rawValue(RecordMode mode);
std::optional<RecordMode> recordModeFromRawValue(std::string_view raw);

// One pen sample. Positions are global display coordinates (points, origin top left, y down).
struct RecordedSample {
    double rawX = 0;       // as the event tap received it
    double rawY = 0;
    double filteredX = 0;  // after all processing: what replay reproduces
    double filteredY = 0;
    double pressure = 0;   // 0...1
    double tiltX = 0;      // -1...1
    double tiltY = 0;
    double dtMillis = 0;   // since the previous sample of the stroke; 0 for the first

    friend bool operator==(const RecordedSample&, const RecordedSample&) = default;
};

// Pen-down to pen-up.
struct RecordedStroke {
    std::vector<RecordedSample> samples;
    double gapMillisBefore = 0;  // since the last sample of the previous stroke; 0 for the first

    friend bool operator==(const RecordedStroke&, const RecordedStroke&) = default;
};

struct RecordedSession {
    static constexpr std::int64_t currentVersion = 2;

    std::int64_t version = currentVersion;
    RecordMode mode = RecordMode::session;
    std::vector<RecordedStroke> strokes;
    platform::DateTime createdAt{};  // when the recording was stopped; a stored one may be of any year
    std::string name;

    std::size_t sampleCount() const;

    // Recordings of version 1 and below may carry their times in units 1000 times too small.
    // When the median of the positive sample intervals (first samples excluded; the upper middle
    // value for an even count) is below 0.1 ms, every dtMillis and gapMillisBefore is multiplied
    // by 1000 and true is returned. The version stays as it was.
    bool repairVersion1Timing();

    // The indented file text. Throws platform::JsonError when a value is not a finite number.
    std::string encodeFileText() const;
    // Strict decoding of a file's text; no value when anything is missing or of the wrong type.
    // Versions are not judged here. Gives none as soon as `stop` (when given) is set.
    static std::optional<RecordedSession> decodeFileText(std::string_view text,
                                                         const std::atomic<bool>* stop = nullptr);

    friend bool operator==(const RecordedSession&, const RecordedSession&) = default;
};

}  // namespace nw
