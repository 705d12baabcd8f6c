/*
 * Plays the kernel's side of evdev and uinput over socket pairs and pipes, and loads recorded
 * devices from text. What a test passes to send() reaches the backend through the descriptor
 * openNode() gave it, and what is written to a uinput pipe comes back from takeFrames() cut at
 * each SYN_REPORT. Calls that take a node's descriptor find their node through the map from open
 * descriptor to path, so they work between openNode() and closeNode() only. The socket pairs and
 * pipes are non-blocking, so reading one with nothing in it returns at once.
 */
#include "support/FakeEvdevIo.h"

#include <fcntl.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nw::platform::testing {

input_event evdevEvent(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

std::int32_t frameValue(const std::vector<input_event>& frame, std::uint16_t type, std::uint16_t code,
                        std::int32_t otherwise) {
    // The first match wins: a frame that sets the same code twice yields the earlier value.
    for (const auto& e : frame)
        if (e.type == type && e.code == code) return e.value;
    return otherwise;
}

// Reads line by line and picks the fields by the leading tag; lines with another tag are skipped.
// An unreadable file throws, so a test cannot go on with an empty recording.
EvdevRecording EvdevRecording::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    EvdevRecording r;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "N:") {
            std::getline(s >> std::ws, r.info.name);
        } else if (tag == "I:") {
            unsigned bus, vendor, product, version;
            s >> std::hex >> bus >> vendor >> product >> version;
            r.info.bustype = static_cast<std::uint16_t>(bus);
            r.info.vendor = static_cast<std::uint16_t>(vendor);
            r.info.product = static_cast<std::uint16_t>(product);
            r.info.version = static_cast<std::uint16_t>(version);
        } else if (tag == "A:") {
            unsigned code;
            input_absinfo a{};
            // The number base sticks to the stream, so std::dec has to come back after the
            // hexadecimal code: a maximum written as 100 would otherwise be read as 256.
            s >> std::hex >> code >> std::dec >> a.minimum >> a.maximum >> a.fuzz >> a.flat >> a.resolution;
            r.info.axes.set(code);
            r.info.axisInfo[code] = a;
        } else if (tag == "K:") {
            unsigned code;
            while (s >> std::hex >> code) r.info.keys.set(code);
        } else if (tag == "P:") {
            unsigned code;
            while (s >> std::hex >> code) r.info.properties.set(code);
        } else if (tag == "S:") {
            std::string kind;
            s >> kind;
            unsigned code;
            if (kind == "K")
                while (s >> std::hex >> code) r.stateAfterDrop.keysDown.set(code);
            else if (kind == "A" && (s >> std::hex >> code >> std::dec))
                s >> r.stateAfterDrop.axisValues[code];
        } else if (tag == "E:") {
            double seconds;
            unsigned type, code;
            std::int32_t value;
            // The time is read only to step over it, and the stored events keep a zero timestamp.
            // "E: 0.5 0003 0000 1200" becomes type 3, code 0, value 1200.
            s >> seconds >> std::hex >> type >> code >> std::dec >> value;
            r.events.push_back(evdevEvent(static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(code), value));
        }
    }
    return r;
}

FakeEvdevIo::~FakeEvdevIo() {
    for (auto& [path, n] : nodes_) {
        if (n.deviceEnd >= 0) ::close(n.deviceEnd);
        if (n.readerEnd >= 0) ::close(n.readerEnd);
    }
    for (auto& u : uinputs_) {
        if (u.readEnd >= 0) ::close(u.readEnd);
        // A destroyed device's write end is already closed, and its number may since belong to
        // another descriptor.
        if (!u.destroyed && u.writeEnd >= 0) ::close(u.writeEnd);
    }
}

// The reference stays valid while further nodes are added, because a std::map does not move its
// elements.
FakeEvdevIo::Node& FakeEvdevIo::addNode(const std::string& path, const EvdevDeviceInfo& info) {
    Node& n = nodes_[path];
    n.info = info;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error("socketpair");
    n.deviceEnd = pair[0];
    n.readerEnd = pair[1];
    return n;
}

void FakeEvdevIo::send(const std::string& path, const std::vector<input_event>& events) {
    const auto bytes = events.size() * sizeof(input_event);
    // From here on readState() answers with `state` instead of `initial`.
    nodes_.at(path).sent = true;
    // The socket does not block, so a full buffer shows up as a short or failed write and throws.
    // Sending to an unplugged node throws as well, as its device end is -1.
    if (::write(nodes_.at(path).deviceEnd, events.data(), bytes) != static_cast<ssize_t>(bytes))
        throw std::runtime_error("short write to the fake node");
}

