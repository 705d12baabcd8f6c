// The text of a recording. A session that decodes is encoded again and must decode to the same
// session.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "RecordingSample.h"
#include "platform/Json.h"
#include "recording/RecordedSession.h"

using namespace nw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeSeeds({fuzz::sampleRecording()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    const auto session = RecordedSession::decodeFileText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!session) return 0;
    std::string text;
    try {
        text = session->encodeFileText();
    } catch (const platform::JsonError&) {
        return 0;  // a value the encoder refuses is reported, not written
    }
    const auto again = RecordedSession::decodeFileText(text);
    fuzz::require(again.has_value() && *again == *session, "an encoded recording decodes to the same session");
    return 0;
}
