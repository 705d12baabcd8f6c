/*
 * Serves a Unix socket in a fresh folder under /tmp and misbehaves on it in the chosen manner. The
 * constructor binds and listens, then returns without a thread (neverAccepts, queueFull) or starts
 * one that polls in turns of at most 50 ms: a lambda for mute and drips, relay() for
 * relaysUntilMuted. While it runs, that thread alone touches accepted_ and relayed_; the test's
 * side shares the atomics stop_, muted_ and connections_ with it. The destructor must therefore
 * join before it closes their descriptors.
 */
#include "support/SilentBus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace nw::test {

SilentBus::SilentBus(Manner manner, std::string upstream) : manner_(manner), upstream_(std::move(upstream)) {
    char folder[] = "/tmp/nw-silent-bus-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error(std::string("silent bus: ") + std::strerror(errno));
    folder_ = folder;
    path_ = folder_ + "/bus";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path_.c_str(), sizeof sa.sun_path - 1);
    ::unlink(path_.c_str());
    // Linux still queues one connection on a Unix listener with backlog 0, so the fill loop below
    // soon meets a full queue.
    const int backlog = manner_ == Manner::queueFull ? 0 : 16;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, backlog) != 0)
        throw std::runtime_error("silent bus at " + path_ + ": " + std::strerror(errno));
    if (manner_ == Manner::neverAccepts) return;
    if (manner_ == Manner::queueFull) {
        // Connections of our own that nobody accepts, until the next is refused for now.
        for (int i = 0; i < 64; ++i) {
            // Non-blocking, so that connect fails with EAGAIN on the full queue; a blocking one
            // would wait for an accept that never comes.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                ::close(fd);
                if (errno == EAGAIN) return;
                break;
            }
            queued_.push_back(fd);
        }
        throw std::runtime_error("silent bus at " + path_ + ": its queue did not fill");
    }
    if (manner_ == Manner::relaysUntilMuted) {
        thread_ = std::thread([this] { relay(); });
        return;
    }
    thread_ = std::thread([this] {
        // There is no CR LF at the end, which D-Bus authentication needs to finish a line, so a
        // client goes on waiting for the rest. The 35 characters repeat: turn 35 sends the O
        // again.
        const std::string line = "OK 0123456789abcdef0123456789abcdef";
        std::size_t dripped = 0;
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The timeout paces the drip and bounds how long the destructor waits for the loop to
            // see stop_.
            if (::poll(&p, 1, 50) > 0) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    accepted_.push_back(fd);
                    ++connections_;
                }
            }
            // What a client sends is read and dropped, so that it never waits to send.
            for (const int fd : accepted_) {
                char chunk[1024];
                while (::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
                }
                if (manner_ == Manner::drips) (void)::send(fd, &line[dripped % line.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            ++dripped;
        }
    });
}

// Gives a connected descriptor the caller owns, or -1 when the address has another form or the
// connect fails; relay() then keeps the client unanswered.
int SilentBus::connectUpstream() const {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    socklen_t length = sizeof sa;
    // Options after the first comma are cut off: unix:path=/run/bus,guid=12 becomes
    // unix:path=/run/bus.
    const std::string address = upstream_.substr(0, upstream_.find(','));
    if (address.rfind("unix:path=", 0) == 0) {
        std::strncpy(sa.sun_path, address.c_str() + 10, sizeof sa.sun_path - 1);
    } else if (address.rfind("unix:abstract=", 0) == 0) {
        const std::string name = address.substr(14, sizeof sa.sun_path - 1);
        std::memcpy(sa.sun_path + 1, name.data(), name.size());
        // An abstract name follows a zero byte and is bounded by the length alone, so trailing
        // zeros would become part of it. A name of 5 bytes gives the offset of sun_path plus 6.
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    } else {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), length) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Each connection is joined to one of its own on the real bus, bytes passed both ways as they
// come, until muted: then they are read and dropped.
void SilentBus::relay() {
    // Repeats after short writes and EINTR, and drops the rest on other errors. MSG_NOSIGNAL keeps
    // a closed peer from raising SIGPIPE in the test program.
    auto sendAll = [](int fd, const char* data, ssize_t size) {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
            if (sent <= 0 && errno != EINTR) return;
            if (sent > 0) data += sent, size -= sent;
        }
    };
    while (!stop_) {
        // Rebuilt each turn: the listener is entry 0, and connection i has its client at 1 + 2i
        // and its upstream at 2 + 2i. With two connections, entry 4 is the second one's upstream.
        std::vector<pollfd> polled{{listener_, POLLIN, 0}};
        for (const auto& [client, upstream] : relayed_) {
            polled.push_back({client, POLLIN, 0});
            polled.push_back({upstream, POLLIN, 0});
        }
        if (::poll(polled.data(), polled.size(), 50) <= 0) continue;
        // Only the connections polled are looked at below: one accepted now waits for the next turn.
        const std::size_t polledConnections = (polled.size() - 1) / 2;
        if (polled[0].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ++connections_;
                // Once muted, a new client gets no upstream and lands in accepted_, where its
                // bytes are drained and nothing is answered.
                const int upstream = muted_ ? -1 : connectUpstream();
                if (upstream >= 0)
                    relayed_.emplace_back(fd, upstream);
                else
                    accepted_.push_back(fd);
            }
        }
        std::vector<std::pair<int, int>> open;
        // Connections accepted this turn have no entry in polled, so they are carried over unread.
        for (std::size_t i = polledConnections; i < relayed_.size(); ++i) open.push_back(relayed_[i]);
        for (std::size_t i = 0; i < polledConnections; ++i) {
            bool ended = false;
            for (const int side : {0, 1}) {
                const pollfd& p = polled[1 + 2 * i + side];
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char chunk[4096];
                const ssize_t got = ::recv(p.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                // Reading goes on when muted, so clients can keep sending and a closed side is
                // still noticed. The end of either side closes both.
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) ended = true;
                else if (got > 0 && !muted_) sendAll(side == 0 ? relayed_[i].second : relayed_[i].first, chunk, got);
            }
            if (ended) {
                ::close(relayed_[i].first);
                ::close(relayed_[i].second);
            } else {
                open.push_back(relayed_[i]);
            }
        }
        relayed_.swap(open);
        for (const int fd : accepted_) {
            char chunk[1024];
            while (::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
            }
        }
    }
}

SilentBus::~SilentBus() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int fd : queued_) ::close(fd);
    for (const auto& [client, upstream] : relayed_) ::close(client), ::close(upstream);
    for (const int fd : accepted_) ::close(fd);
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

}  // namespace nw::test
