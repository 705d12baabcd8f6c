#include "platform/input/EvdevInputBackend.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Timer.h"
#include "platform/input/EventSystem.h"
#include "platform/input/InputDeviceAccess.h"

namespace nw::platform {
namespace {

std::mutex areaLock;
Rect defaultArea(0, 0, 1920, 1080);
EvdevInputBackend::ScreenAreaChooser areaChooser;
std::shared_ptr<const DesktopLayout> desktopLayout;
// The backends that run, to be placed anew when the screens change (main thread).
std::vector<EvdevInputBackend*>& runningBackends() {
    static std::vector<EvdevInputBackend*> backends;
    return backends;
}

// "event12" -> 12; -1 for other names.
int nodeNumber(const std::string& name) {
    if (name.rfind("event", 0) != 0 || name.size() == 5) return -1;
    int n = 0;
    for (std::size_t i = 5; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || n > 100000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::string describeTablet(const EvdevDeviceInfo& info) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "%04x:%04x", info.vendor, info.product);
    return Log::quoted(info.name) + " " + ids;
}

// What uinput refuses of a tablet's axes, which no tablet declares but a driver (or a device that
// lies) may: a range whose maximum lies below its minimum is said in the log and taken as an axis
// that cannot move (it maps onto nothing), and a flat zone wider than the range (uinput's other
// refusal, one that would leave the tablet unfiltered) is dropped, with a line too. A position
// axis with no range at all is said as well: the pen cannot move along it.
void mendAxes(EvdevDeviceInfo& tablet, const std::string& path) {
    for (int code = 0; code < ABS_CNT; ++code) {
        if (!tablet.hasAxis(code)) continue;
        input_absinfo& a = tablet.axisInfo[static_cast<std::size_t>(code)];
        const std::string range = std::to_string(a.minimum) + " … " + std::to_string(a.maximum);
        if (a.maximum < a.minimum) {
            Log::error("[Input] " + path + " nennt für Achse " + std::to_string(code) + " den Bereich " + range +
                       " — die Achse gilt als fest");
            a.maximum = a.minimum;
        } else if (a.maximum == a.minimum && (code == ABS_X || code == ABS_Y)) {
            Log::error("[Input] " + path + " nennt für Achse " + std::to_string(code) + " den Bereich " + range +
                       " — der Stift kann sich auf ihr nicht bewegen");
        }
        if (static_cast<long long>(a.flat) > static_cast<long long>(a.maximum) - a.minimum) {
            Log::error("[Input] " + path + " nennt für Achse " + std::to_string(code) + " eine tote Zone von " +
                       std::to_string(a.flat) + " über den Bereich " + range + " hinaus — ohne sie übernommen");
            a.flat = 0;
        }
    }
}

}  // namespace

void EvdevInputBackend::setDefaultScreenArea(Rect area) {
    std::lock_guard guard(areaLock);
    defaultArea = area;
}

void EvdevInputBackend::setScreenAreaChooser(ScreenAreaChooser chooser) {
    std::lock_guard guard(areaLock);
    areaChooser = std::move(chooser);
}

Rect EvdevInputBackend::defaultScreenArea() {
    std::lock_guard guard(areaLock);
    return defaultArea;
}

namespace {

std::string describeDesktop(const DesktopLayout& layout) {
    const auto rect = [](const Rect& r) {
        char text[96];
        std::snprintf(text, sizeof text, "(%.0f,%.0f %.0f×%.0f)", r.minX(), r.minY(), r.width(), r.height());
        return std::string(text);
    };
    std::string text;
    for (const auto& s : layout.screens()) {
        char mm[48];
        std::snprintf(mm, sizeof mm, " %.0f×%.0f mm", s.widthMm, s.heightMm);
        text += (text.empty() ? "" : "; ") + Log::quoted(s.name) + " " + rect(s.bounds) + " Pixel " +
                rect(s.pixels.isEmpty() ? s.bounds : s.pixels) + mm;
        if (!s.manufacturer.empty() || !s.model.empty()) text += " " + Log::quoted(s.manufacturer + " " + s.model);
        if (s.rotation) text += " gedreht " + std::to_string(s.rotation) + "°";
    }
    return text.empty() ? text : text + " | Wurzel " + rect(layout.pixelBounds());
}

}  // namespace

void EvdevInputBackend::setDesktop(DesktopLayout layout) {
    const std::string described = describeDesktop(layout);
    {
        std::lock_guard guard(areaLock);
        if (desktopLayout ? *desktopLayout == layout : layout.empty()) return;
        if (!layout.empty() && !layout.bounds().isEmpty()) defaultArea = layout.bounds();
        desktopLayout = layout.empty() ? nullptr : std::make_shared<const DesktopLayout>(std::move(layout));
    }
    if (!described.empty()) Log::info("[Input] Bildschirme: " + described);
    for (auto* backend : runningBackends()) backend->place();
}

ScreenChoice EvdevInputBackend::chooseOnDesktop(const EvdevDeviceInfo& tablet) {
    const auto layout = desktop();
    return chooseTabletArea(libwacomTabletModel(tablet.bustype, tablet.vendor, tablet.product),
                            layout ? layout->screens() : std::vector<ScreenSpan>{}, defaultScreenArea());
}

std::shared_ptr<const DesktopLayout> EvdevInputBackend::desktop() {
    std::lock_guard guard(areaLock);
    return desktopLayout;
}

bool EvdevInputBackend::isVirtualPen(const EvdevDeviceInfo& info) {
    // Our uhid clones carry the tablet's bus and ids, but their own physical path.
    return info.name == UinputPenWriter::kDeviceName || info.bustype == BUS_VIRTUAL || isClone(info);
}

bool EvdevInputBackend::isClone(const EvdevDeviceInfo& info) {
    return info.phys.rfind(kClonePhysicalPathPrefix, 0) == 0;
}

std::vector<EvdevInputBackend::Candidate> EvdevInputBackend::findTablets(EvdevIo& io, const std::string& directory,
                                                                         bool clones) {
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        const std::string name = entry.path().filename().string();
        if (const int n = nodeNumber(name); n >= 0) nodes.emplace_back(n, entry.path().string());
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<Candidate> found;
    for (const auto& [number, path] : nodes) {
        Candidate c;
        c.path = path;
        const int fd = io.openNode(path);
        if (fd >= 0) {
            const bool known = io.describe(fd, c.info);
            io.closeNode(fd);
            if (!known) continue;
        } else {
            c.error = -fd;
            if (c.error != EACCES && c.error != EPERM) continue;
            if (!io.describeUnopened(path, c.info)) continue;
        }
        if (c.info.isPen() && (clones ? isClone(c.info) : !isVirtualPen(c.info))) found.push_back(std::move(c));
    }
    return found;
}

EvdevInputBackend::EvdevInputBackend(Options options, EvdevIo& io)
    : options_(std::move(options)), io_(io), reader_(std::make_unique<EvdevReader>()) {
    areaGiven_ = !options_.screenArea.isEmpty();
    if (!areaGiven_) options_.screenArea = defaultScreenArea();
}

EvdevInputBackend::~EvdevInputBackend() { stop(); }

void EvdevInputBackend::start(EventSystem& system) {
    system_ = &system;
    if (std::find(runningBackends().begin(), runningBackends().end(), this) == runningBackends().end())
        runningBackends().push_back(this);
    watchDirectory();
    scan();
    holdCloneExtras();
    if (state_ == State::waitingForTablet && !options_.clone)
        Log::notice("[Input] Kein Tablet in " + (options_.devicePath.empty() ? options_.directory : options_.devicePath) +
                    " — warte auf ein Tablet");
}

bool EvdevInputBackend::isFresh(const std::string& path) const {
    const double now = Clock::current().uptime();
    for (const auto& [p, since] : fresh_)
        if (p == path && now - since < kRightsGrace) return true;
    return false;
}

void EvdevInputBackend::stop() {
    recheck_.cancel();
    closeTablet(false);
    releaseCloneExtras();
    folderNotifier_.reset();
    if (inotify_ >= 0) ::close(inotify_);
    inotify_ = -1;
    folderWatch_ = nodesWatch_ = uinputWatch_ = -1;
    system_ = nullptr;
    std::erase(runningBackends(), this);
}

void EvdevInputBackend::liftThroughTaps() {
    if (!system_ || !synthesizer_.inProximity()) return;
    PenSample gone = decoder_.sample();
    gone.inProximity = false;
    gone.touching = false;
    postSample(gone, system_->now());
}

void EvdevInputBackend::handOver() {
    if (fd_ >= 0) liftThroughTaps();
    takeOverHeld_ = false;
    stop();
}

void EvdevInputBackend::setTakeOverHeld(bool held) {
    if (std::exchange(takeOverHeld_, held) == held || held) return;
    if (fd_ >= 0 && takeOverPending_ && !toolNear()) takeOverOnceAway();
}

void EvdevInputBackend::watchDirectory() {
    if (inotify_ >= 0) return;
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        Log::error("[Input] inotify nicht verfügbar (" + std::string(std::strerror(errno)) +
                   ") — Tablets werden nur beim Start gesucht");
        return;
    }
    const std::string dir = options_.devicePath.empty()
                                ? options_.directory
                                : std::filesystem::path(options_.devicePath).parent_path().string();
    watchedDirectory_ = dir;
    constexpr std::uint32_t kChanges = IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_TO;
    folderWatch_ = inotify_add_watch(inotify_, dir.c_str(), kChanges);
    if (folderWatch_ < 0)
        Log::error("[Input] Ordner " + dir + " kann nicht beobachtet werden (" + std::strerror(errno) + ")");
    // A tablet named by its stable link (/dev/input/by-id/...-event-stylus): the link comes and
    // goes in its own folder, while the node it names appears, and gets its rights, among the
    // nodes.
    if (!options_.devicePath.empty() && std::filesystem::path(dir) != std::filesystem::path(options_.directory))
        nodesWatch_ = inotify_add_watch(inotify_, options_.directory.c_str(), kChanges);
    // The virtual pen's node: a change of its rights (or its module loaded) may let the program
    // take over a tablet it could only read.
    if (!options_.clone && !options_.uinputNode.empty())
        uinputWatch_ = inotify_add_watch(inotify_, std::filesystem::path(options_.uinputNode).parent_path().c_str(),
                                         IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD);
    if (options_.watch && QCoreApplication::instance()) {
        folderNotifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
        QObject::connect(folderNotifier_.get(), &QSocketNotifier::activated, [this] { handleDirectoryChanges(); });
    }
}

