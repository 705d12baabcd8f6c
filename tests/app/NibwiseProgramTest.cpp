// Runs the built program as a separate process: headless, on the simulated tablet drawing a
// pattern, stopped with SIGTERM; and, where the machine lets a test make input devices, on a
// uinput tablet.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Process.h"
#include "platform/input/EvdevIo.h"
#include "platform/Uuid.h"
#include "presets/PresetData.h"
#include "platform/UserDefaults.h"
#include "support/FakeEvdevIo.h"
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

// A headless start in the case's own folders: no display, and no session bus (a Nibwise of the
// user's own session, or of a case run beside this one, would otherwise take this start's
// documents and end it, one program per session). The program's log goes to `logs`.
struct HeadlessStart {
    explicit HeadlessStart(const nw::test::TempDefaults& defaults)
        : state(fs::path(defaults.configHome()) / "state"), logs(state / "Nibwise" / "Logs"),
          busAddress("unix:path=" + (fs::path(defaults.configHome()) / "no-bus").string()) {}
    fs::path state;
    fs::path logs;
    std::string busAddress;
    ScopedEnv stateHome{"XDG_STATE_HOME", state.c_str()};
    ScopedEnv display{"DISPLAY", nullptr};
    ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
    ScopedEnv platformName{"QT_QPA_PLATFORM", nullptr};
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", busAddress.c_str()};
    ScopedEnv hidlog{"HIDLOG_DISABLE", nullptr};
};

// A start that is refused before it begins: its exit status and what it wrote on standard error,
// read through a shell that swaps it for the discarded standard output.
struct RefusedStart {
    int exitCode;
    std::string standardError;
};
RefusedStart refusedStart(const std::vector<std::string>& arguments) {
    std::vector<std::string> shellArgs{"-c", "\"$0\" \"$@\" 2>&1 >/dev/null", kProgram};
    shellArgs.insert(shellArgs.end(), arguments.begin(), arguments.end());
    const auto result = ProcessRunner::system().run("/bin/sh", shellArgs);
    return {result.exitCode, result.standardOutput};
}

}  // namespace

// "--help" prints the program's own options and ends at once, whatever else is given; after a
// lone "--" it is a document's name like any other.
TEST(NibwiseProgram, HelpPrintsTheOptionsAndExits) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
    nw::test::TempDefaults defaults;
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    for (const auto& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"--input=evdev", "-h"}}) {
        const auto result = ProcessRunner::system().run(kProgram, args);
        EXPECT_TRUE(result.succeeded()) << result.error << " exit " << result.exitCode;
        EXPECT_EQ(result.standardOutput.rfind("usage: nibwise [--input=SELECTION]", 0), 0u) << result.standardOutput;
        for (const char* item : {"--input=SELECTION", "evdev:/dev/input/eventN", "hidraw", "simulated:pattern=line",
                                 ".nwv3", "--help", "waits"})
            EXPECT_NE(result.standardOutput.find(item), std::string::npos) << item;
    }
    EXPECT_FALSE(fs::exists(nw::platform::UserDefaults::domainFilePath("com.quorvale.NibwiseV4")))
        << "nothing was started, nothing was saved";
}

// An option the program does not know ends it at once with exit status 64, its name and the usage
// on standard error: nothing is started, nothing saved.
TEST(NibwiseProgram, AnUnknownOptionIsRefusedWithStatus64) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
    nw::test::TempDefaults defaults;
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    for (const auto& [args, named] : {std::pair<std::vector<std::string>, std::string>{{"--frobnicate"}, "--frobnicate"},
                                      {{"--inptu=simulated", "/tmp/a.nwv4"}, "--inptu"},
                                      {{"-x"}, "-x"},
                                      {{"--input"}, "--input"},
                                      {{"--fro\x1b[31mb\nnibwise: forged"}, "--fro\\x1b[31mb\\nnibwise: forged"}}) {
        const auto [exitCode, standardError] = refusedStart(args);
        EXPECT_EQ(exitCode, 64) << named << ": " << standardError;
        EXPECT_EQ(standardError.rfind("nibwise: ", 0), 0u) << standardError;
        EXPECT_NE(standardError.find(named), std::string::npos) << standardError;
        EXPECT_NE(standardError.find("usage: nibwise"), std::string::npos) << standardError;
        EXPECT_EQ(standardError.find('\x1b'), std::string::npos) << standardError;
    }
    EXPECT_FALSE(fs::exists(nw::platform::UserDefaults::domainFilePath("com.quorvale.NibwiseV4")));
}

