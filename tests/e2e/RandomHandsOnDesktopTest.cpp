// Random hands on the running program: a seeded stream of clicks, double clicks, drags, wheel
// turns, right clicks, keys and the program's shortcuts over every window it shows (the panel with
// every section open, the preferences, the older bar and its popovers, the preset list, recording
// and replay, the overlay's handles with each kind of guide on in turn), with and without a
// compositing manager, at 16 and 360 rays. After every action the program must still run and
// answer a ping within 5 s, and the X server must have answered another client within a second all
// along; every few actions the program's windows must lie above the overlay, its settings file must
// read and its log must hold no toolkit warning nor sanitizer report. Each kind of guide gets a run
// of the program of its own, ended as a session ends it: it must quit with status 0.
//
// Off unless NW_RANDOM_HANDS_SECONDS gives the length of each case (e.g. 300). NW_RANDOM_HANDS_SEED
// replays a run; the seed is printed and recorded as a property of the case, and every action is
// written to <case folder>/hands.log, the distinct lines of the program's log to
// <case folder>/log-lines.txt for a reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
        kinds.push_back({"ruler", [r](platform::UserDefaults& d) {
                             d.setBool("rulersToggle", true);
                             d.setInteger("rulersToolType", r.tool);
                             RulerPointList points;
                             for (int i = 0; i < r.points; ++i) points.push_back(lockedPoint(300 + 200 * i, 300 + 60 * i));
                             if (r.tool == 1) d.set("rulerPoint", archiveSetting(points.front()));
                             else if (r.points) d.set(r.key, archiveSetting(points));
                         }, r.key});
    const struct {
        int tool;
        const char* key;
        int points;
    } perspectives[] = {{0, "", 0}, {1, "perspectiveOnePointData", 1}, {2, "perspectiveTwoPointData", 2},
                        {3, "perspectiveThreePointData", 3}, {4, "perspectiveFourPointData", 4}};
    for (const auto& p : perspectives)
        kinds.push_back({"perspective", [p](platform::UserDefaults& d) {
                             d.setBool("perspectiveToggle", true);
                             d.setInteger("perspectiveToolType", p.tool);
                             d.setBool("showHelperLines", true);
                             RulerPointList points;
                             for (int i = 0; i < p.points; ++i) points.push_back(lockedPoint(250 + 250 * i, 250 + 150 * (i % 2)));
                             if (p.points) d.set(p.key, archiveSetting(points));
                         }, p.key});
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
// The shortcut that shows the program again once a hand has hidden it (its default combination).
constexpr const char* kToggleHiding = "ctrl+alt+super+h";

