/*
 * Plays the kernel's side of hidraw nodes and /dev/uhid over non-blocking socket pairs, so that
 * tests run without a device. A node must be added before a report can be sent to it; openNode
 * then hands out descriptors on its reader end, and byFd leads from such a descriptor back to the
 * node's record. Each openUhid adds one kernel end, and the uhid helpers pick theirs by that order
 * of opening. Calls made in the backend's place report failure as a negative errno, while the
 * test's own helpers throw or return nothing.
 */
#include "platform/hid/support/FakeHidrawIo.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace nw::platform::testing {

// Descriptors handed out by openNode and openUhid are not closed here; they end with closeNode and
// closeUhid.
FakeHidrawIo::~FakeHidrawIo() {
    for (auto& [path, n] : nodes_) {
        if (n.deviceEnd >= 0) ::close(n.deviceEnd);
        if (n.readerEnd >= 0) ::close(n.readerEnd);
    }
    for (const int fd : uhidKernelEnds) ::close(fd);
}

FakeHidrawIo::Node& FakeHidrawIo::addNode(const std::string& path, const hid::HidrawDeviceInfo& info) {
    Node& n = nodes_[path];
    n.info = info;
    int pair[2];
    // SOCK_SEQPACKET keeps packet boundaries, so one read takes one whole report or event, and two
    // writes never run together.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error("socketpair");
    n.deviceEnd = pair[0];
    n.readerEnd = pair[1];
    return n;
}

void FakeHidrawIo::sendReport(const std::string& path, const std::vector<std::uint8_t>& report) {
    if (::write(nodes_.at(path).deviceEnd, report.data(), report.size()) != static_cast<ssize_t>(report.size()))
        throw std::runtime_error("short write to the fake hidraw node");
}

void FakeHidrawIo::unplug(const std::string& path) {
    Node& n = nodes_.at(path);
    ::close(n.deviceEnd);
    // Keeps the destructor from closing the same number again, which by then may belong to another
    // descriptor.
    n.deviceEnd = -1;
    n.openError = ENODEV;
}

std::optional<uhid_event> FakeHidrawIo::readUhid(std::size_t index) {
    uhid_event e{};
    // The socket does not block: with no event queued the read fails and the result is empty,
    // which lets a test check that nothing was sent.
    if (index >= uhidKernelEnds.size() || ::read(uhidKernelEnds[index], &e, sizeof e) != static_cast<ssize_t>(sizeof e))
        return std::nullopt;
    return e;
}

std::optional<uhid_event> FakeHidrawIo::awaitUhid(std::size_t index) {
    if (index >= uhidKernelEnds.size()) return std::nullopt;
    pollfd p{uhidKernelEnds[index], POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return std::nullopt;
    return readUhid(index);
}

void FakeHidrawIo::writeUhid(const uhid_event& e, std::size_t index) {
    if (::write(uhidKernelEnds.at(index), &e, sizeof e) != static_cast<ssize_t>(sizeof e))
        throw std::runtime_error("short write to the fake uhid");
}

void FakeHidrawIo::askToSetFeature(std::uint32_t id, std::uint8_t rnum, const std::vector<std::uint8_t>& data,
                                   std::size_t index) {
    uhid_event set{};
    set.type = UHID_SET_REPORT;
    set.u.set_report.id = id;
    set.u.set_report.rnum = rnum;
    set.u.set_report.rtype = UHID_FEATURE_REPORT;
    // Set before the copy, which takes its length from here: 5000 bytes of data are cut to the
    // 4096 the event can hold.
    set.u.set_report.size = static_cast<std::uint16_t>(std::min<std::size_t>(data.size(), UHID_DATA_MAX));
    std::copy_n(data.begin(), set.u.set_report.size, set.u.set_report.data);
    writeUhid(set, index);
}

FakeHidrawIo::Node* FakeHidrawIo::byFd(int fd) {
    const auto it = open_.find(fd);
    return it == open_.end() ? nullptr : &nodes_.at(it->second);
}

int FakeHidrawIo::openNode(const std::string& path) {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return -ENOENT;
    if (it->second.openError) return -it->second.openError;
    // A duplicate lets closeNode close its descriptor while the node stays open for another
    // openNode. Duplicates share one queue, so a report read through one is gone for the others.
    const int fd = ::dup(it->second.readerEnd);
    open_[fd] = path;
    return fd;
}

void FakeHidrawIo::closeNode(int fd) {
    open_.erase(fd);
    ::close(fd);
}

bool FakeHidrawIo::describe(int fd, hid::HidrawDeviceInfo& info) {
    const Node* n = byFd(fd);
    if (!n) return false;
    info = n->info;
    return true;
}

bool FakeHidrawIo::describeUnopened(const std::string& path, hid::HidrawDeviceInfo& info) {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return false;
    info = it->second.info;
    // Without opening the node its report descriptor is not known, so the caller gets the other
    // details only.
    info.descriptor.clear();
    return true;
}

int FakeHidrawIo::getFeature(int fd, std::uint8_t* report, std::size_t size) {
    const Node* n = byFd(fd);
    if (!n) return -EBADF;
    // The first byte of the caller's buffer names the report wanted; the answer then overwrites
    // the buffer from that byte on, cut to its size.
    const auto it = n->features.find(report[0]);
    if (it == n->features.end()) return -EIO;
    const std::size_t len = std::min(size, it->second.size());
    std::memcpy(report, it->second.data(), len);
    return static_cast<int>(len);
}

int FakeHidrawIo::setFeature(int fd, const std::uint8_t* report, std::size_t size) {
    Node* n = byFd(fd);
    if (!n) return -EBADF;
    // Only recorded for the test to look at: getFeature goes on answering from features.
    n->featuresSet.emplace_back(report, report + size);
    return static_cast<int>(size);
}

std::vector<std::string> FakeHidrawIo::evdevNodes(const std::string& path) {
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? std::vector<std::string>{} : it->second.evdevNodes;
}

int FakeHidrawIo::openUhid() {
    if (uhidError) return -uhidError;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return -errno;
    // Stays open after closeUhid, so events written before the close can still be read.
    uhidKernelEnds.push_back(pair[0]);
    return pair[1];
}

void FakeHidrawIo::closeUhid(int fd) { ::close(fd); }

}  // namespace nw::platform::testing
