// Runs the built program as a separate process: headless, on the simulated tablet drawing a
// pattern, stopped with SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Process.h"
#include "platform/Uuid.h"
#include "presets/PresetData.h"
#include "platform/UserDefaults.h"
#include "support/TempDefaults.h"

namespace fs = std::filesystem;
using nw::platform::ProcessRunner;

namespace {

#ifdef NW_NIBWISE_PROGRAM
const std::string kProgram = NW_NIBWISE_PROGRAM;
#else
const std::string kProgram = std::string(NW_BINARY_DIR) + "/src/nibwise";
#endif

std::string readAll(const fs::path& dir) {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::ifstream in(entry.path());
        std::stringstream s;
        s << in.rdbuf();
        text += s.str();
    }
    return text;
}

// Polls the log folder until `needle` shows up (real time: the program runs on its own).
bool waitForLine(const fs::path& dir, const std::string& needle, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (readAll(dir).find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

}  // namespace

TEST(NibwiseProgram, StartsHeadlessDrawsAStrokeAndStopsCleanlyOnSigterm) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
    nw::test::TempDefaults defaults;
    auto& d = nw::platform::UserDefaults::standard();
    d.setBool("powerEnabled", true);
    ASSERT_TRUE(d.synchronize());

    const fs::path state = fs::path(defaults.configHome()) / "state";
    const fs::path logs = state / "Nibwise" / "Logs";
    ScopedEnv stateHome("XDG_STATE_HOME", state.c_str());
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv platformName("QT_QPA_PLATFORM", nullptr);
    ScopedEnv input("NW_INPUT", "simulated:rate=1000,pattern=line");
    ScopedEnv hidlog("HIDLOG_DISABLE", nullptr);

    // A preset document given on the command line, as a file manager starts the program.
    nw::PresetDataList document;
    document.push_back(std::make_shared<nw::PresetData>("Opened", nw::platform::Uuid::random(), nullptr));
    const auto bytes = nw::archivePresetList(document);
    const fs::path documentFile = fs::path(defaults.configHome()) / "Opened presets.nwv3";
    std::ofstream(documentFile, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    auto& runner = ProcessRunner::system();
    const auto child = runner.spawn(kProgram, {"--input=simulated:rate=1000,pattern=line", documentFile.string()});
    ASSERT_TRUE(child.started()) << child.error;

    // The launch has run to its end; give the simulated pen time for a few strokes.
    const bool launched = waitForLine(logs, "[Update]", 20);
    if (launched) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(runner.terminate(child.pid));
    const auto result = runner.wait(child.pid);
    ASSERT_TRUE(launched) << readAll(logs);

    EXPECT_EQ(result.terminatingSignal, 0);
    EXPECT_EQ(result.exitCode, 0);
    const std::string log = readAll(logs);
    EXPECT_NE(log.find("simulierte Eingabesystem"), std::string::npos) << log;
    EXPECT_NE(log.find("[App] Signal 15"), std::string::npos) << log;
    // The last line is written during termination: it is there only because the log was flushed.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(\[App\] Ende: (\d+) Stiftproben, (\d+) Striche verarbeitet)")))
        << log;
    EXPECT_GT(std::stoi(m[1]), 200);
    EXPECT_GE(std::stoi(m[2]), 1);

    // The document reached the open-file handler: its presets are the stored list now.
    nw::platform::UserDefaults::resetForTesting();
    const auto stored = d.dataForKey("presets");
    ASSERT_TRUE(stored) << log;
    const auto presets = nw::unarchivePresetList(*stored);
    ASSERT_TRUE(presets && presets->size() == 1) << log;
    EXPECT_EQ((*presets)[0]->title, "Opened");
}
