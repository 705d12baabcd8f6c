#pragma once
// The backend for a real tablet on Linux (event-tap model): reads the tablet's evdev node (on a
// thread of its own, EvdevReader, so a busy main thread loses no event), grabs
// it so that applications no longer get the tablet directly, turns its frames into the tablet
// and mouse events a tablet driver posts (TabletEventSynthesizer), and writes the events that
// leave the taps to a uinput pen with the tablet's axes (UinputPenWriter).
//
// One tablet at a time: the node given, else the first pen node of the folder; further tablets
// are left alone (not read, not grabbed), and our own uinput pen - and any other program's pen
// on the virtual bus - is never taken for a tablet, so nothing the program writes comes back to
// it. The folder is watched (inotify): a tablet plugged in later, or a node whose rights change
// (a udev rule applied), is taken up; a tablet unplugged puts the pen out of proximity.
//
// stop() lifts the pen, destroys the uinput device and ungrabs; the program stops its backend
// on every orderly way out (quit, SIGTERM, SIGINT). When the process dies otherwise the kernel
// does the same as it closes the descriptors: a grab and a uinput device live only as long as
// their descriptor.
//
// A node that may not be opened is reported (InputDeviceAccess) with the udev rule that grants
// it; the backend then waits for the rights instead of simulating a pen. A node plugged in a
// moment ago is not refused yet: udev sets its rights just after the kernel made it. Without /dev/uinput
// the tablet is read but not grabbed, so applications keep the unfiltered pen; so it is while
// another program holds the node grabbed, until that program lets go of it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DesktopLayout.h"
#include "platform/DispatchQueue.h"
#include "platform/Geometry.h"
#include "platform/input/EvdevIo.h"
#include "platform/input/EvdevPenDecoder.h"
#include "platform/input/EvdevReader.h"
#include "platform/input/InputBackend.h"
#include "platform/input/TabletScreenMapping.h"
#include "platform/input/TabletEventSynthesizer.h"
#include "platform/input/UinputPenWriter.h"

class QSocketNotifier;

namespace nw::platform {

class Timer;

class EvdevInputBackend final : public InputBackend {
public:
    struct Options {
        std::string devicePath;  // empty: the first tablet found in `directory`
        std::string directory = "/dev/input";
        Rect screenArea;         // empty: defaultScreenArea()
        // What the desktop maps the virtual pen over: all of it, as X and most Wayland
        // compositors map a new absolute device. Empty: the given screenArea, else
        // defaultScreenArea().
        Rect desktop;
        bool watch = true;       // follow the node and the folder on the main loop
        bool readerThread = true;  // read the node on a thread of its own (EvdevReader)
        // Read the program's own HID clone instead of a tablet (the node whose physical path
        // starts with kClonePhysicalPathPrefix, made by the kernel's driver from the clone's
        // reports): taken as a tablet is - grabbed, placed (a pen display on its own screen) and
        // handed to the applications through the virtual pen with what the taps made of it -
        // so the hidraw road gives the same strokes as the evdev road. Without /dev/uinput it is
        // only read: the kernel's pen reaches the applications over the whole desktop, and the
        // taps see it there.
        bool clone = false;
        // Above 0 (s): while the node keeps delivering, the main loop takes its events at most
        // once per interval, each posted with the time the kernel read it, rather than waking
        // for every report. Only for a pen that reaches the applications by another road (the
        // clone's): what waits is the program's drawing and bookkeeping, never the pen itself.
        double intakeInterval = 0;
        // The node the virtual pen is made through; its folder is watched while the tablet is
        // only read because it was refused (or missing), so that it is taken over once granted.
        std::string uinputNode = "/dev/uinput";
    };
    enum class State { waitingForTablet, permissionMissing, running };
    // How long a node that just appeared may stay refused before the refusal is reported (s).
    static constexpr double kRightsGrace = 3.0;

    struct Candidate {
        std::string path;
        EvdevDeviceInfo info;
        int error = 0;  // errno of the open, 0 when it could be opened
    };

    explicit EvdevInputBackend(Options options, EvdevIo& io = EvdevIo::system());
    ~EvdevInputBackend() override;

