/*
 * Puts a recording xdg-open script first on PATH and talks to it through files in a temporary
 * folder: the test writes status, the script appends to calls and ended. The script is in place
 * before PATH changes, and PATH is restored before the folder is deleted. waitForCalls() drains
 * the main queue while it watches ended.
 */
#include "support/StandInLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/DispatchQueue.h"

namespace nw::test {
namespace fs = std::filesystem;

namespace {

// The script appends its argument to "calls" and its end to "ended" (so a test can wait for it),
// then exits with the number in "status".
constexpr const char* kScript =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "printf '%s\\n' \"$1\" >> \"$here/../calls\"\n"
    "status=$(cat \"$here/../status\" 2>/dev/null || echo 0)\n"
    "echo x >> \"$here/../ended\"\n"
    "exit \"$status\"\n";

// A missing file reads as no lines, so calls() is empty before the first call.
std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

StandInLauncher::StandInLauncher() {
    char pattern[] = "/tmp/nw-launcher-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    fs::create_directories(folder_ / "bin");
    {
        std::ofstream script(folder_ / "bin" / "xdg-open");
        script << kScript;
    }
    ::chmod((folder_ / "bin" / "xdg-open").c_str(), 0755);
    setExitStatus(0);
    if (const char* path = std::getenv("PATH")) previousPath_ = path;
    // No colon is added when PATH was unset, as an empty entry would mean the current folder.
    const std::string path = (folder_ / "bin").string() + (previousPath_ ? ":" + *previousPath_ : std::string());
    ::setenv("PATH", path.c_str(), 1);
}

StandInLauncher::~StandInLauncher() {
    if (previousPath_)
        ::setenv("PATH", previousPath_->c_str(), 1);
    else
        ::unsetenv("PATH");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void StandInLauncher::setExitStatus(int status) { std::ofstream(folder_ / "status") << status << "\n"; }

// previousPath_ stays as it was, so the destructor still brings the full PATH back.
void StandInLauncher::remove() {
    fs::remove(folder_ / "bin" / "xdg-open");
    ::setenv("PATH", (folder_ / "bin").string().c_str(), 1);
}

std::vector<std::string> StandInLauncher::calls() const { return lines(folder_ / "calls"); }

bool StandInLauncher::waitForCalls(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        platform::MainQueue::drain();
        // Ends are counted since construction: after one finished call, waiting for the next takes
        // a count of 2.
        if (lines(folder_ / "ended").size() >= count) {
            // The launcher has ended; its status reaches the main queue right after.
            for (int i = 0; i < 50; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                platform::MainQueue::drain();
            }
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace nw::test
