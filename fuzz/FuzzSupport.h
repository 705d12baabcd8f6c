#pragma once
// What the fuzz targets share: a private configuration folder, so that nothing the targets read
// or write touches the user's defaults or recordings, and silence while an input runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace nw::fuzz {

// Points XDG_CONFIG_HOME (and the data folder) at a fresh folder of this process and keeps
// coalesced defaults saves from being scheduled on a main loop that never runs. The folder is
// removed when the process exits normally (a crash leaves it, with what the input wrote).
inline const std::filesystem::path& privateHome() {
    static const std::filesystem::path home = [] {
        char pattern[] = "/tmp/nwfuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        const std::filesystem::path dir = made ? made : "/tmp/nwfuzz-" + std::to_string(::getpid());
        if (!made) std::filesystem::create_directories(dir);
        // Kept in a plain buffer: static objects are gone by the time exit handlers run.
        static char removeAtExit[4096];
        std::snprintf(removeAtExit, sizeof removeAtExit, "%s", dir.c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        std::filesystem::create_directories(dir / "config");
        std::filesystem::create_directories(dir / "data");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("HOME", dir.c_str(), 1);
        platform::UserDefaults::setFlushScheduler([](double, std::function<void()>) {});
        platform::UserDefaults::resetForTesting();
        return dir;
    }();
    return home;
}

// A defaults domain that lives in memory (its name is no file name), for the targets that load a
// domain file into the program's readers without touching the disk.
inline platform::UserDefaults& memoryDomain(const char* name) {
    platform::LogCapture quiet;
    return platform::UserDefaults::domain(std::string("fuzz/") + name);
}

// The input parsed as a domain's file is (the same call, with the same size limit) and put in
// place of everything `domain` held; false when it is no domain file.
inline bool loadDomainFile(platform::UserDefaults& domain, const std::uint8_t* data, std::size_t size,
                           std::optional<platform::PropertyList>* parsedOut = nullptr) {
    auto parsed = platform::PropertyList::fromBytes(std::string_view(reinterpret_cast<const char*>(data), size),
                                                    platform::UserDefaults::kMaxFileBytes);
    if (!parsed || !parsed->isDictionary()) return false;
    const platform::PropertyList previous = domain.dictionaryRepresentation();
    for (const auto& [key, value] : previous.asDictionary()) domain.removeObjectForKey(key);
    for (const auto& [key, value] : parsed->asDictionary()) domain.set(key, value);
    if (parsedOut) *parsedOut = std::move(*parsed);
    return true;
}

inline void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// With NW_FUZZ_SEEDS set to a folder, writes well-formed inputs there as seed-0, seed-1, ...: a
// starting corpus made by the program's own writers.
inline void writeSeeds(const std::vector<std::vector<std::uint8_t>>& seeds) {
    const char* dir = std::getenv("NW_FUZZ_SEEDS");
    if (!dir) return;
    for (std::size_t i = 0; i < seeds.size(); ++i)
        writeFile(std::filesystem::path(dir) / ("seed-" + std::to_string(i)), seeds[i]);
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Stops the run with a message when an expectation about the code under test does not hold.
inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz expectation failed: %s\n", what);
        std::abort();
    }
}

}  // namespace nw::fuzz