// A mistyped input, on the command line or in NW_INPUT, is refused the same way, with the known
// values named: the program never runs a pen nobody asked for in place of the user's tablet.
TEST(NibwiseProgram, AnUnknownInputIsRefusedWithStatus64) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
    nw::test::TempDefaults defaults;
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    struct Case {
        std::vector<std::string> arguments;
        const char* variable;
        std::string named;
    } cases[] = {
        {{"--input=bogus"}, nullptr, "\"bogus\""},
        {{"--input", "evdevv"}, nullptr, "\"evdevv\""},
        {{}, "evdevv", "NW_INPUT: unknown input \"evdevv\""},
        {{"--input=hidraw:/dev/hidraw0"}, nullptr, "\"hidraw:/dev/hidraw0\""},
        // Written back as the log writes it: an escape sequence steers no terminal, a line break
        // forges no line of ours.
        {{"--input=bo\x1b[31mgus\nnibwise: forged"}, nullptr, "\"bo\\x1b[31mgus\\nnibwise: forged\""},
        {{}, "bo\x1b[31mgus\nnibwise: forged", "\"bo\\x1b[31mgus\\nnibwise: forged\""},
    };
    for (const auto& c : cases) {
        ScopedEnv variable("NW_INPUT", c.variable);
        const auto [exitCode, standardError] = refusedStart(c.arguments);
        EXPECT_EQ(exitCode, 64) << c.named << ": " << standardError;
        EXPECT_NE(standardError.find(c.named), std::string::npos) << standardError;
        EXPECT_NE(standardError.find("known: evdev"), std::string::npos) << standardError;
        EXPECT_NE(standardError.find("usage: nibwise"), std::string::npos) << standardError;
        EXPECT_EQ(standardError.find('\x1b'), std::string::npos) << standardError;
    }
    EXPECT_FALSE(fs::exists(nw::platform::UserDefaults::domainFilePath("com.quorvale.NibwiseV4")));
}

// An X display that cannot be reached (a DISPLAY left from another session, one named by Qt's
// -display, xcb asked for with no display named) ends the start at once with status 1 and the
// display named on standard error: no abort, nothing started, nothing saved.
TEST(NibwiseProgram, AnXDisplayThatCannotBeReachedIsNamedAndEndsTheStartWithStatus1) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
    nw::test::TempDefaults defaults;
    HeadlessStart start(defaults);
    struct Case {
        const char* display;
        const char* platform;
        std::vector<std::string> arguments;
        std::string named;
    } cases[] = {
        {":987654", nullptr, {}, "cannot connect to the X display :987654"},
        {":987654", nullptr, {"-display", ":987653"}, "cannot connect to the X display :987653"},
        {":987654", "offscreen", {"--platform=xcb"}, "cannot connect to the X display :987654"},
        {nullptr, "xcb", {}, "no X display is named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv platformName("QT_QPA_PLATFORM", c.platform);
        std::vector<std::string> shellArgs{"-c", "\"$0\" \"$@\" 2>&1 >/dev/null", kProgram, "--input=simulated"};
        shellArgs.insert(shellArgs.end(), c.arguments.begin(), c.arguments.end());
        const auto result = ProcessRunner::system().run("/bin/sh", shellArgs);
        EXPECT_EQ(result.exitCode, 1) << result.standardOutput;
        EXPECT_EQ(result.standardOutput.rfind("nibwise: " + c.named, 0), 0u) << result.standardOutput;
    }
    EXPECT_FALSE(fs::exists(nw::platform::UserDefaults::domainFilePath("com.quorvale.NibwiseV4")));
}

