// Loading a large defaults domain from its file: 40,000 entries (keys with numbers, strings,
// dates and small records) must load in milliseconds, at every start of the program.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "PrivateDefaults.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace {

using nw::platform::PlistDictionary;
using nw::platform::PropertyList;
using nw::platform::UserDefaults;

// The four kinds of value take turns, so 40000 entries hold 10000 of each. Entry 7, for example,
// is a record with x 3.5, y -1.75 and on false, as 7 is not divisible by 3.
PropertyList largeDomain(int entries) {
    PropertyList root;
    for (int i = 0; i < entries; ++i) {
        const std::string key = "key." + std::to_string(i);
        switch (i % 4) {
        case 0: root[key] = i; break;
        // The remainder keeps the texts to at most 97 different ones, so many entries share a
        // value: keys 1 and 389 both hold "value 1".
        case 1: root[key] = "value " + std::to_string(i % 97); break;
        case 2: root[key] = nw::platform::PlistDate{1000.0 * i}; break;
        default: root[key] = PlistDictionary{{"x", 0.5 * i}, {"y", -0.25 * i}, {"on", i % 3 == 0}}; break;
        }
    }
    return root;
}

void BM_LoadLargeDomain(benchmark::State& state) {
    const nw::bench::PrivateDefaults defaults;
    if (!defaults) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string domain = "com.example.large";
    // The path is asked for after the private defaults are set up.
    const std::string file = UserDefaults::domainFilePath(domain);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    const auto bytes = largeDomain(static_cast<int>(state.range(0))).toBinary();
    if (!nw::platform::writeFileAtomically(file, bytes)) {
        state.SkipWithError("cannot write the domain file");
        return;
    }
    for (auto _ : state) {
        UserDefaults::resetForTesting();  // the next access reads the file again
        // One lookup is enough to make the domain load; key.0 is present for any entry count above
        // zero.
        benchmark::DoNotOptimize(UserDefaults::domain(domain).objectForKey("key.0"));
    }
    // Each iteration counts as the full file size, which makes the reported rate bytes of file
    // loaded per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadLargeDomain)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
