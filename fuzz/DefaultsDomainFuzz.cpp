// The program's defaults domain file loaded into the settings store, then saved into the domain
// again (in memory). The domain must still write a file that reads back.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/PropertyList.h"
#include "settings/SettingsStore.h"

using namespace nw;
using platform::UserDefaults;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    {
        SettingsStore store(&UserDefaults::standard());
        store.savePersistedSettings();
    }
    fuzz::writeSeeds({UserDefaults::standard().dictionaryRepresentation().toBinary()});
    UserDefaults::resetForTesting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    const std::string file = UserDefaults::domainFilePath(UserDefaults::kStandardDomain);
    fuzz::writeFile(file, std::span<const std::uint8_t>(data, size));
    UserDefaults::resetForTesting();
    {
        SettingsStore store(&UserDefaults::standard());
        store.loadPersistedSettings();
        store.savePersistedSettings();
    }
    const auto written = UserDefaults::standard().dictionaryRepresentation().toBinary();
    const auto back = platform::PropertyList::fromBytes(written);
    fuzz::require(back && back->isDictionary(), "the domain writes a file that reads back");
    // An unreadable input was set aside; start the next one from an empty folder.
    std::error_code ignored;
    std::filesystem::remove_all(UserDefaults::preferencesDirectory(), ignored);
    return 0;
}
