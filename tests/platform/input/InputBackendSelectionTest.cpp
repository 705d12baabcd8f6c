/*
 * Checks the way from a selection string such as "simulated:rate=50,count=x" to a running input
 * backend. The string is taken from the command line, then from NW_INPUT, then from a default, and
 * its form can be refused before anything is made. A factory found by the name before the colon
 * makes the backend; installation puts it into the event system and records what runs. Tests that
 * need extra sources or backends register their factories by name before using them.
 */
#include "platform/input/InputBackendSelection.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Log.h"
#include "platform/input/SimulatedInputBackend.h"
#include "platform/input/support/SimulatedInputFixture.h"

using namespace nw::platform;

namespace {

// A source kind registered the way another module adds one (a recording reader, say).
class CountingSource final : public PenSampleSource {
public:
    // Gives n samples and then reports the end on every further call. The count must not start
    // below zero, as only zero ends it.
    explicit CountingSource(int n) : left_(n) {}
    bool next(PenSample& s) override {
        if (left_ == 0) return false;
        --left_;
        // The caller may pass the same object again, so what the previous sample left in it is
        // cleared first.
        s = PenSample{};
        s.location = {1, 1};
        return true;
    }

private:
    int left_;
};

TEST(InputBackendSelection, TheCommandLineWinsOverTheEnvironment) {
    const char* withFlag[] = {"nibwise", "-x", "--input=simulated:pattern=line"};
    const char* without[] = {"nibwise"};
    // The 1 overwrites a value inherited from the shell, which would otherwise decide the second
    // check.
    setenv("NW_INPUT", "simulated:pattern=circle", 1);
    EXPECT_EQ(inputBackendSelection(3, withFlag), "simulated:pattern=line");
    EXPECT_EQ(inputBackendSelection(1, without), "simulated:pattern=circle");
    unsetenv("NW_INPUT");
    // Nothing asked: the real tablet, whether or not one is attached yet.
    EXPECT_EQ(inputBackendSelection(1, without), "evdev");
}

TEST(InputBackendSelection, SelectionsMakeBackendsOrSayWhatIsWrong) {
    // The factory succeeds only for the exact text "a,b". Options before the source are split at
    // commas, but from the source's name on the rest is one argument, so "rate=120,count=a,b" must
    // not arrive here as "a".
    registerPenSampleSourceFactory("count", [](std::string_view arg, std::string& error) -> std::unique_ptr<PenSampleSource> {
        if (arg == "a,b") return std::make_unique<CountingSource>(3);
        error = "no such file";
        return nullptr;
    });
    struct Case {
        const char* selection;
        bool ok;
        const char* errorPart;
    } cases[] = {
        {"simulated", true, ""},
        {"simulated:pattern=circle", true, ""},
        {"simulated:rate=120,pattern=line", true, ""},
        {"simulated:rate=120,count=a,b", true, ""},  // the source's argument may hold commas
        {"simulated:count=missing", false, "no such file"},
        {"simulated:pattern=star", false, "unknown pattern"},
        {"simulated:rate=0,pattern=line", false, "report rate"},
        {"simulated:nothing", false, "expected"},
        {"simulated:recordingx=/tmp/x", false, "unknown pen sample source"},
        {"evdev", true, ""},
        {"evdev:/dev/input/event7", true, ""},
        {"evdev:event7", false, "expected evdev"},
        {"evdevx", false, "expected evdev"},
        {"mouse", false, "unknown input backend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        std::string error;
        auto backend = makeInputBackend(c.selection, error);
        EXPECT_EQ(backend != nullptr, c.ok);
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// A value the program does not know is refused by its form at start, before anything is opened;
// the refusal names the known values.
TEST(InputBackendSelection, UnknownValuesAreRefusedByTheirForm) {
    // The final false registers a backend that takes no argument: "plain" is accepted, "plain:x"
    // is refused by its form.
    registerInputBackendFactory(
        "plain", [](std::string_view, std::string&) { return std::make_unique<SimulatedInputBackend>(); }, false);
    struct Case {
        const char* selection;
        bool known;
    } cases[] = {
        {"evdev", true},          {"evdev:/dev/input/event7", true}, {"simulated", true},
        {"simulated:pattern=line", true}, {"plain", true},
        {"bogus", false},         {"evdevv", false},                 {"evdev:", false},
        {"evdev:event7", false},  {"simulatedx", false},             {"plain:x", false},
        {"", false},              {"simulated:pattern=star", false},
    };
    for (const auto& c : cases) {
        const std::string refusal = inputSelectionRefusal(c.selection);
        EXPECT_EQ(refusal.empty(), c.known) << c.selection << ": " << refusal;
        // In the excepted row the backend name is known and only the pattern is wrong, so a list
        // of backends is not asked of its message. The string_view compares the text, not the
        // pointers.
        if (!c.known && std::string_view(c.selection) != "simulated:pattern=star") {
            EXPECT_NE(refusal.find("known: evdev"), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("hidraw"), std::string::npos) << refusal;
        }
    }
}

TEST(InputBackendSelection, OtherModulesAddBackendsByName) {
    std::vector<std::string> arguments;
    registerInputBackendFactory("raw", [&](std::string_view argument, std::string& error) -> std::unique_ptr<InputBackend> {
        arguments.emplace_back(argument);
        if (argument == "bad") {
            error = "raw says no";
            return nullptr;
        }
        return std::make_unique<SimulatedInputBackend>();
    });
    std::string error;
    EXPECT_TRUE(makeInputBackend("raw", error));
    EXPECT_TRUE(makeInputBackend("raw:/dev/x,y", error));
    EXPECT_FALSE(makeInputBackend("raw:bad", error));
    EXPECT_EQ(error, "raw says no");
    EXPECT_EQ(arguments, (std::vector<std::string>{"", "/dev/x,y", "bad"}));
    error.clear();
    // Names match whole; "rawer" must not be taken as "raw" with something after it.
    EXPECT_FALSE(makeInputBackend("rawer", error));
    EXPECT_NE(error.find("unknown input backend"), std::string::npos);
}

using InputBackendInstall = nw::platform::testing::SimulatedInputFixture;

TEST_F(InputBackendInstall, ASelectedSourceRunsFromTheStartAtItsRate) {
    // 1000 samples last 20 seconds at 50 per second, so the source cannot run dry within the one
    // second below.
    registerPenSampleSourceFactory("count", [](std::string_view, std::string&) -> std::unique_ptr<PenSampleSource> {
        return std::make_unique<CountingSource>(1000);
    });
    const char* argv[] = {"nibwise", "--input=simulated:rate=50,count=x"};
    EXPECT_EQ(installInputBackend(2, argv, system), "simulated:rate=50,count=x");
    auto* installed = static_cast<SimulatedInputBackend*>(system.backend());
    clock.advance(1.0);
    // Nothing here starts the driver: installation must do it and pass on the rate, 1 s * 50 per
    // second = 50 samples.
    EXPECT_EQ(installed->driver().samplesPosted(), 50u);

    LogCapture log;
    const char* bad[] = {"nibwise", "--input=simulated:pattern=star"};
    // An unusable selection falls back to the plain simulated backend, and the returned string
    // names what runs, not what was asked.
    EXPECT_EQ(installInputBackend(2, bad, system), "simulated");
    EXPECT_TRUE(log.contains("unknown pattern"));
    EXPECT_EQ(system.backend()->name(), "simulated");
}

}  // namespace

namespace {

TEST_F(InputBackendInstall, ARefusedRoadThatFallsBackIsLoggedAsTheBackendThatRuns) {
    // As hidraw does without /dev/uhid: another backend, and the reason.
    registerInputBackendFactory("refused", [](std::string_view, std::string& error) -> std::unique_ptr<InputBackend> {
        // An error together with a backend means a fallback, unlike an error with null, which
        // means none could be made.
        error = "/dev/uhid is not usable (Permission denied)";
        return std::make_unique<SimulatedInputBackend>();
    });
    LogCapture log;
    const char* argv[] = {"nibwise", "--input=refused"};
    EXPECT_EQ(installInputBackend(2, argv, system), "simulated");
    EXPECT_TRUE(log.contains("Input backend: simulated"));
    EXPECT_FALSE(log.contains("Input backend: refused"));
    EXPECT_TRUE(log.contains("Cannot use the input \"refused\": /dev/uhid is not usable (Permission denied)"));
    const auto installed = installedInputBackend();
    EXPECT_EQ(installed.name, "simulated");
    EXPECT_EQ(installed.selected, "refused");
    EXPECT_EQ(installed.refusal, "/dev/uhid is not usable (Permission denied)");

    const char* plain[] = {"nibwise", "--input=simulated"};
    // A later installation without trouble must wipe the earlier refusal.
    installInputBackend(2, plain, system);
    EXPECT_EQ(installedInputBackend().refusal, "");
    // The record is shared by the whole program, so it is emptied for the tests that follow.
    setInstalledInputBackend({});
}

}  // namespace