void FakeEvdevIo::unplug(const std::string& path) {
    Node& n = nodes_.at(path);
    ::close(n.deviceEnd);
    // Keeps the destructor from closing the descriptor a second time; the reader end stays open so
    // that events sent earlier can still be read before the end of the stream.
    n.deviceEnd = -1;
    n.openError = ENODEV;
}

std::vector<std::vector<input_event>> FakeEvdevIo::takeFrames() {
    std::vector<std::vector<input_event>> frames;
    if (uinputs_.empty()) return frames;
    std::vector<input_event> current;
    input_event e;
    // Reads until the pipe is empty. Events after the last SYN_REPORT are taken out too but not
    // returned, so a frame should be complete before this is called.
    while (::read(uinputs_.back().readEnd, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
        current.push_back(e);
        if (e.type == EV_SYN && e.code == SYN_REPORT) frames.push_back(std::move(current)), current.clear();
    }
    return frames;
}

FakeEvdevIo::Node* FakeEvdevIo::byFd(int fd) {
    const auto it = open_.find(fd);
    return it == open_.end() ? nullptr : &nodes_.at(it->second);
}

int FakeEvdevIo::openNode(const std::string& path) {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return -ENOENT;
    if (it->second.openError) return -it->second.openError;
    // Duplicates share one socket: with two opens of the same path, an event goes to whichever
    // descriptor reads it first, not to both.
    const int fd = ::dup(it->second.readerEnd);
    open_[fd] = path;
    ++it->second.opens;
    return fd;
}

void FakeEvdevIo::closeNode(int fd) {
    // The node has to be looked up before the descriptor is erased from open_, since byFd()
    // depends on that entry.
    if (Node* n = byFd(fd); n && n->grabber == fd) {  // the kernel ends a grab with its descriptor
        n->grabbed = false;
        n->grabber = -1;
    }
    open_.erase(fd);
    ::close(fd);
}

bool FakeEvdevIo::describe(int fd, EvdevDeviceInfo& info) {
    const Node* n = byFd(fd);
    if (!n) return false;
    info = n->info;
    return true;
}

bool FakeEvdevIo::describeUnopened(const std::string& path, EvdevDeviceInfo& info) {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return false;
    info = it->second.info;
    info.axisInfo = {};  // sysfs tells which axes there are, not their ranges
    return true;
}

bool FakeEvdevIo::readState(int fd, EvdevDeviceState& state) {
    const Node* n = byFd(fd);
    if (!n) return false;
    state = n->sent ? n->state : n->initial;
    return true;
}

bool FakeEvdevIo::grab(int fd, bool grabbed) {
    Node* n = byFd(fd);
    // grabFails refuses only taking a grab; releasing one still works.
    if (!n || (grabbed && grabFails)) return false;
    if (n->grabbed && n->grabber != fd) {
        errno = EBUSY;  // another descriptor holds it; letting go of a grab one does not hold fails too
        return false;
    }
    n->grabbed = grabbed;
    n->grabber = grabbed ? fd : -1;
    if (grabbed) ++n->grabCount;
    return true;
}

int FakeEvdevIo::createUinputDevice(const EvdevDeviceInfo& like) {
    if (uinputError) return -uinputError;
    // The kernel refuses an axis whose maximum lies below its minimum, and one whose flat zone
    // is wider than its range.
    for (int code = 0; code < ABS_CNT; ++code) {
        const auto& a = like.axisInfo[static_cast<std::size_t>(code)];
        if (!like.hasAxis(code)) continue;
        if (a.maximum < a.minimum) return -EINVAL;
        // Widened because the range of an axis from INT32_MIN to INT32_MAX is 4294967295, which
        // overflows an int. A flat of 10 on an axis from 0 to 5 is refused.
        if (static_cast<long long>(a.flat) > static_cast<long long>(a.maximum) - a.minimum) return -EINVAL;
    }
    int p[2];
    if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) return -errno;
    uinputs_.push_back({like, p[0], p[1], false});
    // The write end doubles as the device's handle, the one destroyUinputDevice() looks for.
    return p[1];
}

void FakeEvdevIo::destroyUinputDevice(int fd) {
    for (auto& u : uinputs_)
        if (u.writeEnd == fd && !u.destroyed) {
            // The record stays in the list, so its remaining frames can still be read. The flag
            // stops it from matching when a later device gets the same descriptor number.
            u.destroyed = true;
            ::close(fd);
        }
}

}  // namespace nw::platform::testing
