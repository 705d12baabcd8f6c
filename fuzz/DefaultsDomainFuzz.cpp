// The program's defaults domain file loaded into the settings store, then saved into the domain
// again. The domain must still write a file that reads back.
//
// The file is parsed as the domain's reader parses it (the same call, with the same size limit)
// and handed to a domain that lives in memory, so that an input costs no file system work and
// the target runs thousands of inputs a second; what the reader does with a file it cannot
// parse (set it aside) is no part of the store and is left to the property-list target.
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
    static UserDefaults& domain = fuzz::memoryDomain("defaults-domain");
    if (!fuzz::loadDomainFile(domain, data, size)) return 0;
    // One store for the run (making one per input cost more than the input did): a later load finds
    // what an earlier one left, as a program that loads twice does.
    static SettingsStore& store = *new SettingsStore(&domain);
    store.loadPersistedSettings();
    store.savePersistedSettings();
    const auto written = domain.dictionaryRepresentation().toBinary();
    const auto back = platform::PropertyList::fromBytes(written);
    fuzz::require(back && back->isDictionary(), "the domain writes a file that reads back");
    return 0;
}
