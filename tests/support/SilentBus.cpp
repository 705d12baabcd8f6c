#include "support/SilentBus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace nw::test {

SilentBus::SilentBus(Manner manner) : manner_(manner) {
    char folder[] = "/tmp/nw-silent-bus-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error(std::string("silent bus: ") + std::strerror(errno));
    folder_ = folder;
    path_ = folder_ + "/bus";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path_.c_str(), sizeof sa.sun_path - 1);
    ::unlink(path_.c_str());
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 16) != 0)
        throw std::runtime_error("silent bus at " + path_ + ": " + std::strerror(errno));
    thread_ = std::thread([this] {
        const std::string line = "OK 0123456789abcdef0123456789abcdef";
        std::size_t dripped = 0;
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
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

SilentBus::~SilentBus() {
    stop_ = true;
    thread_.join();
    for (const int fd : accepted_) ::close(fd);
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

}  // namespace nw::test