void EvdevInputBackend::holdCloneExtras(const std::vector<std::string>& gone) {
    if (!options_.clone) return;
    std::erase_if(cloneExtras_, [&](const auto& held) {
        if (std::find(gone.begin(), gone.end(), std::filesystem::path(held.first).filename()) == gone.end())
            return false;
        io_.grab(held.second, false);
        io_.closeNode(held.second);
        return true;
    });
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(options_.directory, ec)) {
        const std::string path = entry.path().string();
        if (nodeNumber(entry.path().filename().string()) < 0 || path == path_) continue;
        if (std::any_of(cloneExtras_.begin(), cloneExtras_.end(), [&](const auto& held) { return held.first == path; }))
            continue;
        const int fd = io_.openNode(path);
        if (fd < 0) continue;  // not ours to read, or its rights not given yet (IN_ATTRIB brings it again)
        EvdevDeviceInfo info;
        if (!io_.describe(fd, info) || !isClone(info) || info.isPen()) {
            io_.closeNode(fd);
            continue;
        }
        if (!io_.grab(fd, true)) {
            Log::error("[Input] " + path + " (" + describeTablet(info) + ", vom HID-Klon) nicht greifbar (" +
                       std::strerror(errno) + ") — Anwendungen bekommen dessen Tasten doppelt");
            io_.closeNode(fd);
            continue;
        }
        cloneExtras_.emplace_back(path, fd);
        Log::info("[Input] " + path + " (" + describeTablet(info) +
                  ", vom HID-Klon) gehalten — Anwendungen bekommen diese Tasten vom Tablet selbst");
    }
}

