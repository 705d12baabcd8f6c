// The JSON records of presets and settings: preset snapshots, the preset list, and the stored
// records of grids and guides, smoothing slots and modulation. A preset list that decodes is
// encoded again and must decode to the same number of presets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/Json.h"
#include "presets/PresetDataSnapshot.h"
#include "presets/PresetSnapshot.h"
#include "settings/SettingsArchiving.h"

using namespace nw;
using platform::JsonDecoder;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PresetDataSnapshot one;
    one.title = "one";
    fuzz::writeSeeds({fuzz::bytesOf(platform::encodeJsonCanonical(PresetDataSnapshot::listToJson({one}))),
                      fuzz::bytesOf(platform::encodeJsonCanonical(PresetSnapshot{}.toJson()))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)platform::decodeJson(text, [](const JsonDecoder& d) { return PresetSnapshot::fromJson(d); });
    const auto list = platform::decodeJson(text, [](const JsonDecoder& d) { return PresetDataSnapshot::listFromJson(d); });
    if (list) {
        std::string encoded;
        try {
            encoded = platform::encodeJsonCanonical(PresetDataSnapshot::listToJson(*list));
        } catch (const platform::JsonError&) {
            return 0;  // text the encoder refuses (not UTF-8) is reported, not written
        }
        const auto again = platform::decodeJson(encoded, [](const JsonDecoder& d) { return PresetDataSnapshot::listFromJson(d); });
        fuzz::require(again.has_value() && again->size() == list->size(), "an encoded preset list decodes again");
    }
    const platform::PlistData bytes(data, data + size);
    (void)decodeSettingRecord<std::vector<GridGuide>>(bytes);
    (void)decodeSettingRecord<SmoothingSlotConfiguration>(bytes);
    (void)decodeSettingRecord<ModulationConfiguration>(bytes);
    return 0;
}
