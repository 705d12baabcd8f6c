#pragma once
// The record of one shortcut as the older version's shortcut library archived it (class
// "MASShortcut" with the integers "KeyCode" and "ModifierFlags"), for the cases and seeds of the
// one-time shortcut migration.
#include <cstdint>
#include <memory>

#include "platform/KeyedArchive.h"

namespace nw::test {

struct OlderShortcut {
    std::int64_t keyCode = 0, modifierFlags = 0;
};

// The archive's bytes; empty where archiving failed.
inline platform::PlistData olderShortcutArchive(std::int64_t keyCode, std::int64_t modifierFlags) {
    static const bool registered = [] {
        platform::ArchiveClassRegistry::shared().add<OlderShortcut>(
            "MASShortcut",
            [](const OlderShortcut& s, platform::KeyedArchiver& c) {
                c.encodeInt(s.keyCode, "KeyCode");
                c.encodeInt(s.modifierFlags, "ModifierFlags");
            },
            [](platform::KeyedUnarchiver&) { return std::make_shared<OlderShortcut>(); });
        return true;
    }();
    (void)registered;
    const auto result = platform::KeyedArchiver::archivedData(
        platform::ArchiveValue(std::make_shared<OlderShortcut>(OlderShortcut{keyCode, modifierFlags})));
    return result ? *result.data : platform::PlistData{};
}

}  // namespace nw::test
