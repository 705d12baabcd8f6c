// The preset lists of the defaults domain as the program finds them at its start: the panel's
// entries (JSON), the older bar's keyed archive, the last active preset and the baseline, in a
// domain file of any content (a file the user may edit, an older version wrote, or a crash cut
// short). What cannot be loaded is set aside, never dropped: a list that leaves the domain, or
// part of one, leaves as files, and a second look finds nothing more to set aside.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "FuzzSupport.h"
#include "platform/PropertyList.h"
#include "presets/PresetManager.h"
#include "presets/PresetSetAside.h"
#include "presets/PresetSnapshot.h"

using namespace nw;
using platform::UserDefaults;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    UserDefaults& domain = fuzz::memoryDomain("preset-defaults");
    {
        PresetManager manager(&domain);
        PresetDataSnapshot one{platform::Uuid::random(), "Inking", {}};
        PresetDataSnapshot two{platform::Uuid::random(), "Sketch", {}};
        PresetGroup folder;
        folder.id = platform::Uuid::random();
        folder.name = "Folder";
        folder.presets = {two};
        manager.saveEntries({PresetListEntry::preset(one), PresetListEntry::group(folder)});
        manager.setLastActivePresetSnapshot(one);
        manager.setActivePresetBaseline(ActivePresetBaseline{one.id, "{}"});
        manager.saveLegacyPresets({std::make_shared<PresetData>("bar", platform::Uuid{}, PresetSnapshot{}.makeLegacyPreset())});
    }
    fuzz::writeSeeds({domain.dictionaryRepresentation().toBinary(), fuzz::bytesOf(domain.dictionaryRepresentation().toXml())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    static UserDefaults& domain = fuzz::memoryDomain("preset-defaults");
    std::optional<platform::PropertyList> parsed;
    if (!fuzz::loadDomainFile(domain, data, size, &parsed)) return 0;
    std::error_code ignored;
    std::filesystem::remove_all(PresetSetAside::folder(), ignored);

    PresetManager manager(&domain);
    const auto reports = manager.setAsideWhatCannotBeLoaded();
    for (const char* key : {PresetManager::entriesKey, PresetManager::legacyPresetsKey}) {
        const auto* before = parsed->get(key);
        const auto after = domain.objectForKey(key);
        if (!before || (after && *after == *before)) continue;
        bool written = false;
        for (const auto& report : reports) written = written || (report.files && !report.files.files.empty());
        fuzz::require(written, "a stored list that leaves the domain leaves as files");
    }
    (void)manager.loadEntries();
    (void)manager.allPresets();
    (void)manager.legacyPresetList();
    (void)manager.lastActivePreset();
    (void)manager.lastActivePresetSnapshot();
    (void)manager.activePresetBaseline();
    fuzz::require(manager.setAsideWhatCannotBeLoaded().empty(), "what was set aside is not set aside again");
    return 0;
}