    std::string_view name() const override { return "evdev"; }
    void start(EventSystem& system) override;
    void stop() override;
    void deliver(const Event& event) override;
    // Lets go of the tablet for another reader of it (the hidraw road's seize): a pen in
    // proximity leaves the taps, lifted first, as it leaves the applications; then stop().
    void handOver();
    // While held the tablet is only read (its pen reaches the taps, the applications keep the
    // tablet's own): another reader is about to take the node (the hidraw road's seize, which
    // waits for the pen to leave the tablet). A take-over due meanwhile waits for the hold's end.
    void setTakeOverHeld(bool held);
    bool isTakeOverHeld() const { return takeOverHeld_; }

    State state() const { return state_; }
    // The tablet node in use; empty while none.
    const std::string& devicePath() const { return path_; }
    const EvdevDeviceInfo& tablet() const { return tablet_; }
    bool isGrabbed() const { return grabbed_; }
    const UinputPenWriter* pen() const { return writer_.get(); }
    std::uint64_t framesRead() const { return frames_; }

    // Takes what the tablet node delivered (read by the reader thread, or read now when none
    // runs) and posts its events; the main loop calls it when the reader wakes it. Answers how
    // many events of the node it took: at most kIntakeBudget, so that a node flooded faster than
    // the main thread takes its events never holds the main loop; the rest is taken on a later
    // turn of it.
    std::size_t readAvailable();
    static constexpr std::size_t kIntakeBudget = 2048;
    // Times the main loop took the node's events (a wake-up of the reader, or the intake
    // interval's end with events waiting).
    std::uint64_t intakes() const { return intakes_; }
    const EvdevReader& reader() const { return *reader_; }
    // Reads the folder's change notices and takes up a tablet that appeared or became
    // accessible (the main loop calls it when the folder changes).
    void handleDirectoryChanges();

    // The pen nodes of `directory` in node order, our own pen and other virtual pens left out
    // (with `clones`: only the program's HID clones); nodes that may not be opened are described
    // from sysfs and carry their errno.
    static std::vector<Candidate> findTablets(EvdevIo& io, const std::string& directory, bool clones = false);
    static bool isVirtualPen(const EvdevDeviceInfo& info);
    static bool isClone(const EvdevDeviceInfo& info);
    // The physical path of the program's virtual HID clones (UhidBridge).
    static constexpr const char* kClonePhysicalPathPrefix = "nibwise-uhid";
    // Where the tablet surface lies on the screens; the program sets it to the union of its
    // screens at start.
    static void setDefaultScreenArea(Rect area);
    static Rect defaultScreenArea();
    // The desktop's screens, points and pixels (the program sets them at start and again on
    // every screen change): the default area becomes their union, and every running backend
    // places its tablet anew - the chooser asked again, the pen read and written over the new
    // desktop - so that the pen stays under the nib when screens come, go, move or scale.
    // Main thread.
    static void setDesktop(DesktopLayout layout);
    static std::shared_ptr<const DesktopLayout> desktop();
    // Chooses the area of a tablet when it is taken up (a pen display: its own screen), with the
    // reason for the log; the program installs it at start. Without one, or with an area given
    // in the options, the area is the options' or the default.
    using ScreenAreaChooser = std::function<ScreenChoice(const EvdevDeviceInfo& tablet)>;
    static void setScreenAreaChooser(ScreenAreaChooser chooser);
    // The program's chooser: the tablet as libwacom knows it, on the screens of desktop().
    static ScreenChoice chooseOnDesktop(const EvdevDeviceInfo& tablet);

private:
    void scan();
    // Maps the tablet onto the desktop as it is now: reading, and writing through the virtual pen.
    void place();
    std::uint64_t frameTime(const input_event& report) const;
    bool openTablet(const Candidate& candidate);
    void closeTablet(bool removed);
    // Makes the virtual pen and grabs the tablet; without the pen the tablet is only read.
    void takeOver();
    // Whether a tool of the tablet (pen, eraser, puck) is near it, as last read.
    bool toolNear() const { return decoder_.penTool() != 0 || decoder_.isPuckInProximity(); }
    // The take-over put off while a tool was near the tablet, now that it has left.
    void takeOverOnceAway();
    // takeOver() for a tablet only read until now; answers whether it was taken.
    bool takeOverAgain();
    // Looks every EvdevIo::kHeldElsewhereRetry whether the program that holds the node let go of
    // it, and then takes the tablet over (once its tool has left it).
    void watchHeldNode(double after = EvdevIo::kHeldElsewhereRetry);
    void heldNodeCheck();
    // Posts the pen's lift and departure to the taps, where the last sample left it.
    void liftThroughTaps();
    void postSample(const PenSample& sample, std::uint64_t timestamp);
    // The node's wake-up: its events now, and with an intake interval none again before it ends.
    void nodeReadable();
    void holdIntake();
    void stageRaw();
    void watchDirectory();
    bool isFresh(const std::string& path) const;
    // The clone's other nodes (with `clone`): the kernel's driver makes the clone a pad (and a
    // touch surface) of its own from the reports the clone passes on with the pen's, while the
    // applications keep the tablet's own; these are grabbed and never read, so that each express
    // key and ring turn reaches them once. Those whose node went (`gone`, names in the folder)
    // are let go first.
    void holdCloneExtras(const std::vector<std::string>& gone = {});
    void releaseCloneExtras();

