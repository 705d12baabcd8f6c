// Random hands on the running program: a seeded stream of clicks, double clicks, drags, wheel
// turns, right clicks, keys and the program's shortcuts over every window it shows (the panel with
// every section open, the preferences, the older bar and its popovers, the preset list, recording
// and replay, the overlay's handles with each kind of guide on in turn), with and without a
// compositing manager, at 16 and 360 rays; the pen's stroke begins on a handle in half the runs.
// Besides, hands that know where things are: every tab of the preferences and its controls (shortcut
// recorders given keys, the application list's add and remove, Tab through a tab's controls and a
// key on the one reached), the preset list alone in the panel (its rows' menu clicked, chosen with
// the arrow keys or let go with Escape, rename (now and then the keyboard layout switched halfway
// through the name), delete, drags of rows within and between folders, onto the folder, and out or
// given up with Escape, a folder opened and closed, the import and export dialogs cancelled
// or confirmed into a folder of the case), the recording section alone (record, stop, replay, stamp
// while the pen draws), the older bar's popovers (sliders, curves, number fields given odd text, the
// wheel), walks by Tab and Shift+Tab in the panel and the preferences with the arrow, Page, Home,
// End, Space, Return and Escape keys after (and then a click on another program, which must get the
// keys typed next; its window is brought back to its desktop or moved into sight where needed), the
// panel docked to either edge of either monitor, undocked, collapsed and the hiding cycle. The desktop
// changes under the program too: the screen's mode (a portrait one standing in for a rotation, which
// Xvfb lacks), the screen split into two monitors and joined again, the keyboard layout (us, de, fr, us
// dvorak), the compositing manager started and stopped, the window manager replaced by a new one, the
// wallpaper.
//
// After every action the program must still run and answer a ping within 5 s, the X server must
// have answered another client within a second of its own processor time all along (a loaded
// machine's waits left out), the preferences must keep the width they first showed with, and no
// preset nor recording may be gone
// unless a hand could have deleted it (a click, a key, a menu's item within the last seconds);
// every few actions the program's windows must lie above the overlay, its settings file must read
// and its log must hold no toolkit warning nor sanitizer report; after a change of the screens
// every window of the program must lie on a screen. Each kind of guide gets a run of the program
// of its own, ended as a session ends it: it must quit with status 0.
//
// Off unless NW_RANDOM_HANDS_SECONDS gives the length of each case (e.g. 300); a case over two
// minutes is run by the test program itself (build/tests/e2e/test_e2e --gtest_filter=...), as
// ctest stops every case at 120 s. NW_RANDOM_HANDS_SEED
// replays a run; the seed is printed and recorded as a property of the case, and every action is
// written to <case folder>/hands.log, the distinct lines of the program's log to
// <case folder>/log-lines.txt for a reader. NW_RANDOM_HANDS_DESKTOP=0 leaves the desktop as it is.
// Where gdb is installed, the program's stacks go to <case folder>/stacks-busy.txt when it does not
// answer, and the X server's to stacks-server.txt when it keeps a client waiting over a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "platform/PropertyList.h"
#include "platform/Uuid.h"
#include "presets/PresetManager.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"

// After the program's headers: Xlib's macros would rename their enumerators.
#include <X11/Xlib.h>

