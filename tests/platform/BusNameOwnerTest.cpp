// The bounded question whether a process of this user owns a name, against stand-in buses: one
// that accepts and says nothing, one that drips bytes, ones that answer wrongly, and one that names
// another user as the owner; every one costs at most the limit and gives no answer rather than a
// wrong one, and another user's process is no owner of ours. The real bus daemon is asked in the
// launcher's tests.
#include "platform/BusNameOwner.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/BusDaemonReply.h"
#include "support/SilentBus.h"
#include "support/TempDefaults.h"

namespace nw::platform {
namespace {

using namespace std::chrono_literals;
using testing::busDaemonReply;

// A bus that takes one connection and treats it as `behaviour` says, until it is destroyed.
class StandInBus {
public:
    using Behaviour = std::function<void(int fd, const std::atomic<bool>& stop)>;

    StandInBus(const std::string& path, Behaviour behaviour) : path_(path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
        ::unlink(path.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 4) != 0)
            ADD_FAILURE() << "stand-in bus: " << std::strerror(errno);
        thread_ = std::thread([this, behaviour = std::move(behaviour)] {
            pollfd p{listener_, POLLIN, 0};
            while (!stop_ && ::poll(&p, 1, 20) >= 0) {
                if (!(p.revents & POLLIN)) continue;
                connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection_ >= 0) behaviour(connection_, stop_);
                while (!stop_) std::this_thread::sleep_for(10ms);  // the connection stays open, silent
            }
        });
    }
    ~StandInBus() {
        stop_ = true;
        thread_.join();
        if (connection_ >= 0) ::close(connection_);
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    std::string address() const { return "unix:path=" + path_; }

private:
    std::string path_;
    int listener_ = -1;
    int connection_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Reads what the client sends until `marker` has come (or a second has passed).
std::string readUntil(int fd, const std::string& marker) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (got.find(marker) == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char chunk[1024];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

// Authenticates the client, then answers Hello and sends `answer` for the question.
StandInBus::Behaviour answering(std::string answer) {
    return [answer](int fd, const std::atomic<bool>&) {
        readUntil(fd, "\r\n");
        const std::string ok = "OK 0123456789abcdef0123456789abcdef\r\n";
        (void)::send(fd, ok.data(), ok.size(), MSG_NOSIGNAL);
        readUntil(fd, "GetConnectionUnixUser");
        const std::string all = busDaemonReply(1, 's', 0) + answer;
        (void)::send(fd, all.data(), all.size(), MSG_NOSIGNAL);
    };
}

TEST(BusNameOwner, EveryBusIsAnsweredWithinTheLimitAndOnlyAProperAnswerCounts) {
    test::TempDefaults folder;
    const std::string socketPath = folder.configHome() + "/bus";
    const std::uint32_t us = ::getuid(), stranger = us + 1000;
    const struct {
        const char* name;
        StandInBus::Behaviour behaviour;
        std::optional<bool> owned;
        const char* failure;
        bool mute = false;  // taken as a bus that does not answer (not one that answers wrongly)
        std::optional<std::uint32_t> strangersUser = std::nullopt;
    } cases[] = {
        {"accepts and says nothing", [](int, const std::atomic<bool>&) {}, std::nullopt, "authentication: no answer in time", true},
        {"drips a byte at a time, never a line",
         [](int fd, const std::atomic<bool>& stop) {
             while (!stop) {
                 (void)::send(fd, "O", 1, MSG_NOSIGNAL);
                 std::this_thread::sleep_for(20ms);
             }
         },
         std::nullopt, "authentication", true},
        {"refuses the authentication",
         [](int fd, const std::atomic<bool>&) {
             readUntil(fd, "\r\n");
             (void)::send(fd, "REJECTED EXTERNAL\r\n", 19, MSG_NOSIGNAL);
         },
         std::nullopt, "authentication refused: REJECTED EXTERNAL"},
        {"authenticates, then says nothing",
         [](int fd, const std::atomic<bool>&) {
             readUntil(fd, "\r\n");
             (void)::send(fd, "OK 0123456789abcdef0123456789abcdef\r\n", 37, MSG_NOSIGNAL);
         },
         std::nullopt, "no answer in time", true},
        {"garbage after the authentication", answering(std::string(32, '\xff')), std::nullopt, "unknown byte order"},
        {"an answer that is no user", answering(busDaemonReply(2, 'b', 1)), std::nullopt, "of signature \"b\", not a user"},
        {"an error for the question", answering(busDaemonReply(2, 's', 0, "org.freedesktop.DBus.Error.AccessDenied")),
         std::nullopt, "GetConnectionUnixUser refused: org.freedesktop.DBus.Error.AccessDenied"},
        {"closes the connection",
         [](int fd, const std::atomic<bool>&) {
             readUntil(fd, "\r\n");
             ::shutdown(fd, SHUT_RDWR);
         },
         std::nullopt, "closed the connection"},
        {"owned by a process of ours", answering(busDaemonReply(2, 'u', us)), true, ""},
        {"owned by another user's process", answering(busDaemonReply(2, 'u', stranger)), false, "", false, stranger},
        {"not owned", answering(busDaemonReply(2, 's', 0, "org.freedesktop.DBus.Error.NameHasNoOwner")), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInBus bus(socketPath, c.behaviour);
        const auto start = std::chrono::steady_clock::now();
        const BusNameOwnerAnswer answer = askBusNameHasOwner(bus.address(), "com.quorvale.NibwiseV4", 400ms);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, 3s) << "the limit holds (with room for a loaded machine)";
        EXPECT_EQ(answer.owned, c.owned) << answer.failure;
        EXPECT_NE(answer.failure.find(c.failure), std::string::npos) << answer.failure;
        EXPECT_EQ(answer.mute, c.mute) << answer.failure;
        EXPECT_EQ(answer.strangersUser, c.strangersUser);
    }
}

// A socket that never takes the connection: one that leaves it in its queue, and one whose queue is
// full (connect refused for now, again and again) are as mute as a bus that takes it and says nothing.
TEST(BusNameOwner, ASocketThatNeverTakesTheConnectionIsMute) {
    using Manner = test::SilentBus::Manner;
    for (const auto manner : {Manner::neverAccepts, Manner::queueFull}) {
        SCOPED_TRACE(manner == Manner::neverAccepts ? "never accepts" : "its queue full");
        const test::SilentBus bus(manner);
        const auto start = std::chrono::steady_clock::now();
        const BusNameOwnerAnswer answer = askBusNameHasOwner(bus.address(), "com.quorvale.NibwiseV4", 400ms);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, 400ms - 5ms) << answer.failure;
        EXPECT_LT(took, 3s);
        EXPECT_FALSE(answer.owned);
        EXPECT_TRUE(answer.mute) << answer.failure;
        EXPECT_NE(answer.failure.find("no answer in time"), std::string::npos) << answer.failure;
    }
}

TEST(BusNameOwner, AddressesAreTriedInTurnAndOnlyUnixSocketsAreSpoken) {
    const struct {
        std::string address;
        const char* failure;
    } cases[] = {
        {"unix:path=/nonexistent/bus", "connect: No such file or directory"},
        {"tcp:host=localhost,port=1", "transport tcp not supported"},
        {"unix:tmpdir=/tmp", "without path or abstract"},
        {"unix:path=/bad%zzescape", "no usable address"},
        {"nonsense", "no usable address"},
    };
    for (const auto& c : cases) {
        const BusNameOwnerAnswer answer = askBusNameHasOwner(c.address, "com.quorvale.NibwiseV4", 400ms);
        EXPECT_EQ(answer.owned, std::nullopt) << c.address;
        EXPECT_NE(answer.failure.find(c.failure), std::string::npos) << c.address << ": " << answer.failure;
    }
    // The first address that connects is the one asked.
    test::TempDefaults folder;
    StandInBus bus(folder.configHome() + "/bus", answering(busDaemonReply(2, 'u', ::getuid())));
    EXPECT_EQ(askBusNameHasOwner("unix:path=/nonexistent/bus;" + bus.address(), "com.quorvale.NibwiseV4", 400ms).owned,
              true);
}

// Without DBUS_SESSION_BUS_ADDRESS the session bus is the socket "bus" in the runtime folder, and
// only when it is this user's, as the bus library takes it: in a runtime folder others can write
// to, another user's socket there would tell the launcher that the program runs (it then starts
// nothing) and learn the names asked.
TEST(BusNameOwner, TheRuntimeFoldersBusCountsOnlyWhenItIsThisUsersSocket) {
    test::TempDefaults folder;
    const std::string runtime = folder.configHome();
    const auto previous = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto address = previous("DBUS_SESSION_BUS_ADDRESS"), runtimeBefore = previous("XDG_RUNTIME_DIR");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        StandInBus bus(runtime + "/bus", answering(busDaemonReply(2, 'u', ::getuid())));
        EXPECT_EQ(askBusNameHasOwner({}, "com.quorvale.NibwiseV4", 400ms).owned, true) << "this user's own bus";
    }
    if (::geteuid() == 0) {
        StandInBus bus(runtime + "/bus", answering(busDaemonReply(2, 'u', ::getuid())));
        ASSERT_EQ(::chown((runtime + "/bus").c_str(), 65534, 65534), 0);
        const BusNameOwnerAnswer answer = askBusNameHasOwner({}, "com.quorvale.NibwiseV4", 400ms);
        EXPECT_EQ(answer.owned, std::nullopt) << "another user's socket was asked";
        EXPECT_NE(answer.failure.find("not this user's"), std::string::npos) << answer.failure;
    }
    if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    if (runtimeBefore)
        ::setenv("XDG_RUNTIME_DIR", runtimeBefore->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    if (::geteuid() != 0) GTEST_SKIP() << "another user's socket needs root to make";
}

}  // namespace
}  // namespace nw::platform
