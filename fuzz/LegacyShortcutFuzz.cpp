// The shortcuts an older version kept in the defaults domain, carried over once at the start:
// keyed archives of its shortcut library's class under keys of their own, in a file that may be
// old, edited or damaged. The first byte chooses the older key, the rest is the stored value. A
// combination that is carried over is one the shortcut recorder would take.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "platform/KeyedArchive.h"
#include "platform/input/EventSystem.h"
#include "platform/input/Shortcuts.h"
#include "preferences/LegacyShortcutMigration.h"
#include "support/OlderShortcutArchive.h"

using namespace nw;
using platform::UserDefaults;

namespace {

platform::PlistData archived(std::int64_t keyCode, std::int64_t flags) { return test::olderShortcutArchive(keyCode, flags); }

std::vector<std::uint8_t> seed(std::uint8_t key, const platform::PlistData& data) {
    std::vector<std::uint8_t> s{key};
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    // Ctrl+Option+P and Command+Shift+1 (virtual key codes 35 and 18), and a plain letter.
    fuzz::writeSeeds({seed(0, archived(35, 0x40000 | 0x80000)), seed(10, archived(18, 0x100000 | 0x20000)),
                      seed(3, archived(0, 0))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::LogCapture quiet;
    static UserDefaults& domain = fuzz::memoryDomain("legacy-shortcuts");
    static platform::EventSystem events;
    static platform::Shortcuts& shortcuts = *new platform::Shortcuts(events, domain);
    const auto& [legacyKey, name] = kLegacyShortcutKeys[data[0] % kLegacyShortcutKeys.size()];
    const platform::PropertyList previous = domain.dictionaryRepresentation();
    for (const auto& [key, value] : previous.asDictionary()) domain.removeObjectForKey(key);
    domain.set(std::string(legacyKey), platform::PropertyList::data(platform::PlistData(data + 1, data + size)));
    migrateLegacyShortcutsIfNeeded(domain, shortcuts);
    fuzz::require(domain.boolForKey(kShortcutMigrationCompletedKey), "the carry-over runs once");
    if (const auto combination = shortcuts.combination(name))
        fuzz::require(shortcuts.refusal(name, combination->keyCode, combination->modifiers).empty(),
                      "a carried-over combination is one the recorder takes");
    return 0;
}
