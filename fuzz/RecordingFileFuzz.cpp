// A recording file as the program opens one: read, decoded, judged by version, old timing
// repaired.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "RecordingSample.h"
#include "recording/RecordedSession.h"
#include "recording/RecordingEngine.h"

using namespace nw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    fuzz::writeSeeds({fuzz::sampleRecording()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    const auto file = fuzz::privateHome() / "recordings" / "input.json";
    fuzz::writeFile(file, std::span<const std::uint8_t>(data, size));
    (void)RecordingEngine::readSession(file);
    return 0;
}