void EvdevInputBackend::releaseCloneExtras() {
    for (const auto& [path, fd] : cloneExtras_) {
        io_.grab(fd, false);
        io_.closeNode(fd);
    }
    cloneExtras_.clear();
}

void EvdevInputBackend::scan() {
    if (fd_ >= 0 || !system_) return;
    std::vector<Candidate> candidates;
    if (options_.devicePath.empty()) {
        candidates = findTablets(io_, options_.directory, options_.clone);
    } else {
        Candidate c;
        c.path = options_.devicePath;
        const int fd = io_.openNode(c.path);
        if (fd >= 0) {
            const bool known = io_.describe(fd, c.info);
            io_.closeNode(fd);
            if (!known || !c.info.isPen() || (options_.clone ? !isClone(c.info) : isVirtualPen(c.info))) {
                Log::error("[Input] " + c.path + " ist kein Tablet-Stift (" + describeTablet(c.info) +
                           ") — warte auf ein Tablet");
                state_ = State::waitingForTablet;
                return;
            }
        } else {
            c.error = -fd;
            io_.describeUnopened(c.path, c.info);
        }
        if (c.error == 0 || c.error == EACCES || c.error == EPERM) candidates.push_back(std::move(c));
    }
    if (candidates.empty()) {
        if (state_ != State::waitingForTablet && !options_.clone)
            Log::notice("[Input] Kein Tablet gefunden — warte auf ein Tablet");
        state_ = State::waitingForTablet;
        return;
    }
    // The first tablet that may be read: one refused before it does not keep the user from the
    // other, unless it has only just appeared and udev may still give it its rights.
    const auto readable = std::find_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.error == 0; });
    if (readable != candidates.end())
        for (auto c = candidates.begin(); c != readable; ++c)
            if (isFresh(c->path)) {
                recheck_.cancel();
                recheck_ = MainQueue::asyncAfter(kRightsGrace, [this] { scan(); });
                return;
            }
    const Candidate& first = readable != candidates.end() ? *readable : candidates.front();
    for (const Candidate& c : candidates) {
        if (&c == &first) continue;
        if (c.error != 0)
            Log::notice("[Input] Tablet " + c.path + " (" + describeTablet(c.info) + ") darf nicht gelesen werden (" +
                        std::strerror(c.error) + "): gelesen wird " + first.path + "; freigeben mit der udev-Regel " +
                        InputDeviceAccess::kUdevRule + " in " + InputDeviceAccess::kRulesFile);
        else
            Log::notice("[Input] Weiteres Tablet " + c.path + " (" + describeTablet(c.info) +
                        ") bleibt unberührt: gelesen wird nur " + first.path);
    }
    if (first.error != 0) {
        if (isFresh(first.path)) {
            // Look again once udev has had its moment; IN_ATTRIB brings it sooner.
            recheck_.cancel();
            recheck_ = MainQueue::asyncAfter(kRightsGrace, [this] { scan(); });
            return;
        }
        if (state_ != State::permissionMissing) {
            InputDeviceAccess::noteDenied(first.path, "Tablet " + describeTablet(first.info), InputDeviceAccess::kUdevRule);
            refusedNode_ = first.path;
        }
        state_ = State::permissionMissing;
        return;
    }
    openTablet(first);
}