TEST(NibwiseProgram, StartsHeadlessDrawsAStrokeAndStopsCleanlyOnSigterm) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
    nw::test::TempDefaults defaults;
    auto& d = nw::platform::UserDefaults::standard();
    d.setBool("powerEnabled", true);
    // Presets the user has in the older bar's list: opening a document must keep them.
    nw::PresetDataList stored;
    for (const char* title : {"Inking steady", "Keep"})
        stored.push_back(std::make_shared<nw::PresetData>(title, nw::platform::Uuid::random(), nullptr));
    d.set("presets", nw::platform::PropertyList(nw::archivePresetList(stored)));
    ASSERT_TRUE(d.synchronize());

    const HeadlessStart headless(defaults);
    const fs::path& logs = headless.logs;
    ScopedEnv input("NW_INPUT", "simulated:rate=1000,pattern=line");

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

    // The document reached the open-file handler: its presets follow the stored ones, and the
    // log says how many were added.
    nw::platform::UserDefaults::resetForTesting();
    const auto storedAfter = d.dataForKey("presets");
    ASSERT_TRUE(storedAfter) << log;
    const auto presets = nw::unarchivePresetList(*storedAfter);
    ASSERT_TRUE(presets && presets->size() == 3) << log;
    EXPECT_EQ((*presets)[0]->title, "Inking steady");
    EXPECT_EQ((*presets)[1]->title, "Keep");
    EXPECT_EQ((*presets)[2]->title, "Opened");
    EXPECT_NE(log.find("Opened presets.nwv3 geöffnet: 1 Presets an die Preset-Liste der Menüleiste angehängt"),
              std::string::npos)
        << log;
}

// A document that cannot be read (a disk or share failing mid-read: /proc/self/mem fails with EIO)
// is refused with the reason and never ends the program: it runs on until told to stop.
TEST(NibwiseProgram, AnUnreadableDocumentIsRefusedAndTheProgramRunsOn) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
    nw::test::TempDefaults defaults;
    const HeadlessStart headless(defaults);
    const fs::path& logs = headless.logs;

    auto& runner = ProcessRunner::system();
    const auto child = runner.spawn(kProgram, {"--input=simulated", "/proc/self/mem"});
    ASSERT_TRUE(child.started()) << child.error;
    const bool refused = waitForLine(logs, "Preset-Dokument nicht geöffnet (/proc/self/mem): Input/output error", 20);
    // Still there after the refusal (the alert waits for the user), and it stops when told.
    const bool launched = waitForLine(logs, "[Update]", 20);
    ASSERT_TRUE(runner.terminate(child.pid));
    const auto result = runner.wait(child.pid);
    EXPECT_TRUE(refused) << readAll(logs);
    EXPECT_TRUE(launched) << readAll(logs);
    EXPECT_EQ(result.terminatingSignal, 0) << readAll(logs);
    EXPECT_EQ(result.exitCode, 0) << readAll(logs);
}

// Opt-in (NW_DEVICE_TESTS=1) where the machine has /dev/uinput and /dev/uhid: a tablet made
// with uinput, the program reading it, and the program's own uinput pen carrying the stroke out;
// SIGTERM gives the tablet back and removes the pen.
namespace {

std::optional<std::string> nodeNamed(const std::string& name) {
    auto& io = nw::platform::EvdevIo::system();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/input", ec)) {
        if (entry.path().filename().string().rfind("event", 0) != 0) continue;
        const int fd = io.openNode(entry.path().string());
        if (fd < 0) continue;
        nw::platform::EvdevDeviceInfo info;
        const bool known = io.describe(fd, info);
        io.closeNode(fd);
        if (known && info.name == name) return entry.path().string();
    }
    return std::nullopt;
}

std::optional<std::string> waitForNode(const std::string& name, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (auto node = nodeNamed(name)) return node;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

}  // namespace