    Options options_;
    bool areaGiven_ = false;  // the options named the area: no chooser
    EvdevIo& io_;
    EventSystem* system_ = nullptr;
    State state_ = State::waitingForTablet;
    std::string path_;
    EvdevDeviceInfo tablet_;
    int fd_ = -1;
    bool grabbed_ = false;
    EvdevPenDecoder decoder_;
    TabletEventSynthesizer synthesizer_;
    TabletEventSynthesizer::Events events_;
    std::unique_ptr<UinputPenWriter> writer_;
    std::unique_ptr<EvdevReader> reader_;
    std::array<input_event, 64> batch_{};
    std::array<input_event, EvdevPenDecoder::kMaxRawEvents> raw_{};
    std::uint64_t frames_ = 0;
    std::string placement_;  // why the tablet covers what it covers, as last logged
    // Nodes that appeared a moment ago (uptime): udev gives them their rights only after the
    // kernel made them, so a refusal then is no refusal yet.
    std::vector<std::pair<std::string, double>> fresh_;
    std::string watchedDirectory_;
    // The watches of the folder of the tablet's node and, for a node named by a link elsewhere
    // (/dev/input/by-id/...), of the folder of the nodes it links to (`directory`).
    int folderWatch_ = -1, nodesWatch_ = -1, uinputWatch_ = -1;
    std::string refusedNode_;  // the tablet node noted as refused (InputDeviceAccess) until one opens
    bool uinputRefused_ = false;  // the tablet is only read: /dev/uinput refused or not there
    // A grab ends the applications' events of the tablet without a release: a pen taken from them
    // while near the tablet would stay pressed (or in proximity) there. The tablet is then only
    // read until its tool has left it, and taken over at that moment.
    bool takeOverPending_ = false;
    bool takeOverHeld_ = false;  // see setTakeOverHeld
    // Another program holds the node grabbed: it gets the pen from the tablet, and a virtual pen of
    // ours would give it to the applications a second time. The tablet is only read (said once
    // until the node is free again) and taken over once that program lets go of it.
    bool heldElsewhere_ = false;
    bool heldNodeSeenFree_ = false;  // free at the last look: taken at the next
    DispatchWorkItem heldCheck_;
    DispatchWorkItem recheck_;
    DispatchWorkItem moreIntake_;  // the rest of a node's events past the budget, read on the main thread
    int inotify_ = -1;
    std::unique_ptr<QSocketNotifier> nodeNotifier_;
    std::shared_ptr<Timer> intakeTimer_;
    std::uint64_t intakes_ = 0;
    std::unique_ptr<QSocketNotifier> folderNotifier_;
    std::vector<std::pair<std::string, int>> cloneExtras_;  // path, grabbed descriptor
};

}  // namespace nw::platform