bool EvdevInputBackend::openTablet(const Candidate& candidate) {
    const int fd = io_.openNode(candidate.path);
    if (fd < 0) {
        if (-fd == EACCES || -fd == EPERM) {
            InputDeviceAccess::noteDenied(candidate.path, "Tablet " + describeTablet(candidate.info), InputDeviceAccess::kUdevRule);
            refusedNode_ = candidate.path;
            state_ = State::permissionMissing;
        }
        return false;
    }
    fd_ = fd;
    path_ = candidate.path;
    io_.describe(fd_, tablet_);
    mendAxes(tablet_, path_);
    synthesizer_.reset();
    TabletIdentity identity;
    identity.vendorId = tablet_.vendor;
    identity.tabletId = tablet_.product;
    synthesizer_.setIdentity(identity);
    // This node's rights are there, and a tablet refused before it keeps only its log line. The
    // clone's node says nothing about the tablet's own nodes (the hidraw road's): it clears only
    // its own refusal.
    InputDeviceAccess::noteGranted(candidate.path);
    if (!refusedNode_.empty()) InputDeviceAccess::noteGranted(std::exchange(refusedNode_, std::string()));

    decoder_ = EvdevPenDecoder(EvdevAxisMapping(tablet_, options_.screenArea));
    // The node's state now: the kernel sends only changes, so a pen already near the tablet says
    // nothing of its proximity, nor an axis of where it rests.
    if (EvdevDeviceState now; io_.readState(fd_, now)) (void)decoder_.resync(now);
    // The pen goes out through uinput; only when it can do we take the tablet from the others,
    // and only while no tool is near it (see takeOverPending_). Its axes span the whole desktop,
    // as the desktop maps them, and each point is written where it lies in it: a pen display's
    // point lands under the nib although the tablet covers only its own screen.
    takeOverPending_ = toolNear() || takeOverHeld_;
    if (!takeOverPending_) takeOver();
    placement_.clear();
    place();
    state_ = State::running;
    Log::info(std::string(options_.clone ? "[Input] HID-Klon " : "[Input] Tablet ") + describeTablet(tablet_) + " an " +
              path_ +
              (grabbed_                              ? " übernommen"
               : takeOverPending_ && !takeOverHeld_ ? " mitgelesen — übernommen, sobald der Stift das Tablet verlassen hat"
                                                    : " mitgelesen"));
    reader_->reset();
    if (options_.readerThread && !reader_->start(fd_))
        Log::error("[Input] Lese-Thread für " + path_ + " nicht startbar — gelesen wird auf dem Haupt-Thread");
    if (options_.watch && QCoreApplication::instance()) {
        const int watched = reader_->isRunning() ? reader_->wakeDescriptor() : fd_;
        nodeNotifier_ = std::make_unique<QSocketNotifier>(watched, QSocketNotifier::Read);
        QObject::connect(nodeNotifier_.get(), &QSocketNotifier::activated, [this] { nodeReadable(); });
    }
    return true;
}

