// Preset documents opened from a file, as a user opens one; a document that reads replaces the
// legacy preset list in the (private) user defaults, and each of its presets, imported into the
// panel's list, is a record the list can store.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/Json.h"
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
    // Imported into the panel's list, each preset becomes a record the list can store.
    if (const auto records = Document::readPresetList(file, &error))
        for (const auto& record : *records) {
            if (!record->preset) continue;
            const auto snapshot = PresetSnapshot::fromLegacyPreset(*record->preset, record->fieldsBeyondRecord);
            std::string why;
            fuzz::require(platform::tryEncodeJsonCanonical(snapshot.toJson(), &why).has_value(),
                          "an imported preset can be stored");
        }
    return 0;
}
