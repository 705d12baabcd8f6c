#pragma once
// A short session of two strokes as the recorder writes it: the seed of the recording targets.
#include <chrono>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "recording/RecordedSession.h"

namespace nw::fuzz {

inline std::vector<std::uint8_t> sampleRecording() {
    RecordedSession session;
    session.name = "sample";
    session.createdAt = platform::DateTime(std::chrono::seconds(1767225600));
    for (int s = 0; s < 2; ++s) {
        RecordedStroke stroke;
        stroke.gapMillisBefore = s * 120.5;
        for (int i = 0; i < 3; ++i)
            stroke.samples.push_back({10.0 + i, 20.0 + i, 10.5 + i, 20.5 + i, 0.25 * i, -0.1, 0.2, i ? 4.0 : 0.0});
        session.strokes.push_back(stroke);
    }
    return bytesOf(session.encodeFileText());
}

}  // namespace nw::fuzz