void EvdevInputBackend::takeOver() {
    writer_ = std::make_unique<UinputPenWriter>(io_, tablet_, EvdevAxisMapping(tablet_, options_.screenArea));
    uinputRefused_ = false;
    if (const int made = writer_->create(); made < 0) {
        writer_.reset();
        // Refused, or uinput's module not loaded yet: the rule applied or the module loaded
        // later change its node, and the tablet is taken over then.
        uinputRefused_ = !options_.clone && (-made == EACCES || -made == EPERM || -made == ENOENT || -made == ENODEV);
        if (-made == EACCES || -made == EPERM)
            InputDeviceAccess::noteDenied("/dev/uinput", "virtueller Stift", InputDeviceAccess::kUinputUdevRule);
        Log::error("[Input] uinput-Stift nicht anlegbar (" + std::string(std::strerror(-made)) + ") — " + path_ +
                   " wird nur gelesen, Anwendungen bekommen den ungefilterten Stift");
    } else if (errno = 0; !io_.grab(fd_, true)) {
        // Whoever holds the grab gets the pen from the tablet: our virtual pen would give it twice.
        const int why = errno;
        writer_.reset();
        if (!std::exchange(heldElsewhere_, true))
            Log::error("[Input] " + path_ + " ist von einem anderen Programm belegt" +
                       (why != 0 ? " (" + std::string(std::strerror(why)) + ")" : std::string()) +
                       " — wird nur gelesen, nicht gefiltert: die Anwendungen bekommen den Stift von diesem "
                       "Programm; übernommen, sobald es das Tablet loslässt");
        watchHeldNode();
    } else {
        heldElsewhere_ = heldNodeSeenFree_ = false;
        heldCheck_.cancel();
        grabbed_ = true;
    }
}