namespace nw::e2e {
namespace {

namespace fs = std::filesystem;

// ---- What a hand does ------------------------------------------------------------------------

// The kinds of guide, one run of the program each.
struct GuideKind {
    const char* name;
    std::function<void(platform::UserDefaults&)> write;
    const char* pointsKey;  // where its handles' points are stored ("" for the frame)
    std::vector<QPointF> points = {};  // its points at the start (the overlay's coordinates, y up)
};

std::shared_ptr<RulerPoint> lockedPoint(double x, double y) {
    auto p = std::make_shared<RulerPoint>();
    p->position = {x, y};  // the overlay's coordinates: y up from the bottom of the screen
    p->state = RulerPoint::State::Locked;
    return p;
}

std::vector<GuideKind> guideKinds() {
    std::vector<GuideKind> kinds;
    kinds.push_back({"frame", [](platform::UserDefaults& d) { d.setBool("frameEnabled", true); }, ""});
    kinds.push_back({"grid", [](platform::UserDefaults& d) {
                         d.setBool("gridEnabled", true);
                         d.setBool("frameEnabled", true);
                     }, ""});
    const struct {
        int tool;
        const char* key;
        int points;
    } rulers[] = {{0, "", 0}, {1, "rulerPoint", 1}, {2, "twoLockRulerPoints", 2}, {3, "bendyRulerPoints", 3},
                  {4, "circularRulerPoints", 2}, {5, "", 0}};
    for (const auto& r : rulers)
    {
        std::vector<QPointF> places;
        for (int i = 0; i < r.points; ++i) places.push_back(QPointF(300 + 200 * i, 300 + 60 * i));
        kinds.push_back({"ruler", [r, places](platform::UserDefaults& d) {
                             d.setBool("rulersToggle", true);
                             d.setInteger("rulersToolType", r.tool);
                             RulerPointList points;
                             for (const auto& at : places) points.push_back(lockedPoint(at.x(), at.y()));
                             if (r.tool == 1) d.set("rulerPoint", archiveSetting(points.front()));
                             else if (r.points) d.set(r.key, archiveSetting(points));
                         }, r.key, places});
    }
    const struct {
        int tool;
        const char* key;
        int points;
    } perspectives[] = {{0, "", 0}, {1, "perspectiveOnePointData", 1}, {2, "perspectiveTwoPointData", 2},
                        {3, "perspectiveThreePointData", 3}, {4, "perspectiveFourPointData", 4}};
    for (const auto& p : perspectives)
    {
        std::vector<QPointF> places;
        for (int i = 0; i < p.points; ++i) places.push_back(QPointF(250 + 250 * i, 250 + 150 * (i % 2)));
        kinds.push_back({"perspective", [p, places](platform::UserDefaults& d) {
                             d.setBool("perspectiveToggle", true);
                             d.setInteger("perspectiveToolType", p.tool);
                             d.setBool("showHelperLines", true);
                             RulerPointList points;
                             for (const auto& at : places) points.push_back(lockedPoint(at.x(), at.y()));
                             if (p.points) d.set(p.key, archiveSetting(points));
                         }, p.key, places});
    }
    return kinds;
}

// A key of the program's shortcuts (its key code on the platform's keyboard and the X keysym name).
struct ShortcutKey {
    std::uint16_t code;
    const char* name;
};
// Every shortcut gets Ctrl+Alt (with Shift for the second ten) and a digit, so that the hands'
// keys reach them; the window manager binds none of them.
constexpr ShortcutKey kDigits[] = {{18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"},
                                   {22, "6"}, {26, "7"}, {28, "8"}, {25, "9"}, {29, "0"}};
constexpr const char* kShortcutNames[] = {
    "togglePower",           "presetUp",              "presetDown",           "toggleInstantRuler",
    "toggleVanishingPointRuler", "toggleLinearRuler", "toggleBendyRuler",     "toggleCircularRuler",
    "togglePreciseAngles",   "toggleVanishingPoint1", "toggleVanishingPoint2", "toggleVanishingPoint3",
    "toggleVanishingPoint4", "toggleFrame",           "toggleGrid",           "toggleHelperLines",
    "recordSession",         "replaySession",         "recordStrokes",        "replayStrokes",
    "toggleGridSnap",        "disarmRecording"};
// The shortcut that shows the program again once a hand has hidden it (its default combination),
// by the H key's place: the keyboard layout may change under the hands.
constexpr const char* kToggleHiding = "ctrl+alt+super+#43";

// A shortcut's keys, the digit by its place (X key codes 10 to 19 are the row of 1 to 0).
std::string shortcutCombination(std::size_t index) {
    const int place = (index % 10) == 9 ? 19 : 10 + int(index % 10);
    return std::string(index < 10 ? "ctrl+alt+#" : "ctrl+alt+shift+#") + std::to_string(place);
}

void writeShortcuts(platform::UserDefaults& d) {
    for (std::size_t i = 0; i < std::size(kShortcutNames); ++i) {
        const std::int64_t flags = 0x40000 | 0x80000 | (i < 10 ? 0 : 0x20000);
        platform::PlistDictionary value{{"keyCode", platform::PropertyList(std::int64_t{kDigits[i % 10].code})},
                                        {"modifierFlags", platform::PropertyList(flags)}};
        d.set(std::string("GlobalShortcut_") + kShortcutNames[i], platform::PropertyList(std::move(value)));
    }
}

// Keys a hand types, by X keysym name. Left out: what the window manager takes for itself
// (Alt+Tab, Alt+Space's menu, Ctrl+Alt+arrows to another desktop, Super+D).
constexpr const char* kKeys[] = {"a", "b", "c", "x", "z", "q", "w", "n", "s", "1", "5", "9", "0", "minus",
                                 "period", "Return", "Escape", "Tab", "Delete", "BackSpace", "Left", "Right",
                                 "Up", "Down", "Home", "End", "space", "Page_Up", "Page_Down"};
constexpr const char* kModifiers[] = {"", "", "", "shift+", "ctrl+", "ctrl+shift+", "super+"};
// Texts typed into number fields and names: what a field must turn away, clamp or keep as text.
constexpr const char* kOddTexts[] = {"1e309", "-0", "nan", "inf", "-inf", "99999999999999999999", "-5", ".", "1,5",
                                     "0x1F", "  7  ", "1e-400", "--3", "12abc", "", "0.0000001", "-99999"};

// ---- The desktop the hands change --------------------------------------------------------------

// The screen's modes the hands switch between: 800x1280 stands for the screen turned a quarter
// (Xvfb's screen cannot rotate). The X screen is made at the largest size any of them needs.
constexpr QSize kModes[] = {{1280, 800}, {1920, 1080}, {1024, 768}, {800, 1280}, {1600, 900}};
constexpr QSize kLargestScreen{1920, 1280};
struct KeyboardLayout {
    const char* layout;
    const char* variant;
};
constexpr KeyboardLayout kLayouts[] = {{"us", ""}, {"de", ""}, {"fr", ""}, {"us", "dvorak"}};

// What the panel shows in a run of the program: every section open (the hands find its controls
// by chance), or one section alone, whose controls lie where the hands know them.
enum class PanelLayout { everySection, presetsAlone, recordingAlone };
const char* layoutName(PanelLayout l) {
    switch (l) {
    case PanelLayout::everySection: return "every section";
    case PanelLayout::presetsAlone: return "presets alone";
    case PanelLayout::recordingAlone: return "recording alone";
    }
    return "";
}
// Places in the panel (pixels from its window's top left) with the preset section alone open:
// the list's top, the row pitch, a row's title and delete button, the buttons under the list.
constexpr int kListTop = 97;
constexpr int kRowPitch = 28;
constexpr int kTitleX = 80;
constexpr int kDeleteX = 210;
constexpr QPoint kImportButton{144, 393}, kExportButton{166, 393}, kNewFolderButton{188, 393}, kNewPresetButton{217, 393};
// With the recording section alone open: record, the two modes, replay (or stamp), the list below.
constexpr QPoint kRecordButton{47, 149}, kSessionMode{120, 149}, kStrokeMode{170, 149}, kReplayButton{47, 178};
// The preferences' tabs (from the window's top left) and the application list's parts.
constexpr int kTabX[] = {92, 244, 396, 548};
constexpr int kTabY = 24;
constexpr QPoint kAddApplication{607, 335};
constexpr QPoint kApplicationRows{21, 355};
constexpr int kApplicationPitch = 35;

// ---- Watching the X server -------------------------------------------------------------------

// Another client of the server that asks it for a round trip every 20 ms and keeps the longest wait
// and the longest busy wait: a round trip counts for the server's processor time over it
// (`serverCpu`, seconds), up to its own length, so that a machine too loaded to run the server at
// once does not make it look busy. A round trip that has waited over 700 ms calls `busy` with its
// number and wait (from a thread of its own, once per round trip): where the server spends that time.
class ServerWatch {
public:
    ServerWatch(const std::string& display, std::function<double()> serverCpu,
                std::function<void(const ServerWatch&, long, long)> busy = {}) {
        if (busy)
            looker_ = std::thread([this, busy = std::move(busy)] {
                long lookedAt = -1;
                while (!stop_) {
                    std::this_thread::sleep_for(100ms);
                    const long since = waitingSince_.load(), trip = trip_.load();
                    if (since < 0 || trip == lookedAt) continue;
                    const long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count();
                    if (now - since < 700) continue;
                    lookedAt = trip;
                    busy(*this, trip, now - since);
                }
            });
        thread_ = std::thread([this, display, serverCpu = std::move(serverCpu)] {
            Display* d = XOpenDisplay(display.c_str());
            if (!d) return;
            while (!stop_) {
                const double cpuBefore = serverCpu();
                const auto start = std::chrono::steady_clock::now();
                ++trip_;
                waitingSince_ = std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count();
                XSync(d, False);
                waitingSince_ = -1;
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const bool counted = trip_.load() > forgiven_.load();
                const long ms = counted ? long(took * 1000) : 0;
                const long busyMs = counted ? long(std::min(took, serverCpu() - cpuBefore) * 1000) : 0;
                for (auto [longest, value] : {std::pair{&longest_, busyMs}, std::pair{&longestWait_, ms}}) {
                    long seen = longest->load();
                    while (value > seen && !longest->compare_exchange_weak(seen, value)) {
                    }
                }
                std::this_thread::sleep_for(20ms);
            }
            XCloseDisplay(d);
        });
    }
    ~ServerWatch() {
        stop_ = true;
        thread_.join();
        if (looker_.joinable()) looker_.join();
    }
    // The longest busy wait and the longest wait of a round trip since the last call, in ms.
    long takeLongest() { return longest_.exchange(0); }
    long takeLongestWait() { return longestWait_.exchange(0); }
    // Whether round trip `trip` still waits for its answer.
    bool waiting(long trip) const { return trip_.load() == trip && waitingSince_.load() >= 0; }
    // Leaves out the round trips so far and the one under way: the server was busy on a request of
    // the hands' own (a new keyboard layout: the server compiles its keymap before it answers).
    void forgive() {
        forgiven_ = trip_.load();
        longest_ = 0;
        longestWait_ = 0;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> longest_{0}, longestWait_{0};
    std::atomic<long> waitingSince_{-1};  // ms on the steady clock; -1 between round trips
    std::atomic<long> trip_{0}, forgiven_{0};
    std::thread thread_, looker_;
};

// ---- The case ---------------------------------------------------------------------------------

// Lines of the program's log that tell of a fault whatever the program meant: the toolkit's
// warnings, the sanitizers' reports, an abort.
bool faultLine(const std::string& line) {
    static const std::regex fault(
        "AddressSanitizer|LeakSanitizer|runtime error:|ThreadSanitizer|terminate called|Assertion|Aborted|"
        "Segmentation|^QWidget|^QPainter|^QObject|^QBackingStore|^QXcb|^qt\\.|^QWindow|^QLayout|^QMetaObject|"
        "^QCoreApplication|^QPixmap|^QImage|^QFont|QThread|^QSocketNotifier|^QBasicTimer|^QTimer|^QAbstract|"
        "^requestActivate|nicht ganz geladen|nicht ganz ladbar");
    return std::regex_search(line, fault);
}

// A log line with its numbers and quoted texts made alike, so that repeats of one line count once.
std::string lineShape(const std::string& line) {
    static const std::regex numbers("0x[0-9a-f]+|[0-9]+([.,][0-9]+)*"), quoted("\"[^\"]*\"");
    return std::regex_replace(std::regex_replace(line, quoted, "\"…\""), numbers, "#");
}

struct Params {
    bool compositor;
    int rays;
};
void PrintTo(const Params& p, std::ostream* out) {
    *out << (p.compositor ? "picom, " : "no compositor, ") << p.rays << " rays";
}

class RandomHands : public DesktopTest, public ::testing::WithParamInterface<Params> {
protected:
    void SetUp() override {
        const char* seconds = std::getenv("NW_RANDOM_HANDS_SECONDS");
        if (!seconds || std::atoi(seconds) <= 0) GTEST_SKIP() << "NW_RANDOM_HANDS_SECONDS is not set";
        seconds_ = std::atoi(seconds);
        const char* seed = std::getenv("NW_RANDOM_HANDS_SEED");
        seed_ = seed ? std::strtoull(seed, nullptr, 10) : std::random_device{}();
        // Each case its own stream of the seed.
        random_.seed(seed_ * 4 + (GetParam().compositor ? 2 : 0) + (GetParam().rays > 16 ? 1 : 0));
        RecordProperty("seed", std::to_string(seed_));
        std::cout << "[ RANDOM   ] NW_RANDOM_HANDS_SEED=" << seed_ << std::endl;
    }

    void TearDown() override {
        server_.reset();  // before the X server goes
        for (auto& manager : windowManagers_) manager.stop(1s);
        DesktopTest::TearDown();
    }

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    template <typename T, std::size_t N>
    const T& pick(const T (&list)[N]) { return list[std::size_t(uniform(0, int(N) - 1))]; }

    // An action in hands.log: its number, the seconds since the case began, what it does.
    void note(const std::string& what) {
        const auto since = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.2f", since);
        hands_ << step_ << " " << stamp << "s " << what << std::endl;
    }
    // Ends the run with a failure that names the seed and the action.
    void fail(const std::string& what) {
        note("FAULT " + what);
        // The program's windows as the server has them, top to bottom, for the reader.
        if (nibwise_ && nibwise().running()) {
            const auto order = x().stackingBottomToTop();
            for (const auto& w : nibwise().windows()) {
                const auto place = std::find(order.begin(), order.end(), w.topLevel);
                note("  window " + std::to_string(w.id) + " role \"" + w.role + "\" class \"" + w.wmClass + "\" title \"" +
                     w.title + "\" " + std::to_string(w.geometry.x()) + "," + std::to_string(w.geometry.y()) + " " +
                     std::to_string(w.geometry.width()) + "x" + std::to_string(w.geometry.height()) +
                     (w.viewable ? " viewable" : " unmapped") + (w.overrideRedirect ? " override-redirect" : "") +
                     " depth " + std::to_string(w.depth) + " stacked " + std::to_string(place - order.begin()) +
                     (x().hasNetState(w.id, "_NET_WM_STATE_ABOVE") ? " above" : ""));
                // Every property of it, for the reader (<case folder>/fault-windows.txt).
                std::ofstream(session().folder() / "fault-windows.txt", std::ios::app) << "== " << w.id << "\n";
                run("xprop", {"-id", std::to_string(w.id)}, "fault-windows.txt");
            }
        }
        screenshot("fault");
        ADD_FAILURE() << what << " (NW_RANDOM_HANDS_SEED=" << seed_ << ", action " << step_ << ", phase " << phase_
                      << "; the actions are in " << (session().folder() / "hands.log").string() << ")";
        failed_ = true;
    }

    // Every thread's stack of the program, three times a second apart (where a busy program
    // spends its time), into <case folder>/stacks-<label>.txt; where gdb is installed.
    void stacks(const std::string& label) {
        if (findProgram("gdb").empty() || !nibwise().running()) return;
        for (int i = 0; i < 3; ++i) {
            run("gdb", {"-p", std::to_string(nibwise().pid()), "-batch", "-ex", "thread apply all bt 30"},
                "stacks-" + label + ".txt");
            std::this_thread::sleep_for(1s);
        }
    }

    fs::path settingsFile() {
        return session().configHome() / "nibwise" / "Preferences" / "com.quorvale.NibwiseV4.plist";
    }

    NibwiseProcess& start(const GuideKind& kind) {
        const bool olderBar = chance(0.5);
        const int layoutRoll = uniform(0, 9);
        layout_ = layoutRoll < 4 ? PanelLayout::everySection
                  : layoutRoll < 7 ? PanelLayout::presetsAlone
                                   : PanelLayout::recordingAlone;
        note(std::string("start: ") + kind.name + (olderBar ? ", older bar" : "") + ", " + layoutName(layout_));
        kept_.reset();
        hiddenFor_ = 0;
        preferencesWidth_ = 0;
        NibwiseOptions options;
        // A toolkit warning in the log comes with the toolkit's calls that led to it (the reader's
        // way from a seed that does not replay to the cause).
        options.environment["QT_MESSAGE_PATTERN"] =
            "%{if-category}%{category}: %{endif}%{message}"
            "%{if-warning} (called from: %{backtrace depth=25 separator=\" < \"})%{endif}";
        const int rays = GetParam().rays;
        // A fresh start for each kind of guide: the hands' changes of the last one left out.
        std::error_code ec;
        fs::remove(settingsFile(), ec);
        options.defaults = [&, rays, olderBar](platform::UserDefaults& d) {
            d.setBool("powerEnabled", true);
            d.setInteger("perspectiveRayAmount", rays);
            d.setDouble("frameBoundsOriginX", 200);
            d.setDouble("frameBoundsOriginY", 150);
            d.setDouble("frameBoundsWidth", 500);
            d.setDouble("frameBoundsHeight", 350);
            d.setDouble("v4PanelPositionX", layout_ == PanelLayout::everySection ? 960 : 700);
            d.setDouble("v4PanelPositionY", 20);
            const PanelLayout layout = layout_;
            if (layout == PanelLayout::presetsAlone) d.setStringArray("v4ExpandedSections", {"presets"});
            else if (layout == PanelLayout::recordingAlone) d.setStringArray("v4ExpandedSections", {"recordingPlayback"});
            else
                d.setStringArray("v4ExpandedSections", {"presets", "recordingPlayback", "smoothing", "pressureMapping",
                                                        "modulation", "rulers", "perspective", "grids"});
            d.setBool("legacyMenuBar", olderBar);
            writeShortcuts(d);
            kind.write(d);
            SettingsStore settings(&d);
            const auto snapshot = PresetSnapshot::capturePresetSnapshot(settings);
            PresetGroup folder{platform::Uuid::random(), "Folder", false, {}};
            for (int i = 0; i < 4; ++i) folder.presets.push_back({platform::Uuid::random(), "Member " + std::to_string(i), snapshot});
            std::vector<PresetListEntry> entries{PresetListEntry::group(folder)};
            for (int i = 0; i < 12; ++i)
                entries.push_back(PresetListEntry::preset({platform::Uuid::random(), "Preset " + std::to_string(i), snapshot}));
            PresetManager(&d).saveEntries(entries);
        };
        trigger_ = (session().folder() / "pen-stroke").string();
        QPoint from(uniform(100, 800), uniform(100, 700)), to(uniform(100, 800), uniform(100, 700));
        // Half the runs the pen begins on a handle of the guide (or the frame's corner), a little off.
        if (chance(0.5)) {
            std::vector<QPoint> places{{200, 150}, {700, 150}, {200, 500}, {700, 500}};
            for (const auto& p : kind.points) places.push_back(QPoint(int(p.x()), x().screenSize().height() - int(p.y())));
            from = places[std::size_t(uniform(0, int(places.size()) - 1))] + QPoint(uniform(-6, 6), uniform(-6, 6));
            note("the pen begins on a handle at " + at(from));
        }
        options.arguments = {"--input=simulated:stroke=" + std::to_string(from.x()) + "," + std::to_string(from.y()) + "," +
                             std::to_string(to.x()) + "," + std::to_string(to.y()) + "," + trigger_};
        nibwise_.reset();
        logSeen_ = std::size_t(fs::exists(session().folder() / "nibwise.log") ? fs::file_size(session().folder() / "nibwise.log") : 0);
        return startNibwise(options);
    }

    // The program's windows a hand can reach: shown, on the screen, not the overlay's.
    std::vector<XWindowInfo> targets() {
        std::vector<XWindowInfo> out;
        const QRect screen(QPoint(0, 0), x().screenSize());
        for (const auto& w : nibwise().windows())
            if (w.viewable && !isOverlay(w) && w.geometry.width() > 8 && w.geometry.height() > 8 &&
                screen.intersects(w.geometry) && w.role != "MouseCatcher")
                out.push_back(w);
        return out;
    }
    QPoint somewhereIn(const QRect& r) {
        const QRect on = r.intersected(QRect(QPoint(0, 0), x().screenSize()));
        if (on.isEmpty()) return QPoint(std::clamp(r.center().x(), 0, x().screenSize().width() - 1),
                                        std::clamp(r.center().y(), 0, x().screenSize().height() - 1));
        return QPoint(uniform(on.left(), on.right()), uniform(on.top(), on.bottom()));
    }
    // Whether a press at `at` reaches one of the program's windows (not a frame's title bar,
    // whose right button opens the window manager's menu).
    bool oursAt(QPoint at) { return roleAt(at) != kNotOurs; }
    // The role of the program's window a press at `at` reaches (kNotOurs else).
    static constexpr const char* kNotOurs = "another program's window";
    std::string roleAt(QPoint at) {
        const XWindowId under = x().windowUnderPoint(at);
        std::string role = kNotOurs;
        for (const auto& w : nibwise().windows())
            if (w.viewable && x().isInside(under, w.id)) role = w.role;
        return role;
    }
    // Places of the guide's handles on the screen, from what the program stored last.
    std::vector<QPoint> handles(const GuideKind& kind) {
        const int height = x().screenSize().height();
        std::vector<QPoint> out;
        if (!readable()) return out;
        auto& d = nibwise().storedDefaults();
        const double fx = d.doubleForKey("frameBoundsOriginX"), fy = d.doubleForKey("frameBoundsOriginY");
        const double fw = d.doubleForKey("frameBoundsWidth"), fh = d.doubleForKey("frameBoundsHeight");
        for (const auto& c : {QPointF(fx, fy), QPointF(fx + fw, fy), QPointF(fx, fy + fh), QPointF(fx + fw, fy + fh),
                              QPointF(fx + fw / 2, fy + fh / 2)})
            out.push_back(c.toPoint());
        if (*kind.pointsKey) {
            const auto data = d.dataForKey(kind.pointsKey);
            if (data) {
                if (std::string(kind.pointsKey) == "rulerPoint") {
                    if (const auto p = unarchiveRulerPoint(*data)) out.push_back(QPoint(int(p->position.x), height - int(p->position.y)));
                } else if (const auto points = unarchiveSetting<RulerPointList>(*data)) {
                    for (const auto& p : *points)
                        if (p) out.push_back(QPoint(int(p->position.x), height - int(p->position.y)));
                }
            }
        }
        return out;
    }

    // The settings file reads as a property list (or is not written yet), and nothing was set aside.
    bool readable() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(settingsFile().parent_path(), ec))
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
                fail("the settings file was set aside: " + entry.path().string());
                return false;
            }
        if (!fs::exists(settingsFile())) return true;
        std::ifstream in(settingsFile(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const auto read = platform::PropertyList::fromBytes(bytes.str());
        if (!read || !read->isDictionary()) {
            fail("the settings file does not read: " + read.error);
            return false;
        }
        return true;
    }

    // Reads the program's log from where the last look ended: keeps each line's shape for the
    // reader and fails on a fault's line.
    void scanLog() {
        const std::string log = nibwise().log();
        std::size_t at = logSeen_;
        for (std::size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = log.substr(at, end - at);
            shapes_[lineShape(line)] += 1;
            if (faultLine(line)) {
                logSeen_ = end + 1;
                fail("the program's log says: " + line);
                return;
            }
        }
        logSeen_ = at;
    }

    // Every window of the program lies above the overlay (a restack under way gets two seconds).
    // Not while the update check's alert shows: the program's raised windows are at the normal
    // level then (the panel and the preferences without their keep-above state), and the overlay
    // lies over them.
    void checkStacking() {
        const auto above = [&] {
            const auto windows = nibwise().windows();
            for (const auto& w : windows)
                if ((w.role == "V4PanelWindow" || w.role == "V4PrefsWindow") && w.viewable &&
                    !x().hasNetState(w.id, "_NET_WM_STATE_ABOVE")) {
                    ++unchecked_;
                    return true;
                }
            for (const auto& overlay : windows) {
                if (!overlay.viewable || !isOverlay(overlay)) continue;
                for (const auto& w : windows)
                    if (w.viewable && !w.overrideRedirect && !isOverlay(w) && w.role != "MouseCatcher" &&
                        w.topLevel != overlay.topLevel && !x().isAbove(w.id, overlay.id)) {
                        stackingFault_ = w.role + " \"" + w.title + "\" (" + std::to_string(w.id) + ") lies under the overlay's " +
                                         overlay.role + " (" + std::to_string(overlay.id) + ")";
                        return false;
                    }
            }
            return true;
        };
        if (!x().waitUntil(above, settleAfterDesktopChange() ? 6s : 2s)) fail(stackingFault_);
    }

    // The program runs and answers; a hand that quit it (the older bar's close button, "Restart
    // Nibwise now") gets it started again.
    bool alive(const GuideKind& kind) {
        if (!nibwise().running()) {
            const auto status = nibwise().exitStatus();
            scanLog();
            if (failed_) return false;
            if (!status || *status != 0) {
                fail("the program ended with status " + (status ? std::to_string(*status) : "?"));
                return false;
            }
            // A start that the program made itself: ended here (it is ours, on our display).
            x().waitUntil([&] { return !nibwiseProcessesOnDisplay(session().display()).empty(); }, 2s);
            for (const auto& [pid, argv] : nibwiseProcessesOnDisplay(session().display())) {
                note("the program started again by itself: " + std::to_string(pid) + " ended");
                ::kill(pid, SIGTERM);
            }
            x().waitUntil([&] { return nibwiseProcessesOnDisplay(session().display()).empty(); }, 10s);
            note("the program quit (a hand asked it to)");
            ++quits_;
            if (!readable()) return false;
            checkKept();
            if (failed_) return false;
            start(kind);
            if (!nibwise().running()) {
                fail("the program did not start again");
                return false;
            }
        }
        std::optional<XWindowInfo> any;
        for (const auto& w : nibwise().windows())
            if (w.role == "V4PanelWindow" && !w.overrideRedirect) any = w;
        if (any && !x().roundTripWith(any->id, 5s)) {
            if (!nibwise().running()) return alive(kind);
            stacks("busy");
            // Whether the X server kept it waiting (the program asks the server for much).
            const long busy = server_->takeLongest();
            fail("the program did not answer a ping within 5 s (the X server's longest busy wait meanwhile " +
                 std::to_string(busy) + " ms, longest wait " + std::to_string(server_->takeLongestWait()) + " ms)");
            return false;
        }
        const long longest = server_->takeLongest(), wait = server_->takeLongestWait();
        if (longest > 1000) {
            fail("the X server was busy for " + std::to_string(longest) + " ms on end (a round trip waited " +
                 std::to_string(wait) + " ms)");
            return false;
        }
        longestServerWait_ = std::max(longestServerWait_, longest);
        return true;
    }

    // ---- What the hands know of the program's windows -------------------------------------------

    // The guides' overlay (a screen's size, at a screen's corner; the role of the platform's window).
    bool isOverlay(const XWindowInfo& w) const {
        if (w.role != "Window" && w.role != "OverlayGuidesWindow") return false;
        if (w.geometry.width() < 400 || w.geometry.height() < 400) return false;
        if (w.geometry.topLeft() == QPoint(0, 0)) return true;
        for (const auto& screen : screens_)
            if (w.geometry.topLeft() == screen.topLeft()) return true;
        return false;
    }
    std::optional<XWindowInfo> shown(const std::string& role) {
        for (const auto& w : nibwise().windows())
            if (w.role == role && w.viewable) return w;
        return std::nullopt;
    }
    // The panel where the hands know its parts: shown and floating (not docked, not minimised).
    std::optional<QRect> floatingPanel() {
        const auto p = shown("V4PanelWindow");
        if (!p || p->geometry.height() < 200 || p->geometry.height() >= x().screenSize().height() - 4) return std::nullopt;
        return p->geometry;
    }
    // Waits until the program has handled what was sent to it so far.
    void settle() {
        for (const auto& w : nibwise().windows())
            if ((w.role == "V4PanelWindow" || w.role == "V4PrefsWindow") && !w.overrideRedirect) {
                x().roundTripWith(w.id, 5s);
                return;
            }
    }
    // A drag paced like a hand (a drag handed to the window system needs the moves to come apart).
    void pacedDrag(QPoint from, QPoint to, int steps) {
        x().movePointer(from);
        x().pressButton();
        for (int i = 1; i <= steps; ++i) {
            x().movePointer(from + (to - from) * i / steps);
            std::this_thread::sleep_for(15ms);
        }
        x().releaseButton();
    }
    void startPen() {
        fs::remove(trigger_ + ".done");
        std::ofstream(trigger_).flush();
    }
    void waitForPen() {
        x().waitUntil([&] { return fs::exists(trigger_ + ".done") || !nibwise().running(); }, 5s);
    }
    static std::string at(QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }

    // The preferences keep the width they first showed with: the program fits only their height,
    // and the window manager may not resize them (a double click on their title bar maximised them once).
    void checkPreferencesWidth() {
        const auto prefs = shown("V4PrefsWindow");
        if (!prefs || failed_) return;
        if (!preferencesWidth_) preferencesWidth_ = prefs->geometry.width();
        else if (prefs->geometry.width() != preferencesWidth_)
            fail("the preferences are " + std::to_string(prefs->geometry.width()) + " wide, not " +
                 std::to_string(preferencesWidth_) + " as they first showed");
    }

    // ---- What is kept: presets and recordings ---------------------------------------------------

    // A hand that could have deleted a preset or a recording: a click, a key, a menu's item.
    void mayDelete() {
        lastMayDelete_ = std::chrono::steady_clock::now();
        lastMayDeleteStep_ = step_;
    }
    struct Kept {
        int presets = 0;
        int recordings = 0;
        std::multiset<std::string> titles;  // the presets' titles (the panel's list, the older bar's)
    };
    std::optional<Kept> keptNow() {
        if (!readable()) return std::nullopt;
        Kept k;
        const PresetManager presets(&nibwise().storedDefaults());
        for (const auto& e : presets.loadEntries()) {
            if (e.isGroup())
                for (const auto& p : e.groupValue().presets) k.titles.insert(p.title);
            else
                k.titles.insert(e.presetValue().title);
        }
        for (const auto& p : presets.legacyPresets())
            k.titles.insert("older bar: " + (p ? p->title.value_or("(untitled)") : "(unreadable)"));
        k.presets = int(k.titles.size());
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(session().folder() / "data" / "Nibwise" / "Recordings", ec))
            k.recordings += entry.path().extension() == ".nwrec";
        return k;
    }
    // No preset nor recording is gone but where a hand could have deleted it in the last few
    // actions or seconds (the program stores a deletion a moment later).
    void checkKept() {
        const auto now = keptNow();
        if (!now || failed_) return;
        if (kept_) {
            // A deletion reaches the settings file a moment later, after a dialog even later.
            const bool byHand = lastMayDeleteStep_ + 5 >= step_ || std::chrono::steady_clock::now() - lastMayDelete_ < 15s;
            const auto compare = [&](int before, int after, const std::string& what) {
                if (after >= before) return;
                if (byHand) {
                    note(what + " deleted by a hand: " + std::to_string(before) + " -> " + std::to_string(after));
                    deletedByHand_ += before - after;
                    return;
                }
                fail(std::to_string(before - after) + " " + what + " lost (" + std::to_string(before) + " before, " +
                     std::to_string(after) + " now) where no hand could delete one");
            };
            compare(kept_->presets, now->presets, "presets");
            if (now->presets < kept_->presets) {
                std::multiset<std::string> gone;
                std::set_difference(kept_->titles.begin(), kept_->titles.end(), now->titles.begin(), now->titles.end(),
                                    std::inserter(gone, gone.begin()));
                for (const auto& title : gone) note("  gone: \"" + title + "\"");
                screenshot("deleted-" + std::to_string(step_));
            }
            compare(kept_->recordings, now->recordings, "recordings");
        }
        kept_ = now;
    }

    // ---- The desktop changing under the program -------------------------------------------------

    bool run(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& output = "desktop-changes.log") {
        std::vector<std::string> argv{findProgram(program)};
        if (argv.front().empty()) return false;
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess p({argv, session().environment(), (session().folder() / output).string()});
        return p.waitForExit(15s) && p.exitStatus() == 0;
    }
    static std::string modeName(QSize m) { return std::to_string(m.width()) + "x" + std::to_string(m.height()); }
    static std::string monitorGeometry(const QRect& r) {
        // Pixels and millimetres at 96 dpi.
        return std::to_string(r.width()) + "/" + std::to_string(r.width() * 254 / 960) + "x" + std::to_string(r.height()) +
               "/" + std::to_string(r.height() * 254 / 960) + "+" + std::to_string(r.x()) + "+" + std::to_string(r.y());
    }
    // Adds the modes the hands switch between to the screen's output and starts at the first.
    void prepareModes() {
        for (const QSize& m : kModes) {
            const std::string w = std::to_string(m.width()), h = std::to_string(m.height());
            if (!run("xrandr", {"--newmode", modeName(m), "0", w, "0", "0", "0", h, "0", "0", "0"}) ||
                !run("xrandr", {"--addmode", "screen", modeName(m)})) {
                note("the mode " + modeName(m) + " cannot be added: the screen keeps its size");
                return;
            }
        }
        modes_ = setMode(kModes[0]);
    }
    bool setMode(QSize m) {
        join();
        if (!run("xrandr", {"--output", "screen", "--mode", modeName(m), "--fb", modeName(m)})) return false;
        x().waitUntil([&] { return x().screenSize() == m; }, 5s);
        screens_ = {QRect(QPoint(0, 0), x().screenSize())};
        return true;
    }
    // Two monitors side by side on the one screen, or one again.
    void split() {
        const QSize root = x().screenSize();
        const int left = root.width() * uniform(35, 65) / 100;
        const QRect a(0, 0, left, root.height()), b(left, 0, root.width() - left, root.height());
        if (!run("xrandr", {"--setmonitor", "NW-A", monitorGeometry(a), "screen"}) ||
            !run("xrandr", {"--setmonitor", "NW-B", monitorGeometry(b), "none"}))
            return;
        split_ = true;
        screens_ = {a, b};
    }
    void join() {
        if (!split_) return;
        run("xrandr", {"--delmonitor", "NW-B"});
        run("xrandr", {"--delmonitor", "NW-A"});
        split_ = false;
        screens_ = {QRect(QPoint(0, 0), x().screenSize())};
    }
    bool setLayout(const KeyboardLayout& l) {
        std::vector<std::string> arguments{"-layout", l.layout};
        if (*l.variant) arguments.insert(arguments.end(), {"-variant", l.variant});
        const bool set = run("setxkbmap", arguments);
        // The server compiles the keymap (xkbcomp) before it answers anyone: over a second on a
        // loaded machine, which is not the program's doing.
        server_->forgive();
        return set;
    }
    bool settleAfterDesktopChange() const { return std::chrono::steady_clock::now() - desktopChangedAt_ < 10s; }
    bool windowManagerJustReplaced() const { return std::chrono::steady_clock::now() - windowManagerReplacedAt_ < 10s; }
    // Every window of the program that shows lies on a screen (an animation under way gets 5 s).
    void checkOnScreens(const std::string& change) {
        std::string off;
        const auto allOn = [&] {
            for (const auto& w : nibwise().windows()) {
                if (!w.viewable || isOverlay(w) || w.role == "MouseCatcher" || w.geometry.width() <= 1) continue;
                bool on = false;
                for (const auto& screen : screens_) {
                    const QRect in = screen.intersected(w.geometry);
                    // Some of it, 8 pixels each way (or all of it: the notch's bar and the dock
                    // indicator are thinner).
                    on = on || (in.width() >= std::min(8, w.geometry.width()) &&
                                in.height() >= std::min(8, w.geometry.height()));
                }
                if (!on) {
                    off = w.role + " \"" + w.title + "\" at " + at(w.geometry.topLeft()) + " " + modeName(w.geometry.size());
                    return false;
                }
            }
            return true;
        };
        if (!x().waitUntil(allOn, 5s)) fail("after " + change + ": " + off + " lies on no screen");
    }
    void changeDesktop() {
        desktopChangedAt_ = std::chrono::steady_clock::now();
        ++desktopChanges_;
        const int roll = uniform(0, 9);
        if (roll < 2 && modes_) {
            const QSize m = pick(kModes);
            note("screen mode " + modeName(m));
            if (!setMode(m)) note("xrandr refused the mode");
            checkOnScreens("the screen's mode changed to " + modeName(m));
        } else if (roll < 4) {
            note(split_ ? "monitors joined" : "screen split into two monitors");
            if (split_) join();
            else split();
            std::string layout;
            for (const auto& screen : screens_) layout += " " + at(screen.topLeft()) + " " + modeName(screen.size());
            checkOnScreens("the monitors changed to" + layout);
        } else if (roll < 6) {
            const auto& l = pick(kLayouts);
            note(std::string("keyboard layout ") + l.layout + " " + l.variant);
            if (setLayout(l)) {
                keyboard_ = std::string(l.layout) + l.variant;
                layoutNow_ = l;
            }
        } else if (roll < 7) {
            const bool on = session().compositorRunning();
            note(on ? "compositor stopped" : "compositor started");
            if (on) session().stopCompositor();
            else session().startCompositor();
        } else if (roll < 8) {
            const std::string openbox = findProgram("openbox");
            if (openbox.empty()) return;
            note("window manager replaced");
            windowManagerReplacedAt_ = std::chrono::steady_clock::now();
            std::erase_if(windowManagers_, [](ChildProcess& p) { return !p.running(); });
            windowManagers_.emplace_back(ChildProcess::Options{{openbox, "--replace", "--sm-disable"},
                                                               session().environment(),
                                                               (session().folder() / "window-managers.log").string()});
            if (!x().waitForWindowManagerToManage(20s)) fail("the new window manager did not take windows in hand");
        } else {
            const QRgb colour = qRgb(uniform(0, 255), uniform(0, 255), uniform(0, 255));
            note("wallpaper " + std::to_string(colour & 0xffffff));
            x().paintDesktop(colour);
        }
    }

    // ---- Hands that know where things are -------------------------------------------------------

    void preferencesHands() {
        auto prefs = shown("V4PrefsWindow");
        if (!prefs) {
            const auto panel = floatingPanel();
            if (!panel) return;
            note("gear");
            x().click(panel->topLeft() + QPoint(175, 22));
            prefs = nibwise().waitForWindow([](const XWindowInfo& w) { return w.role == "V4PrefsWindow"; }, 3s);
            if (!prefs) return;
        }
        const QPoint corner = prefs->geometry.topLeft();
        const int roll = uniform(0, 11);
        if (roll >= 10) {
            // The keyboard alone: a tab, then Tab through its controls and a key on the one reached.
            const int tab = uniform(0, 3), tabs = uniform(0, 12);
            const char* keys[] = {"space", "Return", "Escape", "Up", "Down", "Left", "Right", "Home", "End", "Page_Down",
                                  "shift+Tab", "BackSpace", "Delete"};
            const std::string key = pick(keys);
            note("preferences tab " + std::to_string(tab) + ", Tab " + std::to_string(tabs) + " times, " + key);
            x().click(corner + QPoint(kTabX[tab], kTabY));
            for (int i = 0; i < tabs; ++i) x().pressKeys("Tab");
            mayDelete();
            x().pressKeys(key);
            if (chance(0.3)) x().typeText(pick(kOddTexts), 5ms);
        } else if (roll < 3) {
            const int tab = uniform(0, 3);
            note("preferences tab " + std::to_string(tab));
            x().click(corner + QPoint(kTabX[tab], kTabY));
        } else if (roll < 6) {
            // A shortcut's recorder given keys: the hands' own, another shortcut's, one that clears.
            x().click(corner + QPoint(kTabX[2], kTabY));
            settle();
            const QRect g = x().geometry(prefs->id);
            if (g.width() < 100 || g.height() < 120) return;
            const QPoint recorder = somewhereIn(QRect(g.left() + g.width() / 2, g.top() + 60, g.width() / 2 - 10, g.height() - 80));
            std::string keys;
            switch (uniform(0, 3)) {
            case 0: keys = std::string(pick(kModifiers)) + pick(kKeys); break;
            case 1: keys = shortcutCombination(std::size_t(uniform(0, int(std::size(kShortcutNames)) - 1))); break;
            case 2: keys = std::string("ctrl+alt+") + pick(kKeys); break;
            default: keys = chance(0.5) ? "BackSpace" : "Escape"; break;
            }
            note("shortcut recorder " + at(recorder) + " given " + keys);
            x().click(recorder);
            x().pressKeys(keys);
        } else {
            x().click(corner + QPoint(kTabX[1], kTabY));
            settle();
            if (chance(0.5)) {
                note("add application");
                x().click(corner + kAddApplication);
            } else {
                const QPoint remove = corner + kApplicationRows + QPoint(uniform(560, 600), 17 + kApplicationPitch * uniform(0, 4));
                note("remove application " + at(remove));
                x().click(remove);
            }
        }
    }

    QPoint row(const QRect& panel, int index, int x = kTitleX) const {
        return panel.topLeft() + QPoint(x, kListTop + index * kRowPitch + 12);
    }
    // A transfer dialog: cancelled, or confirmed with a file of the case's folder typed in.
    void transferDialog(const QRect& panel, bool exporting) {
        note(exporting ? "export" : "import");
        std::set<XWindowId> before;
        for (const auto& w : nibwise().windows())
            if (w.viewable) before.insert(w.id);
        const QPoint button = panel.topLeft() + (exporting ? kExportButton : kImportButton);
        const std::string under = roleAt(button);
        x().click(button);
        const auto dialog = nibwise().waitForWindow(
            [&](const XWindowInfo& w) {
                return !before.count(w.id) && !w.overrideRedirect && w.role != "MouseCatcher" && !isOverlay(w) &&
                       w.geometry.width() > 200 && w.geometry.height() > 100;
            },
            5s);
        if (!dialog) {
            // A window over the button takes the click; the panel's own button opening none is for a reader.
            note("no dialog (the button under " + under + ")");
            return;
        }
        x().waitUntil([&] { return x().activeWindow() == dialog->id; }, 3s);
        settle();
        // Paths are typed only on the layout the hands type with (the keys' places differ on others).
        if (keyboard_ != "us" || chance(0.4)) {
            note("dialog cancelled");
            x().pressKeys("Escape");
        } else if (exporting) {
            const fs::path file = session().folder() / "transfer" / ("presets-" + std::to_string(step_) + ".nwv4");
            note("exported to " + file.string());
            x().pressKeys("ctrl+a");
            x().typeText(file.string() + "\n", 3ms);
            exports_.push_back(file);
        } else {
            const fs::path file = exports_.empty() ? session().folder() / "transfer" / "none.nwv4"
                                                   : exports_[std::size_t(uniform(0, int(exports_.size()) - 1))];
            note("imported " + file.string());
            x().typeText(file.string() + "\n", 3ms);
        }
        if (!x().waitUntil([&] { return !x().isViewable(dialog->id); }, 5s)) {
            note("the dialog stayed: Escape");
            x().pressKeys("Escape");
        }
    }
    void presetHands() {
        const auto panel = floatingPanel();
        if (!panel) return;
        const int index = uniform(0, 9);
        const int roll = uniform(0, 99);
        if (roll < 25) {
            note("row menu " + std::to_string(index));
            x().click(row(*panel, index), 3);
            const auto menu =
                nibwise().waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.width() > 50; }, 3s);
            if (!menu) return;
            if (chance(0.3)) {
                // The menu by the keyboard: an item chosen with the arrows, or the menu let go.
                const int down = uniform(0, 4);
                const std::string key = chance(0.7) ? "Return" : "Escape";
                note("menu Down " + std::to_string(down) + " times, " + key);
                for (int i = 0; i < down; ++i) x().pressKeys("Down");
                mayDelete();
                x().pressKeys(key);
                return;
            }
            const QPoint item = somewhereIn(menu->geometry.adjusted(6, 3, -6, -3));
            note("menu item " + at(item));
            mayDelete();
            x().click(item);
            if (chance(0.6)) {  // a rename's field, given a name, then kept or given up
                settle();
                const std::string name = chance(0.5) ? pick(kOddTexts) : "Renamed " + std::to_string(step_);
                const char* end[] = {"Return", "Return", "Escape", "Tab"};
                const std::string key = pick(end);
                if (desktop_ && chance(0.3)) {
                    // The keyboard layout switched halfway through the name, and back after it.
                    const auto& l = pick(kLayouts);
                    const std::size_t half = name.size() / 2;
                    note("name \"" + name + "\" " + key + ", the layout " + l.layout + " " + l.variant + " from its " +
                         std::to_string(half) + "th character");
                    x().typeText(name.substr(0, half), 5ms);
                    setLayout(l);
                    x().typeText(name.substr(half), 5ms);
                    x().pressKeys(key);
                    setLayout(layoutNow_);
                    return;
                }
                note("name \"" + name + "\" " + key);
                x().typeText(name, 5ms);
                x().pressKeys(key);
            }
        } else if (roll < 40) {
            const QPoint from = row(*panel, index), to = row(*panel, uniform(0, 10)) + QPoint(uniform(-30, 30), uniform(-13, 13));
            if (chance(0.25)) {
                // Escape halfway: the drag given up.
                note("row drag " + at(from) + " to " + at(to) + ", Escape halfway");
                x().movePointer(from);
                x().pressButton();
                for (int i = 1; i <= 10; ++i) {
                    x().movePointer(from + (to - from) * i / 10);
                    std::this_thread::sleep_for(15ms);
                    if (i == 5) x().pressKeys("Escape");
                }
                x().releaseButton();
                return;
            }
            if (chance(0.3)) {
                // A preset dropped onto the folder's header (into the folder) or onto a member's row.
                const QPoint onto = row(*panel, chance(0.6) ? 0 : uniform(1, 4)) + QPoint(uniform(-20, 40), uniform(-4, 4));
                note("row dropped onto the folder " + at(row(*panel, 5 + index % 5)) + " to " + at(onto));
                pacedDrag(row(*panel, 5 + index % 5), onto, uniform(12, 30));
                return;
            }
            note("row drag " + at(from) + " to " + at(to));
            pacedDrag(from, to, uniform(8, 30));
        } else if (roll < 47) {
            const QPoint to = other_ && other_->window() && chance(0.5) ? somewhereIn(x().geometry(other_->window()))
                                                                     : QPoint(uniform(20, 600), uniform(20, 700));
            note("row dragged out to " + at(to));
            pacedDrag(row(*panel, index), to, 40);
        } else if (roll < 55) {
            const QPoint header = row(*panel, 0, chance(0.5) ? 20 : kTitleX);
            note("folder header " + at(header));
            x().click(header);
        } else if (roll < 63) {
            note("row " + std::to_string(index) + " delete button");
            x().movePointer(row(*panel, index));
            settle();
            mayDelete();
            x().click(row(*panel, index, kDeleteX));
        } else if (roll < 71) {
            const int button = chance(0.5) ? 4 : 5, notches = uniform(1, 12);
            note("wheel over the list " + std::to_string(button == 4 ? notches : -notches));
            x().movePointer(row(*panel, index));
            for (int i = 0; i < notches; ++i) {
                x().click(row(*panel, index), button);
                std::this_thread::sleep_for(30ms);
            }
        } else if (roll < 79) {
            const bool folder = chance(0.5);
            note(folder ? "new folder" : "new preset");
            x().click(panel->topLeft() + (folder ? kNewFolderButton : kNewPresetButton));
        } else {
            transferDialog(*panel, roll < 90);
        }
    }
    void recordingHands() {
        const auto panel = floatingPanel();
        if (!panel) return;
        const QPoint corner = panel->topLeft();
        const int roll = uniform(0, 9);
        if (roll < 3) {
            note("record, the pen draws, stop");
            x().click(corner + kRecordButton);
            startPen();
            waitForPen();
            x().click(corner + kRecordButton);
        } else if (roll < 5) {
            const bool session = chance(0.5);
            note(session ? "session mode" : "stroke mode");
            x().click(corner + (session ? kSessionMode : kStrokeMode));
        } else if (roll < 7) {
            note("replay or stamp, the pen drawing");
            x().click(corner + kReplayButton);
            if (chance(0.5)) startPen();
        } else {
            const QPoint p = corner + QPoint(uniform(20, 230), uniform(195, 330));
            note("recording list " + at(p));
            mayDelete();
            x().click(p);
        }
    }
    void oddText() {
        const auto windows = targets();
        if (windows.empty()) return;
        const auto& w = windows[std::size_t(uniform(0, int(windows.size()) - 1))];
        const QPoint p = somewhereIn(w.geometry);
        const std::string text = pick(kOddTexts);
        note("odd text \"" + text + "\" at " + w.role + "@" + at(p));
        mayDelete();
        x().click(p);
        if (chance(0.5)) x().click(p);  // a field that edits on a double click
        if (chance(0.5)) x().pressKeys("ctrl+a");
        x().typeText(text, 5ms);
        x().pressKeys(chance(0.7) ? "Return" : "Tab");
    }
    void panelHands() {
        const int roll = uniform(0, 9);
        if (roll < 2) {
            note("hiding cycle");
            x().pressKeys(kToggleHiding);
            return;
        }
        const auto p = shown("V4PanelWindow");
        if (!p || p->overrideRedirect) return;
        const QRect g = p->geometry;
        const QSize screen = x().screenSize();
        if (g.height() >= screen.height() - 4) {
            const QPoint from = g.center(), to = from + QPoint(g.center().x() < screen.width() / 2 ? 600 : -600, uniform(-100, 100));
            note("undock " + at(from) + " to " + at(to));
            pacedDrag(from, to, 30);
        } else if (roll < 7) {
            // To an edge of one of the monitors (the one it is on, or across to the other).
            const bool left = chance(0.5);
            const QRect monitor = screens_.empty() ? QRect(QPoint(0, 0), screen)
                                                   : screens_[std::size_t(uniform(0, int(screens_.size()) - 1))];
            const QPoint from = g.topLeft() + QPoint(120, 12),
                         to(left ? monitor.left() + 1 : monitor.right() - 1, uniform(100, screen.height() - 100));
            note(std::string("dock ") + (left ? "left" : "right") + " at " + at(to));
            pacedDrag(from, to, 30);
        } else {
            const QPoint from = g.topLeft() + QPoint(120, 12), to(uniform(100, screen.width() - 100), uniform(20, screen.height() - 100));
            note("panel moved to " + at(to));
            pacedDrag(from, to, 20);
        }
    }
    // The older bar's popovers: a button of its row, then its controls (sliders and curves
    // dragged, fields given odd text).
    void olderBarHands() {
        const auto bar = shown("MenuContainerWindow");
        if (!bar) {
            oddText();
            return;
        }
        const QPoint button = bar->geometry.topLeft() + QPoint(uniform(40, 740), 192);
        note("older bar button " + at(button));
        mayDelete();
        x().click(button);
        settle();
        for (int i = uniform(1, 4); i > 0; --i) {
            const QRect area = x().geometry(bar->id);
            if (!x().isViewable(bar->id) || area.isEmpty()) return;
            const QPoint p = somewhereIn(area);
            switch (uniform(0, 3)) {
            case 3: {
                // The wheel over a slider, a curve or a list of the popover.
                const int button = chance(0.5) ? 4 : 5, notches = uniform(1, 8);
                note("popover wheel " + std::to_string(button == 4 ? notches : -notches) + " at " + at(p));
                x().movePointer(p);
                for (int n = 0; n < notches; ++n) {
                    x().click(p, button);
                    std::this_thread::sleep_for(20ms);
                }
                break;
            }
            case 0: {
                const QPoint to = p + QPoint(uniform(-120, 120), uniform(-80, 80));
                note("popover drag " + at(p) + " to " + at(to));
                pacedDrag(p, to, uniform(3, 12));
                break;
            }
            case 1:
                note("popover click " + at(p));
                mayDelete();
                x().click(p);
                break;
            default: {
                const std::string text = pick(kOddTexts);
                note("popover field " + at(p) + " \"" + text + "\"");
                mayDelete();
                x().click(p);
                x().click(p);
                x().typeText(text, 5ms);
                x().pressKeys("Return");
            }
            }
        }
    }
    // A dialog of the program shows (an alert, a file or colour dialog): a framed window of none of
    // the roles the program gives its own.
    bool dialogShown() {
        for (const auto& w : nibwise().windows())
            if (w.viewable && !w.overrideRedirect && w.role.empty() && !isOverlay(w)) return true;
        return false;
    }
    // The program's menus and drop-down lists that show (a key of a walk opened one): a click
    // elsewhere closes such a one and ends there, as the toolkit's menus do.
    std::vector<XWindowInfo> openMenus() {
        std::vector<XWindowInfo> menus;
        for (const auto& w : nibwise().windows()) {
            if (!w.viewable || !isPopUp(w) || isOverlay(w) || !w.role.empty()) continue;
            const auto types = x().atomNames(w.id, "_NET_WM_WINDOW_TYPE");
            if (std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_TOOLTIP") == types.end()) menus.push_back(w);
        }
        return menus;
    }
    // ---- A place of the other program a hand can click ----------------------------------------

    // The window just below the root that holds `window` (its frame under a window manager).
    XWindowId topLevelOf(XWindowId window) {
        for (int guard = 0; guard < 64 && window; ++guard) {
            const XWindowId parent = x().parentOf(window);
            if (!parent || parent == x().root()) return window;
            window = parent;
        }
        return 0;
    }
    // Whose a top-level window is, for the reader: the program's (its role), the other program's,
    // or a stranger's (its class, title and place).
    std::string whose(XWindowId top, const std::vector<XWindowInfo>& ours) {
        for (const auto& w : ours)
            if (w.topLevel == top)
                return "the program's " + (w.role.empty() ? std::string("unnamed window") : w.role) +
                       (isOverlay(w) ? " (the overlay)" : "") + " at " + at(w.geometry.topLeft());
        if (other_->window() && x().isInside(other_->window(), top)) return "the other program";
        const auto i = x().info(top);
        if (!i) return "window " + std::to_string(top) + " (gone)";
        return "window " + std::to_string(top) + " class \"" + i->wmClass + "\" title \"" + i->title + "\"" +
               (i->overrideRedirect ? " override-redirect" : "") + " at " + at(i->geometry.topLeft()) + " " +
               std::to_string(i->geometry.width()) + "x" + std::to_string(i->geometry.height());
    }
    // The part of `area` where a press reaches what lies under the windows stacked above the
    // top-level window `below`: `area` less the input shapes (where they take the pointer) of the
    // viewable windows above it in the X server's stacking, which go into `covers`.
    QRegion uncoveredAbove(XWindowId below, QRegion area, std::vector<XWindowId>& covers) {
        const auto order = x().stackingBottomToTop();
        auto above = std::find(order.begin(), order.end(), below);
        if (above == order.end()) return {};
        for (++above; above != order.end() && !area.isEmpty(); ++above) {
            if (!x().isViewable(*above)) continue;
            const QRegion taken = x().shape(*above, XClient::ShapeKind::input) & area;
            if (taken.isEmpty()) continue;
            area -= taken;
            covers.push_back(*above);
        }
        return area;
    }
    // Why a window of another client is not viewable, as the X server and the window manager
    // tell: gone, unmapped, inside an unmapped frame, minimised, on another desktop, or the
    // desktop shown.
    std::string whyNotShown(XWindowId window) {
        const auto i = x().info(window);
        if (!i) return "gone";
        std::string why = x().isViewable(i->topLevel) ? "its frame shown" : "its frame " + std::to_string(i->topLevel) + " not shown";
        // WM_STATE is of its own type: read as any.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x().display(), window, x().atom("WM_STATE"), 0, 2, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success && data) {
            if (format == 32 && count > 0) {
                const long state = reinterpret_cast<const long*>(data)[0];
                why += state == 3 ? ", minimised" : state == 0 ? ", withdrawn" : ", normal";
            }
            XFree(data);
        }
        for (const auto& state : x().atomNames(window, "_NET_WM_STATE")) why += ", " + state;
        const auto desktop = x().cardinals(window, "_NET_WM_DESKTOP"), current = x().cardinals(x().root(), "_NET_CURRENT_DESKTOP");
        if (!desktop.empty() && !current.empty() && desktop.front() != current.front())
            why += ", on desktop " + std::to_string(desktop.front()) + " while " + std::to_string(current.front()) + " shows";
        const auto showing = x().cardinals(x().root(), "_NET_SHOWING_DESKTOP");
        if (!showing.empty() && showing.front()) why += ", the desktop shown";
        if (windowManagerJustReplaced()) why += ", the window manager just replaced";
        return why;
    }
    // A key the window manager takes for itself (ctrl+alt+Right, given to a shortcut recorder)
    // can switch the desktop, where the other program's window is not: a hand switches back, as
    // with a pager. True when it asked to.
    bool showDesktopOf(XWindowId window) {
        const auto desktop = x().cardinals(window, "_NET_WM_DESKTOP"), current = x().cardinals(x().root(), "_NET_CURRENT_DESKTOP");
        if (desktop.empty() || current.empty() || desktop.front() == current.front() || desktop.front() == 0xFFFFFFFFu)
            return false;
        note("the other program's window is on desktop " + std::to_string(desktop.front()) + ", desktop " +
             std::to_string(current.front()) + " shows: switched back");
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = x().root();
        e.xclient.message_type = x().atom("_NET_CURRENT_DESKTOP");
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(desktop.front());
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x().display(), x().root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        x().sync();
        return true;
    }
    // The pieces of a region, the largest first.
    static std::vector<QRect> largestFirst(const QRegion& region) {
        std::vector<QRect> pieces(region.begin(), region.end());
        std::sort(pieces.begin(), pieces.end(), [](const QRect& a, const QRect& b) {
            return a.width() * a.height() > b.width() * b.height();
        });
        return pieces;
    }
    // A place of the other program's window that no window covers, checked with the X server
    // (the window a press there reaches). Where the program's windows cover all of it, the other
    // program's window is moved to a free part of the screen first, as a user drags a window
    // into sight; where none is free, or the other program's window is not shown, the reason goes
    // into hands.log and there is no place.
    std::optional<QPoint> otherProgramSpot() {
        const XWindowId other = other_->window();
        const QRegion screen(QRect(QPoint(0, 0), x().screenSize()));
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto info = x().info(other);
            if (info && !info->viewable && showDesktopOf(other))
                x().waitUntil([&] { return (info = x().info(other)) && info->viewable; }, 2s);
            if (!info || !info->viewable) {
                note("no place of the other program: its window is not shown (" + whyNotShown(other) + ")");
                return std::nullopt;
            }
            std::vector<XWindowId> covers;
            const QRegion free = uncoveredAbove(info->topLevel, QRegion(info->geometry) & screen, covers);
            std::string mismatch;
            const auto pieces = largestFirst(free);
            for (std::size_t i = 0; i < std::min<std::size_t>(pieces.size(), 4); ++i) {
                const QRect& piece = pieces[i];
                const int margin = std::min(8, (std::min(piece.width(), piece.height()) - 1) / 2);
                const QPoint spot = somewhereIn(piece.adjusted(margin, margin, -margin, -margin));
                XWindowId under = x().windowUnderPoint(spot);
                // The program's overlay follows the pointer to its screen: asked again once the
                // program has seen the pointer there and had time to move it.
                if (x().isInside(under, other)) {
                    settle();
                    std::this_thread::sleep_for(300ms);
                    settle();
                    under = x().windowUnderPoint(spot);
                }
                if (x().isInside(under, other)) return spot;
                // The stacking and the shapes said free; the server says otherwise (a window
                // mapped or moved meanwhile).
                mismatch = "at " + at(spot) + " a press reaches " + whose(topLevelOf(under), nibwise().windows());
            }
            const auto ours = nibwise().windows();
            std::string coveredBy;
            for (const XWindowId w : covers) coveredBy += (coveredBy.empty() ? "" : ", ") + whose(w, ours);
            if (!mismatch.empty()) {
                note("no place of the other program: the stacking leaves some of it free, but " + mismatch);
                return std::nullopt;
            }
            if (info->geometry.intersected(screen.boundingRect()).isEmpty())
                coveredBy = "none: it lies off the screen at " + at(info->geometry.topLeft());
            // The overlay takes every press on the screen the pointer is on while a point or a
            // frame waits to be placed or a stamp is armed, and follows the pointer to another
            // screen: wherever the other program's window went, the overlay would take the click.
            for (const XWindowId w : covers)
                for (const auto& mine : ours)
                    if (mine.topLevel == w && isOverlay(mine) &&
                        ((QRegion(info->geometry) & screen) - x().shape(w, XClient::ShapeKind::input)).isEmpty()) {
                        note("no place of the other program: the overlay takes every press over it (" + coveredBy + ")");
                        return std::nullopt;
                    }
            if (attempt > 0) {
                note("no place of the other program even after the move (covered by " + coveredBy + ")");
                return std::nullopt;
            }
            // Where on the screen the other program's window would lie uncovered.
            std::vector<XWindowId> anywhere;
            const auto room = largestFirst(uncoveredAbove(info->topLevel, screen, anywhere));
            if (room.empty() || room.front().width() < 64 || room.front().height() < 64) {
                note("no place of the other program (covered by " + coveredBy +
                     ") and no room on the screen to move it to");
                return std::nullopt;
            }
            const QPoint to = room.front().topLeft() + QPoint(4, 4);
            note("the other program's window covered (by " + coveredBy + "): moved to " + at(to));
            const QPoint before = info->geometry.topLeft();
            XMoveWindow(x().display(), other, to.x(), to.y());
            x().sync();
            x().waitUntil([&] { return x().geometry(other).topLeft() != before; }, 2s);
        }
        return std::nullopt;
    }

    // Whether another client holds the pointer or the keyboard (a click that never arrived went
    // to it), for the reader: the test's own grab is refused then.
    std::string grabs() {
        Display* d = x().display();
        const int pointer = XGrabPointer(d, x().root(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (pointer == GrabSuccess) XUngrabPointer(d, CurrentTime);
        const int keyboard = XGrabKeyboard(d, x().root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (keyboard == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
        x().sync();
        const auto said = [](int status) {
            return status == GrabSuccess ? "free" : status == AlreadyGrabbed ? "grabbed by another client"
                                                  : status == GrabFrozen     ? "frozen by another client's grab"
                                                                             : "not grabbable";
        };
        return std::string("the pointer ") + said(pointer) + ", the keyboard " + said(keyboard);
    }
    // What has the keyboard, for a failure's reader: a window of the program's (its role), the
    // other program or another window.
    std::string keyboardHolder() {
        const XWindowId focus = x().inputFocus();
        if (other_->window() && x().isInside(focus, other_->window())) return "the other program";
        for (const auto& w : nibwise().windows())
            if (x().isInside(focus, w.id)) return "the program's " + (w.role.empty() ? std::string("unnamed window") : w.role);
        return "window " + std::to_string(focus);
    }
    // The keyboard in the panel or the preferences: a click on a control (a field takes the
    // keyboard), a walk by Tab and Shift+Tab, the keys a control answers; half the time a click on
    // the other program after, which must then get the keys typed (the keyboard left with it).
    void keyboardWalk() {
        const auto prefs = shown("V4PrefsWindow");
        const auto panel = shown("V4PanelWindow");
        const auto w = prefs && (!panel || chance(0.4)) ? prefs : panel;
        if (!w || w->overrideRedirect) return;
        const QPoint p = somewhereIn(w->geometry);
        std::vector<std::string> walk, keys;
        for (int i = uniform(1, 10); i > 0; --i) walk.push_back(chance(0.75) ? "Tab" : "shift+Tab");
        const char* answered[] = {"Left",      "Right", "Up",  "Down",  "Page_Up", "Page_Down",
                                  "Home",      "End",   "space", "Return", "Escape", "shift+Right"};
        for (int i = uniform(1, 5); i > 0; --i) keys.push_back(pick(answered));
        std::string what = "keyboard walk at " + w->role + "@" + at(p) + ":";
        for (const auto& k : walk) what += " " + k;
        what += ", then";
        for (const auto& k : keys) what += " " + k;
        note(what);
        mayDelete();
        const bool dialogBefore = dialogShown();
        x().click(p);
        for (const auto& k : walk) x().pressKeys(k);
        for (const auto& k : keys) x().pressKeys(k);
        if (!chance(0.5) || !other_->window()) return;
        settle();
        const auto spot = otherProgramSpot();
        if (!spot) return;
        const std::size_t before = other_->typedText().size();
        const int clicksBefore = other_->clickCount();
        const auto menus = openMenus();
        note("click the other program at " + at(*spot) + ", then keys");
        x().click(*spot);
        settle();
        const auto clickArrived = [&] {
            return x().waitUntil([&] { return other_->clickCount() > clicksBefore; }, 1s);
        };
        if (!menus.empty() && !clickArrived()) {
            // The click closed the menu and went no further: a hand clicks once more.
            note("  the click closed the program's menu at " + at(menus.front().geometry.topLeft()) + ": once more");
            x().click(*spot);
            settle();
        }
        x().pressKeys("Down");
        x().pressKeys("Tab");
        // A window manager that has just replaced another gives the keyboard back to the window
        // that had it a moment after it has framed the windows, over a click on another one (so
        // between two plain programs as well): such a click is not held to move the keyboard.
        if (x().waitUntil([&] { return other_->typedText().size() > before; }, 3s)) return;
        if (windowManagerJustReplaced()) note("  the keys went elsewhere: the window manager was just replaced");
        // A key of the walk opened a dialog (an alert): it asks for the keyboard once it shows,
        // which can be after the click.
        else if (!dialogBefore && dialogShown()) note("  the keys went to a dialog the walk opened");
        else
            fail(std::string("the other program got no keys after a click on it (") +
                 (clickArrived() ? "the click arrived" : "the click never arrived") + ", the keyboard with " +
                 keyboardHolder() + "; the walk was in " + w->role + "; " + grabs() + ")");
    }
    void actOnPurpose(const GuideKind& kind) {
        const int roll = uniform(0, 99);
        if (roll < 20) preferencesHands();
        else if (roll < 50 && layout_ == PanelLayout::presetsAlone) presetHands();
        else if (roll < 50 && layout_ == PanelLayout::recordingAlone) recordingHands();
        else if (roll < 56) oddText();
        else if (roll < 62) keyboardWalk();
        else if (roll < 76) panelHands();
        else if (roll < 88) {
            note("pen, a hand acting meanwhile");
            startPen();
            actByChance(kind);
            waitForPen();
        } else olderBarHands();
    }

    void act(const GuideKind& kind) {
        if (desktop_ && chance(0.03)) changeDesktop();
        else if (chance(0.3)) actOnPurpose(kind);
        else actByChance(kind);
    }

    void actByChance(const GuideKind& kind) {
        auto windows = targets();
        if (windows.empty()) {
            // The hiding shortcut brings the program back (a window manager replaced, a screen
            // changed or a keyboard layout switched meanwhile).
            if (++hiddenFor_ > 20) {
                fail("the hiding shortcut did not show the program again, " + std::to_string(hiddenFor_ - 1) + " times pressed");
                return;
            }
            note("nothing shown: " + std::string(kToggleHiding));
            x().pressKeys(kToggleHiding);
            settle();
            return;
        }
        hiddenFor_ = 0;
        // Pop-ups (menus, popovers, lists), dialogs and the preferences come and go: they get a
        // hand more often than the panel and the older bar, which are always there.
        std::vector<XWindowInfo> passing;
        for (const auto& w : windows)
            if (w.role != "V4PanelWindow" && w.role != "MenuContainerWindow" && w.role != "Panel") passing.push_back(w);
        if (!passing.empty() && chance(0.6)) windows = passing;
        const auto& window = windows[std::size_t(uniform(0, int(windows.size()) - 1))];
        const QRect area = window.geometry;
        const QPoint at = somewhereIn(area);
        const std::string where = window.role + "@" + std::to_string(at.x()) + "," + std::to_string(at.y());
        const int roll = uniform(0, 99);
        if (roll < 28) {
            note("click " + where);
            mayDelete();
            x().click(at);
        } else if (roll < 34) {
            note("double click " + where);
            mayDelete();
            x().click(at);
            x().click(at);
        } else if (roll < 40) {
            if (!oursAt(at)) return;
            note("right click " + where);
            x().click(at, 3);
        } else if (roll < 50) {
            if (!oursAt(at)) return;
            const int button = chance(0.5) ? 4 : 5, notches = uniform(1, 6);
            note("wheel " + std::to_string(button == 4 ? notches : -notches) + " " + where);
            for (int i = 0; i < notches; ++i) x().click(at, button);
        } else if (roll < 60) {
            const QPoint to = at + QPoint(uniform(-200, 200), uniform(-200, 200));
            const std::string keys = chance(0.2) ? pick(kModifiers) : "";
            note("drag " + keys + where + " to " + std::to_string(to.x()) + "," + std::to_string(to.y()));
            if ((to - at).manhattanLength() < 12) mayDelete();  // a press and release on one button
            if (!keys.empty()) x().holdKeys(keys.substr(0, keys.size() - 1), true);
            x().drag(at, to, uniform(2, 15));
            if (!keys.empty()) x().holdKeys(keys.substr(0, keys.size() - 1), false);
        } else if (roll < 72) {
            const std::string key = std::string(pick(kModifiers)) + pick(kKeys);
            note("key " + key);
            mayDelete();
            x().pressKeys(key);
        } else if (roll < 80) {
            const std::size_t index = std::size_t(uniform(0, int(std::size(kShortcutNames)) - 1));
            note(std::string("shortcut ") + kShortcutNames[index]);
            x().pressKeys(shortcutCombination(index));
        } else if (roll < 92) {
            const auto places = handles(kind);
            if (places.empty()) return;
            const QPoint handle = places[std::size_t(uniform(0, int(places.size()) - 1))] +
                                  QPoint(uniform(-22, 22), uniform(-22, 22));
            const QPoint to = handle + QPoint(uniform(-250, 250), uniform(-250, 250));
            const char* held[] = {"", "", "shift", "super", "space"};
            const std::string keys = pick(held);
            note("handle " + keys + " " + std::to_string(handle.x()) + "," + std::to_string(handle.y()) + " to " +
                 std::to_string(to.x()) + "," + std::to_string(to.y()));
            if (!keys.empty()) x().holdKeys(keys, true);
            if (chance(0.2)) {
                mayDelete();  // the handle may lie under a window of the program
                x().click(handle);
            } else
                x().drag(handle, to, uniform(2, 20));
            if (!keys.empty()) x().holdKeys(keys, false);
        } else if (roll < 95) {
            note("pen");
            fs::remove(trigger_ + ".done");
            std::ofstream(trigger_).flush();
            x().waitUntil([&] { return fs::exists(trigger_ + ".done") || !nibwise().running(); }, 5s);
        } else if (roll < 96) {
            // The panel's gear, or a button of the older bar's row: the preferences and popovers.
            for (const auto& w : windows)
                if (w.role == "V4PanelWindow" && chance(0.5)) {
                    note("gear");
                    x().click(w.geometry.topLeft() + QPoint(175, 22));
                    return;
                } else if (w.role == "MenuContainerWindow") {
                    const QPoint button = w.geometry.topLeft() + QPoint(uniform(40, 740), 192);
                    note("older bar button " + std::to_string(button.x()) + "," + std::to_string(button.y()));
                    mayDelete();
                    x().click(button);
                    return;
                }
        } else if (roll < 97) {
            note("click the other program");
            x().click(somewhereIn(other_->window() ? x().geometry(other_->window()) : QRect(20, 420, 300, 300)));
        } else {
            std::string text;
            for (int i = uniform(1, 6); i > 0; --i) text += "0123456789abc.-"[uniform(0, 14)];
            note("type " + text);
            x().typeText(text, 5ms);
        }
    }

    std::uint64_t seed_ = 0;
    int seconds_ = 0;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    std::mt19937_64 random_;
    std::ofstream hands_;
    std::unique_ptr<ServerWatch> server_;
    OtherProgram* other_ = nullptr;
    std::string trigger_;
    std::size_t logSeen_ = 0;
    std::map<std::string, int> shapes_;
    std::string stackingFault_;
    std::atomic<long> step_{0};  // (read by the X server's watch too)
    int phase_ = 0;
    int quits_ = 0;
    int unchecked_ = 0;  // stacking checks left out while the program's windows were lowered
    long longestServerWait_ = 0;
    bool failed_ = false;
    // What the hands changed and know.
    PanelLayout layout_ = PanelLayout::everySection;
    std::vector<QRect> screens_;
    bool desktop_ = true;  // the desktop changes under the program
    bool modes_ = false;   // the screen's modes were added
    bool split_ = false;
    std::string keyboard_ = "us";
    KeyboardLayout layoutNow_ = kLayouts[0];
    std::vector<ChildProcess> windowManagers_;
    std::chrono::steady_clock::time_point desktopChangedAt_{}, windowManagerReplacedAt_{};
    int desktopChanges_ = 0;
    std::vector<fs::path> exports_;
    std::optional<Kept> kept_;
    std::chrono::steady_clock::time_point lastMayDelete_{};
    long lastMayDeleteStep_ = -1;
    int deletedByHand_ = 0;
    int hiddenFor_ = 0;  // actions since the program last showed a window
    int preferencesWidth_ = 0;  // as the preferences first showed in this run of the program
};

TEST_P(RandomHands, TheProgramSurvivesAndAnswersAndKeepsItsWindowsAndSettings) {
    const char* desktop = std::getenv("NW_RANDOM_HANDS_DESKTOP");
    desktop_ = !desktop || std::string(desktop) != "0";
    startDesktop({.compositor = GetParam().compositor, .screen = desktop_ ? kLargestScreen : QSize(1280, 800)});
    if (IsSkipped() || HasFatalFailure()) return;
    hands_.open(session().folder() / "hands.log");
    fs::create_directories(session().folder() / "transfer");
    if (desktop_) prepareModes();
    screens_ = {QRect(QPoint(0, 0), x().screenSize())};
    hands_ << "NW_RANDOM_HANDS_SEED=" << seed_ << (GetParam().compositor ? " picom" : " no compositor") << " rays "
           << GetParam().rays << std::endl;
    other_ = &startOtherProgram("Canvas", qRgb(0x66, 0x66, 0x99), QRect(20, 420, 500, 350));
    // The X server's stacks while it keeps a client waiting (its functions are exported: the
    // stacks name them), ten times at most in a case; each says whether the server was still busy
    // with that wait once the stack was taken (else it may show the server idle).
    const auto serverCpu = [this] { return session().serverCpuSeconds(); };
    server_ = std::make_unique<ServerWatch>(session().display(), serverCpu, [this, looks = 0](const ServerWatch& watch, long trip, long waited) mutable {
        if (looks++ >= 10 || findProgram("gdb").empty() || session().serverPid() <= 0) return;
        const fs::path file = session().folder() / "stacks-server.txt";
        std::ofstream(file, std::ios::app) << "== a round trip waiting " << waited << " ms, action " << step_.load() << "\n";
        run("gdb", {"-p", std::to_string(session().serverPid()), "-batch", "-ex", "bt 40"}, "stacks-server.txt");
        std::ofstream(file, std::ios::app) << "== " << (watch.waiting(trip) ? "still waiting" : "answered meanwhile")
                                           << "\n";
    });

    const auto kinds = guideKinds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
    const auto perKind = std::chrono::seconds(std::max(20, seconds_ / int(kinds.size())));
    for (std::size_t k = std::size_t(uniform(0, int(kinds.size()) - 1)); std::chrono::steady_clock::now() < end && !failed_;
         k = (k + 1) % kinds.size(), ++phase_) {
        const GuideKind& kind = kinds[k];
        auto& nw = start(kind);
        ASSERT_TRUE(nw.running()) << nw.log();
        const auto phaseEnd = std::min(end, std::chrono::steady_clock::now() + perKind);
        while (std::chrono::steady_clock::now() < phaseEnd && !failed_) {
            ++step_;
            act(kind);
            if (!alive(kind)) break;
            checkPreferencesWidth();
            checkKept();
            if (step_ % 10 == 0) {
                scanLog();
                if (!failed_) checkStacking();
                if (!failed_) readable();
            }
        }
        if (failed_) break;
        note("quit");
        scanLog();
        if (!nibwise().quit(20s)) {
            fail("the program did not quit with status 0 at a session's end (status " +
                 (nibwise().exitStatus() ? std::to_string(*nibwise().exitStatus()) : std::string("?")) + ")");
            break;
        }
        scanLog();
        checkKept();
    }
    RecordProperty("actions", std::to_string(step_));
    RecordProperty("desktopChanges", std::to_string(desktopChanges_));
    RecordProperty("deletedByHand", std::to_string(deletedByHand_));
    RecordProperty("quitByHand", std::to_string(quits_));
    RecordProperty("stackingLeftOut", std::to_string(unchecked_));
    RecordProperty("longestServerWaitMs", std::to_string(longestServerWait_));
    std::ofstream lines(session().folder() / "log-lines.txt");
    for (const auto& [shape, count] : shapes_) lines << count << "\t" << shape << "\n";
    std::cout << "[ RANDOM   ] " << step_ << " actions, " << phase_ << " runs of the program, the X server's longest busy wait "
              << longestServerWait_ << " ms" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Desktops, RandomHands,
                         ::testing::Values(Params{true, 16}, Params{true, 360}, Params{false, 16}, Params{false, 360}),
                         [](const ::testing::TestParamInfo<Params>& info) {
                             return std::string(info.param.compositor ? "Compositor" : "NoCompositor") + "Rays" +
                                    std::to_string(info.param.rays);
                         });

}  // namespace
}  // namespace nw::e2e
