// The text dropped on the preset list: any program can put text on the drag pasteboard, and the
// list reads it as a dragged row's JSON ({"id", "title", "kind"}). A payload that is read writes
// back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "panel/presets/PresetTransferPayload.h"
#include "platform/PropertyListBinary.h"

using namespace nw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PresetTransferPayload row{platform::Uuid::random(), "Inking \"steady\" \xE2\x9C\x8E", PresetTransferPayload::Kind::preset};
    PresetTransferPayload folder{platform::Uuid::random(), "Folder", PresetTransferPayload::Kind::group};
    fuzz::writeSeeds({fuzz::bytesOf(row.jsonText()), fuzz::bytesOf(folder.jsonText())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto payload = PresetTransferPayload::fromJsonText(text);
    if (!payload) return 0;
    const auto again = PresetTransferPayload::fromJsonText(payload->jsonText());
    fuzz::require(again.has_value(), "a read payload writes text that reads back");
    fuzz::require(again->id == payload->id && again->kind == payload->kind, "the id and the kind survive");
    if (platform::binary_plist::isValidUtf8(payload->title))
        fuzz::require(again->title == payload->title, "a UTF-8 title survives");
    return 0;
}