bool EvdevInputBackend::takeOverAgain() {
    takeOverPending_ = false;
    const bool refused = uinputRefused_;
    takeOver();
    if (!writer_) return false;  // said by takeOver()
    if (refused) InputDeviceAccess::noteGranted("/dev/uinput");
    place();
    return true;
}

void EvdevInputBackend::takeOverOnceAway() {
    if (takeOverAgain()) Log::info("[Input] Stift hat das Tablet verlassen — " + path_ + " übernommen");
}

void EvdevInputBackend::watchHeldNode(double after) {
    heldCheck_.cancel();
    heldCheck_ = MainQueue::asyncAfter(after, [this] { heldNodeCheck(); });
}

void EvdevInputBackend::heldNodeCheck() {
    heldCheck_ = {};
    if (fd_ < 0 || grabbed_ || !heldElsewhere_) return;
    if (!io_.isFree(fd_)) {
        heldNodeSeenFree_ = false;
        return watchHeldNode();
    }
    // Taken at the next look that finds it free still, half a look later than the others: the
    // hidraw road watches the same node on the same beat (its seize refused), and our grab
    // before its look would be another program's to it, the tablet never seized again.
    if (!std::exchange(heldNodeSeenFree_, true)) return watchHeldNode(1.5 * EvdevIo::kHeldElsewhereRetry);
    heldNodeSeenFree_ = false;
    heldElsewhere_ = false;
    // Nothing reached us while the other program held the node: where the pen is now is read
    // from the node, so that a tool near the tablet is not taken from the applications.
    if (EvdevDeviceState now; io_.readState(fd_, now)) (void)decoder_.resync(now);
    const std::string freed = "[Input] " + path_ + " vom anderen Programm losgelassen";
    if (toolNear() || takeOverHeld_) {
        takeOverPending_ = true;  // taken as a tablet whose pen was near it when it was taken up
        Log::info(freed + (takeOverHeld_ ? std::string() : " — übernommen, sobald der Stift das Tablet verlassen hat"));
        return;
    }
    if (takeOverAgain()) Log::info(freed + " — übernommen");
}

void EvdevInputBackend::place() {
    if (fd_ < 0) return;
    Rect area = options_.screenArea;
    Rect desktop = !options_.desktop.isEmpty() ? options_.desktop : options_.screenArea;
    std::shared_ptr<const DesktopLayout> layout;
    std::string reason;
    int rotation = 0;
    bool ownScreen = false;  // the chooser named a screen (a pen display's), not the whole desktop
    if (!areaGiven_) {
        ScreenAreaChooser chooser;
        {
            std::lock_guard guard(areaLock);
            chooser = areaChooser;
            area = defaultArea;
            if (options_.desktop.isEmpty()) layout = desktopLayout;
        }
        if (options_.desktop.isEmpty()) desktop = area;
        // A clone read but not taken: the kernel's pen goes to the applications over the whole
        // desktop, and the taps see it where it goes.
        if (chooser && (!options_.clone || writer_)) {
            const ScreenChoice choice = chooser(tablet_);
            if (!choice.area.isEmpty()) {
                area = choice.area;
                rotation = choice.rotation;
                ownScreen = !choice.screen.empty();
            }
            reason = choice.reason;
        }
        // Read and written in the root window's pixels, which the layout turns into points. The
        // whole desktop is the root window, as the window system maps an absolute pointer; a
        // screen is its monitor's pixels even where it is the only one on a larger root.
        if (layout) {
            area = !ownScreen && area == layout->bounds() ? layout->pixelBounds() : layout->pixelsOf(area);
            desktop = layout->pixelBounds();
        }
    }
    if (decoder_.setMapping(EvdevAxisMapping(tablet_, area, layout, rotation)) && system_) system_->notePenPlacedAnew();
    if (writer_) writer_->setMapping(EvdevAxisMapping(tablet_, desktop, layout));
    if (!reason.empty() && reason != placement_) Log::info("[Input] Abbildung: " + reason);
    placement_ = reason;
}