TEST(NibwiseProgram, FiltersARealTabletThroughItsVirtualPenAndGivesItBackOnSigterm) {
    if (!std::getenv("NW_DEVICE_TESTS")) GTEST_SKIP() << "opt-in: set NW_DEVICE_TESTS=1 (creates input devices)";
    if (access("/dev/uinput", R_OK | W_OK) != 0 || access("/dev/uhid", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no usable /dev/uinput or /dev/uhid";
    if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
    auto& io = nw::platform::EvdevIo::system();
    auto recording = nw::platform::testing::EvdevRecording::load(NW_FIXTURES_DIR "/evdev/hand-written-pen-stroke.evemu");
    recording.info.name = "Nibwise Test Tablet";
    recording.info.bustype = BUS_USB;
    const int tablet = io.createUinputDevice(recording.info);
    ASSERT_GE(tablet, 0) << std::strerror(-tablet);
    const auto tabletNode = waitForNode("Nibwise Test Tablet", 5);
    ASSERT_TRUE(tabletNode);

    nw::test::TempDefaults defaults;
    auto& d = nw::platform::UserDefaults::standard();
    d.setBool("powerEnabled", true);
    ASSERT_TRUE(d.synchronize());
    const HeadlessStart headless(defaults);
    const fs::path& logs = headless.logs;

    auto& runner = ProcessRunner::system();
    const auto child = runner.spawn(kProgram, {"--input=evdev:" + *tabletNode});
    ASSERT_TRUE(child.started()) << child.error;
    const bool taken = waitForLine(logs, "übernommen", 20);
    const auto penNode = waitForNode("Nibwise Virtual Pen", 5);
    bool grabbedByProgram = false;
    std::vector<input_event> out;
    if (taken && penNode) {
        const int probe = io.openNode(*tabletNode);
        grabbedByProgram = probe >= 0 && !io.grab(probe, true);  // EBUSY: the program holds it
        io.closeNode(probe);
        const int pen = io.openNode(*penNode);
        for (const auto& e : recording.events) {
            if (e.type == EV_SYN && e.code == SYN_DROPPED) continue;
            (void)::write(tablet, &e, sizeof e);
            if (e.type == EV_SYN) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            input_event e;
            if (::read(pen, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
                out.push_back(e);
                if (e.type == EV_KEY && e.code == BTN_TOOL_PEN && e.value == 0) break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        io.closeNode(pen);
    }
    ASSERT_TRUE(runner.terminate(child.pid));
    const auto result = runner.wait(child.pid);
    const std::string log = readAll(logs);
    ASSERT_TRUE(taken) << log;
    ASSERT_TRUE(penNode) << log;
    EXPECT_TRUE(grabbedByProgram);
    EXPECT_EQ(result.exitCode, 0);

    // The stroke came out of the program's pen: in, down, moving, up, out.
    const auto seen = [&](std::uint16_t type, std::uint16_t code, std::int32_t value) {
        return std::any_of(out.begin(), out.end(), [&](const input_event& e) {
            return e.type == type && e.code == code && e.value == value;
        });
    };
    EXPECT_TRUE(seen(EV_KEY, BTN_TOOL_PEN, 1));
    EXPECT_TRUE(seen(EV_KEY, BTN_TOUCH, 1));
    EXPECT_TRUE(seen(EV_KEY, BTN_TOUCH, 0));
    EXPECT_TRUE(seen(EV_KEY, BTN_TOOL_PEN, 0));
    EXPECT_GE(std::count_if(out.begin(), out.end(), [](const input_event& e) { return e.type == EV_ABS && e.code == ABS_X; }), 3);

    // Stopped: no pen left behind, and the tablet is free again.
    EXPECT_FALSE(nodeNamed("Nibwise Virtual Pen"));
    const int after = io.openNode(*tabletNode);
    EXPECT_TRUE(after >= 0 && io.grab(after, true));
    io.grab(after, false);
    io.closeNode(after);
    io.destroyUinputDevice(tablet);
}
