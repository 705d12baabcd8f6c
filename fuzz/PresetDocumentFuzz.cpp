// Preset documents opened from a file, as a user opens one; a document that reads replaces the
// legacy preset list in the (private) user defaults.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"

using namespace nw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    const auto preset = PresetSnapshot{}.makeLegacyPreset();
    fuzz::writeSeeds({archivePresetList({std::make_shared<PresetData>("one", platform::Uuid{}, preset),
                                         std::make_shared<PresetData>(std::nullopt, platform::Uuid{}, nullptr)})});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    static PresetManager manager(&platform::UserDefaults::standard());
    const auto file = fuzz::privateHome() / "documents" / "input.nwv3";
    fuzz::writeFile(file, std::span<const std::uint8_t>(data, size));
    Document document(&manager);
    DocumentError error;
    (void)document.readFromURL(file, "com.quorvale.nibwise.preset", &error);
    return 0;
}