std::uint64_t EvdevInputBackend::frameTime(const input_event& report) const {
    // The kernel's time of the frame (the node reads the monotonic clock, as the event system
    // does): a pen read late keeps the time it was drawn at. A stamp from another clock, or
    // none, gives way to the time of posting.
    const std::uint64_t now = system_ ? system_->now() : 0;
    const long long seconds = report.input_event_sec, micros = report.input_event_usec;
    if (seconds < 0 || micros < 0 || (seconds == 0 && micros == 0)) return now;
    const auto stamp = static_cast<std::uint64_t>(seconds) * 1'000'000'000ull + static_cast<std::uint64_t>(micros) * 1000ull;
    return stamp <= now ? stamp : now;
}

void EvdevInputBackend::nodeReadable() {
    ++intakes_;
    readAvailable();
    if (options_.intakeInterval > 0) holdIntake();
}

void EvdevInputBackend::holdIntake() {
    // The node's notifier rests until the interval ends; what arrives meanwhile waits in the
    // reader's queue (seconds of a fast pen) and is taken in one go, each event with its own time.
    if (!nodeNotifier_) return;
    nodeNotifier_->setEnabled(false);
    if (intakeTimer_) intakeTimer_->invalidate();
    intakeTimer_ = Timer::scheduled(options_.intakeInterval, false, [this](Timer&) {
        intakeTimer_.reset();
        if (!nodeNotifier_) return;
        if (readAvailable() > 0) {
            ++intakes_;
            return holdIntake();
        }
        // Nothing came during the interval: the next event wakes the loop at once again.
        if (nodeNotifier_) nodeNotifier_->setEnabled(true);
    });
}

void EvdevInputBackend::closeTablet(bool removed) {
    if (fd_ < 0) return;
    moreIntake_.cancel();
    moreIntake_ = {};
    if (intakeTimer_) intakeTimer_->invalidate();
    intakeTimer_.reset();
    nodeNotifier_.reset();
    reader_->stop();
    if (removed) {
        liftThroughTaps();  // the pen goes with the tablet
        // What a tap held back of that release (or a stroke it had not let end) is still ended.
        if (system_) system_->releaseButtonsHeldByApplications();
    }
    writer_.reset();  // lifts the pen and destroys the device
    if (grabbed_) io_.grab(fd_, false);
    grabbed_ = false;
    io_.closeNode(fd_);
    fd_ = -1;
    takeOverPending_ = false;
    heldElsewhere_ = heldNodeSeenFree_ = false;
    heldCheck_.cancel();
    Log::info("[Input] Tablet " + path_ + (removed ? " entfernt" : " freigegeben"));
    path_.clear();
    state_ = State::waitingForTablet;
}

void EvdevInputBackend::postSample(const PenSample& sample, std::uint64_t timestamp) {
    if (!system_) return;
    const std::size_t n = synthesizer_.synthesize(sample, timestamp, events_);
    for (std::size_t i = 0; i < n; ++i) system_->post(events_[i], TapLocation::HID);
}

void EvdevInputBackend::stageRaw() {
    if (!writer_ || !decoder_.rawEventCount()) return;
    const std::size_t n = decoder_.rawEventCount();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = decoder_.rawEvent(i);
        raw_[i] = input_event{};
        raw_[i].type = r.type;
        raw_[i].code = r.code;
        raw_[i].value = r.value;
    }
    writer_->stage(std::span<const input_event>(raw_.data(), n));
}

