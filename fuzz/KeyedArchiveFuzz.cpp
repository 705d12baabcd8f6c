// Keyed archives as the program reads them: every archived setting with its own allow-list, and
// the preset containers. A preset list that reads is archived again and must read back.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/KeyedArchive.h"
#include "presets/PresetData.h"
#include "presets/PresetSnapshot.h"
#include "settings/PointArchiving.h"
#include "settings/SettingsArchiving.h"

using namespace nw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    // Registration comes before the archiving below and, since libFuzzer calls this function once
    // ahead of the first input, before every read in the target too.
    registerPointArchiveClasses();
    const auto preset = PresetSnapshot{}.makeLegacyPreset();
    const auto list = archivePresetList({std::make_shared<PresetData>("one", platform::Uuid{}, preset)});
    const auto ruler = archiveSetting(RulerPointList{std::make_shared<RulerPoint>()}).asData();
    const auto colour = archiveSetting(platform::ArchivedColor::calibratedRGB(0.1, 0.2, 0.3)).asData();
    // No selector byte is put in front: each input goes whole to every reader, so the colour seed
    // also tests how the list readers take an archive of another type.
    fuzz::writeSeeds({list, ruler, colour});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    // An empty input is not skipped; it reaches the readers as zero bytes.
    const platform::PlistData bytes(data, data + size);
    (void)unarchiveSetting<platform::ArchivedColor>(bytes);
    (void)unarchiveSetting<platform::Point>(bytes);
    (void)unarchiveSetting<BreakpointList>(bytes);
    (void)unarchiveSetting<HandleList>(bytes);
    (void)unarchiveSetting<RulerPointList>(bytes);
    (void)unarchiveSetting<AngleList>(bytes);
    (void)unarchiveSetting<std::vector<double>>(bytes);
    (void)unarchiveRulerPoint(bytes);
    (void)unarchivePresetData(bytes);
    // A refused input ends here without failing. For an accepted one only the count is compared,
    // so three presets must come back as three, whatever their contents.
    if (const auto list = unarchivePresetList(bytes)) {
        const auto again = unarchivePresetList(archivePresetList(*list));
        fuzz::require(again.has_value() && again->size() == list->size(), "an archived preset list reads back");
    }
    return 0;
}
