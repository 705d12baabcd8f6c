// The bus daemon's side of the one question the program asks before Qt starts (whether a process
// of this user owns the program's name): the authentication line and the messages that follow
// come from whatever listens on the session bus's socket. A stand-in daemon in this process
// answers the connection with the input's bytes and hangs up; the reader must come back within
// its limit with an answer or a reason, never read past what arrived.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "platform/BusNameOwner.h"
#include "support/BusDaemonReply.h"

using namespace nw;
using nw::platform::testing::busDaemonReply;

namespace {

constexpr std::chrono::milliseconds kLimit{3000};

struct Daemon {
    int listener = -1;
    std::string address;

    Daemon() {
        const auto path = fuzz::privateHome() / "bus";
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path.c_str());
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        fuzz::require(listener >= 0 && ::bind(listener, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 &&
                          ::listen(listener, 4) == 0,
                      "the stand-in daemon listens");
        address = "unix:path=" + path.string();
    }

    // Takes one connection, reads the client's first line, sends `bytes` and hangs up.
    void answerOnce(const std::string& bytes) const {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kLimit.count())) <= 0) return;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        char buffer[256];
        pollfd c{fd, POLLIN, 0};
        if (::poll(&c, 1, static_cast<int>(kLimit.count())) > 0) (void)::recv(fd, buffer, sizeof buffer, 0);
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;  // the client has its answer and hung up
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
};

Daemon& standIn() {
    static Daemon* d = new Daemon();
    return *d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    standIn();
    const std::string ok = "OK 0123456789abcdef0123456789abcdef\r\n";
    const std::string hello = busDaemonReply(1, 's', 0);
    fuzz::writeSeeds({fuzz::bytesOf(ok + hello + busDaemonReply(2, 'u', ::getuid())),
                      fuzz::bytesOf(ok + hello + busDaemonReply(2, 'u', ::getuid() + 1)),
                      fuzz::bytesOf(ok + hello + busDaemonReply(2, 's', 0, "org.freedesktop.DBus.Error.NameHasNoOwner")),
                      fuzz::bytesOf("REJECTED EXTERNAL\r\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Daemon& d = standIn();
    std::thread server([&] { d.answerOnce(bytes); });
    const auto started = std::chrono::steady_clock::now();
    const auto answer = platform::askBusNameHasOwner(d.address, "com.quorvale.NibwiseV4", kLimit);
    server.join();
    fuzz::require(std::chrono::steady_clock::now() - started < kLimit + std::chrono::seconds(1),
                  "the question is answered within its limit");
    fuzz::require(answer.owned.has_value() || !answer.failure.empty(), "no answer comes with a reason");
    fuzz::require(!answer.strangersUser || answer.owned == false, "a stranger's name is not ours");
    return 0;
}