std::size_t EvdevInputBackend::readAvailable() {
    std::size_t taken = 0;
    while (fd_ >= 0) {
        if (taken >= kIntakeBudget) {
            // Come back on a later turn: the reader's wake-up, or (read on this thread) a turn of
            // its own, since the node may say nothing more of what waits in the queue.
            if (reader_->isRunning()) {
                reader_->remind();
            } else if (!moreIntake_ || moreIntake_.isCancelled()) {
                moreIntake_ = DispatchWorkItem([this] {
                    moreIntake_ = {};
                    readAvailable();
                });
                DispatchQueue::main().async(moreIntake_);
            }
            return taken;
        }
        if (!reader_->isRunning()) reader_->readNow(fd_);
        const std::size_t count = reader_->take(std::span(batch_.data(), std::min(batch_.size(), kIntakeBudget - taken)));
        if (count == 0) {
            if (reader_->hasEnded()) {
                closeTablet(true);
                // What the folder says first: a node the kernel made again under the same name
                // meanwhile (a resume) is then fresh (its rights a moment away, no refusal), and
                // the old node's removal is not taken for the new one's.
                handleDirectoryChanges();
                scan();
            }
            return taken;
        }
        taken += count;
        for (std::size_t i = 0; i < count && fd_ >= 0; ++i) {
            auto frame = decoder_.feed(batch_[i]);
            if (frame == EvdevPenDecoder::Frame::resyncNeeded) {
                EvdevDeviceState state;
                if (!io_.readState(fd_, state)) continue;
                frame = decoder_.resync(state);
                Log::notice("[Input] Ereignisse verloren (SYN_DROPPED) — Stiftzustand neu gelesen");
            }
            if (frame == EvdevPenDecoder::Frame::none || frame == EvdevPenDecoder::Frame::resyncNeeded) continue;
            // What the sample does not carry goes out with the pen's frame, or on its own.
            stageRaw();
            if (frame == EvdevPenDecoder::Frame::sample) {
                if (writer_) writer_->setPenTool(decoder_.penTool());
                postSample(decoder_.sample(), frameTime(batch_[i]));
            }
            if (frame != EvdevPenDecoder::Frame::rawOnly) ++frames_;
            if (writer_) writer_->flushStaged();
            if (takeOverPending_ && !takeOverHeld_ && !toolNear()) takeOverOnceAway();
        }
    }
    return taken;
}

void EvdevInputBackend::handleDirectoryChanges() {
    if (inotify_ < 0) return;
    alignas(inotify_event) char buf[4096];
    bool changed = false, ourNodeGone = false, appeared = false, uinputChanged = false;
    std::vector<std::string> gone;
    const std::string named = std::filesystem::path(options_.devicePath).filename().string();
    const std::string uinputName = std::filesystem::path(options_.uinputNode).filename().string();
    for (;;) {
        const ssize_t n = ::read(inotify_, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            const std::string name = ev->len ? ev->name : "";
            const bool inFolder = ev->wd == folderWatch_;
            if (ev->wd == uinputWatch_ && name == uinputName) uinputChanged = true;
            if (inFolder && !path_.empty() && (ev->mask & IN_DELETE) && std::filesystem::path(path_).filename() == name)
                ourNodeGone = true;
            if (nodeNumber(name) >= 0 || (inFolder && !named.empty() && name == named)) {
                changed = true;
                if (ev->mask & IN_DELETE) gone.push_back(name);
                if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                    appeared = true;
                    const double now = Clock::current().uptime();
                    std::erase_if(fresh_, [&](const auto& f) { return now - f.second >= kRightsGrace; });
                    fresh_.emplace_back((inFolder ? watchedDirectory_ : options_.directory) + "/" + name, now);
                }
            }
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    if (ourNodeGone) closeTablet(true);
    if (changed) holdCloneExtras(gone);
    if (uinputChanged && fd_ >= 0 && !writer_ && uinputRefused_ && !takeOverPending_) {
        if (toolNear() || takeOverHeld_) {
            takeOverPending_ = true;
            Log::info("[Input] uinput-Stift verfügbar — " + path_ + " wird übernommen, sobald der Stift das Tablet verlassen hat");
        } else {
            takeOver();
            if (writer_) {
                InputDeviceAccess::noteGranted("/dev/uinput");
                place();
                Log::info("[Input] uinput-Stift angelegt — Tablet " + path_ + " übernommen");
            }
        }
    }
    if (!changed || fd_ >= 0) return;
    scan();
    // A node appeared whose link to the named path udev makes a moment later: look again then.
    if (fd_ < 0 && appeared && nodesWatch_ >= 0) {
        recheck_.cancel();
        recheck_ = MainQueue::asyncAfter(kRightsGrace, [this] { scan(); });
    }
}

void EvdevInputBackend::deliver(const Event& event) {
    if (writer_) writer_->write(event);
}

}  // namespace nw::platform