std::string shortcutCombination(std::size_t index) {
    return std::string(index < 10 ? "ctrl+alt+" : "ctrl+alt+shift+") + kDigits[index % 10].name;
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

// ---- Watching the X server -------------------------------------------------------------------

// Another client of the server that asks it for a round trip every 20 ms and keeps the longest wait.
class ServerWatch {
public:
    explicit ServerWatch(const std::string& display) {
        thread_ = std::thread([this, display] {
            Display* d = XOpenDisplay(display.c_str());
            if (!d) return;
            while (!stop_) {
                const auto start = std::chrono::steady_clock::now();
                XSync(d, False);
                const auto took = std::chrono::steady_clock::now() - start;
                const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
                long seen = longest_.load();
                while (ms > seen && !longest_.compare_exchange_weak(seen, ms)) {
                }
                std::this_thread::sleep_for(20ms);
            }
            XCloseDisplay(d);
        });
    }
    ~ServerWatch() {
        stop_ = true;
        thread_.join();
    }
    // The longest round trip since the last call, in ms.
    long takeLongest() { return longest_.exchange(0); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> longest_{0};
    std::thread thread_;
};

// ---- The case ---------------------------------------------------------------------------------

// Lines of the program's log that tell of a fault whatever the program meant: the toolkit's
// warnings, the sanitizers' reports, an abort.
bool faultLine(const std::string& line) {
    static const std::regex fault(
        "AddressSanitizer|LeakSanitizer|runtime error:|ThreadSanitizer|terminate called|Assertion|Aborted|"
        "Segmentation|^QWidget|^QPainter|^QObject|^QBackingStore|^QXcb|^qt\\.|^QWindow|^QLayout|^QMetaObject|"
        "^QCoreApplication|^QPixmap|^QImage|^QFont|QThread|^QSocketNotifier|^QBasicTimer|^QTimer|^QAbstract|"
        "^requestActivate");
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
        DesktopTest::TearDown();
    }

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    template <typename T, std::size_t N>
    const T& pick(const T (&list)[N]) { return list[std::size_t(uniform(0, int(N) - 1))]; }

    void note(const std::string& what) {
        hands_ << step_ << " " << what << std::endl;
    }
    // Ends the run with a failure that names the seed and the action.
    void fail(const std::string& what) {
        note("FAULT " + what);
        screenshot("fault");
        ADD_FAILURE() << what << " (NW_RANDOM_HANDS_SEED=" << seed_ << ", action " << step_ << ", phase " << phase_
                      << "; the actions are in " << (session().folder() / "hands.log").string() << ")";
        failed_ = true;
    }

    fs::path settingsFile() {
        return session().configHome() / "nibwise" / "Preferences" / "com.quorvale.NibwiseV4.plist";
    }

    NibwiseProcess& start(const GuideKind& kind) {
        const bool olderBar = chance(0.5);
        note(std::string("start: ") + kind.name + (olderBar ? ", older bar" : ""));
        NibwiseOptions options;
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
            d.setDouble("v4PanelPositionX", 960);
            d.setDouble("v4PanelPositionY", 20);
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
        const QPoint from(uniform(100, 800), uniform(100, 700)), to(uniform(100, 800), uniform(100, 700));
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
            if (w.viewable && w.geometry.size() != x().screenSize() && w.geometry.width() > 8 && w.geometry.height() > 8 &&
                screen.intersects(w.geometry) && w.role != "MouseCatcher")
                out.push_back(w);
        return out;
    }
    QPoint somewhereIn(const QRect& r) {
        const QRect on = r.intersected(QRect(QPoint(0, 0), x().screenSize()));
        return QPoint(uniform(on.left(), on.right()), uniform(on.top(), on.bottom()));
    }
    // Whether a press at `at` reaches one of the program's windows (not a frame's title bar,
    // whose right button opens the window manager's menu).
    bool oursAt(QPoint at) {
        const XWindowId under = x().windowUnderPoint(at);
        for (const auto& w : nibwise().windows())
            if (w.viewable && x().isInside(under, w.id)) return true;
        return false;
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
                if (!overlay.viewable || (overlay.role != "Window" && overlay.role != "OverlayGuidesWindow") ||
                    overlay.geometry.size() != x().screenSize())
                    continue;
                for (const auto& w : windows)
                    if (w.viewable && !w.overrideRedirect && w.geometry.size() != x().screenSize() &&
                        w.role != "MouseCatcher" && w.topLevel != overlay.topLevel && !x().isAbove(w.id, overlay.id)) {
                        stackingFault_ = w.role + " \"" + w.title + "\" lies under the overlay's " + overlay.role;
                        return false;
                    }
            }
            return true;
        };
        if (!x().waitUntil(above, 2s)) fail(stackingFault_);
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
            fail("the program did not answer a ping within 5 s");
            return false;
        }
        const long longest = server_->takeLongest();
        if (longest > 1000) {
            fail("the X server answered nothing for " + std::to_string(longest) + " ms");
            return false;
        }
        longestServerWait_ = std::max(longestServerWait_, longest);
        return true;
    }

    void act(const GuideKind& kind) {
        auto windows = targets();
        if (windows.empty()) {
            note("nothing shown: " + std::string(kToggleHiding));
            x().pressKeys(kToggleHiding);
            return;
        }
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
            x().click(at);
        } else if (roll < 34) {
            note("double click " + where);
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
            if (!keys.empty()) x().holdKeys(keys.substr(0, keys.size() - 1), true);
            x().drag(at, to, uniform(2, 15));
            if (!keys.empty()) x().holdKeys(keys.substr(0, keys.size() - 1), false);
        } else if (roll < 72) {
            const std::string key = std::string(pick(kModifiers)) + pick(kKeys);
            note("key " + key);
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
            if (chance(0.2)) x().click(handle);
            else x().drag(handle, to, uniform(2, 20));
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
    std::mt19937_64 random_;
    std::ofstream hands_;
    std::unique_ptr<ServerWatch> server_;
    OtherProgram* other_ = nullptr;
    std::string trigger_;
    std::size_t logSeen_ = 0;
    std::map<std::string, int> shapes_;
    std::string stackingFault_;
    long step_ = 0;
    int phase_ = 0;
    int quits_ = 0;
    int unchecked_ = 0;  // stacking checks left out while the program's windows were lowered
    long longestServerWait_ = 0;
    bool failed_ = false;
};

TEST_P(RandomHands, TheProgramSurvivesAndAnswersAndKeepsItsWindowsAndSettings) {
    startDesktop({.compositor = GetParam().compositor});
    hands_.open(session().folder() / "hands.log");
    hands_ << "NW_RANDOM_HANDS_SEED=" << seed_ << (GetParam().compositor ? " picom" : " no compositor") << " rays "
           << GetParam().rays << std::endl;
    other_ = &startOtherProgram("Canvas", qRgb(0x66, 0x66, 0x99), QRect(20, 420, 500, 350));
    server_ = std::make_unique<ServerWatch>(session().display());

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
        readable();
    }
    RecordProperty("actions", std::to_string(step_));
    RecordProperty("quitByHand", std::to_string(quits_));
    RecordProperty("stackingLeftOut", std::to_string(unchecked_));
    RecordProperty("longestServerWaitMs", std::to_string(longestServerWait_));
    std::ofstream lines(session().folder() / "log-lines.txt");
    for (const auto& [shape, count] : shapes_) lines << count << "\t" << shape << "\n";
    std::cout << "[ RANDOM   ] " << step_ << " actions, " << phase_ << " runs of the program, the X server's longest wait "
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
