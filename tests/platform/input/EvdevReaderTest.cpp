// The reader thread against a consumer that stalls: the queue fills, the thread waits for room,
// and the consumer then drains it in batches of 64 as the backend does. A wake-up the thread
// misses leaves it waiting for good with the rest of the stroke unread in the node.
#include "platform/input/EvdevReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <random>
#include <thread>
#include <vector>

using nw::platform::EvdevReader;

namespace {

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            readEnd = fds[0];
            writeEnd = fds[1];
            // Room for a whole round (capacity 8192 and the events behind it) without a writer
            // thread: 1 MiB is the default ceiling for an unprivileged pipe.
            fcntl(writeEnd, F_SETPIPE_SZ, 1 << 20);
        }
    }
    ~Pipe() {
        ::close(readEnd);
        ::close(writeEnd);
    }
    std::size_t queuedEvents() const {
        int bytes = 0;
        ioctl(readEnd, FIONREAD, &bytes);
        return static_cast<std::size_t>(bytes) / sizeof(input_event);
    }
};

// One round: the node holds twice the queue's capacity and 64 events more (a pen that goes on
// drawing); the consumer stalls until the thread has filled the queue and stopped for room, then
// takes batches of 64 while the thread refills behind it. Returns false when the thread stayed
// waiting (2 s without a wake-up) while events were still in the node.
bool drainsAfterAStall(EvdevReader& reader, Pipe& node, std::size_t capacity, std::uint32_t& serial,
                       std::vector<input_event>& scratch, std::minstd_rand& pause) {
    const std::size_t total = 2 * capacity + 64;
    scratch.resize(total);
    for (auto& e : scratch) e = input_event{{}, EV_ABS, ABS_X, static_cast<std::int32_t>(serial++)};
    const std::uint64_t fullBefore = reader.fullCount();
    if (::write(node.writeEnd, scratch.data(), total * sizeof(input_event)) !=
        static_cast<ssize_t>(total * sizeof(input_event))) {
        ADD_FAILURE() << "the pipe takes a whole round";
        return false;
    }
    // A thread left waiting by an earlier round never fills the queue again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (reader.fullCount() == fullBefore) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "capacity " << capacity << ": the thread never filled the queue; "
                          << node.queuedEvents() << " events wait in the node";
            return false;
        }
        std::this_thread::yield();
    }

    std::array<input_event, 64> batch;
    std::size_t taken = 0;
    const std::uint32_t first = serial - static_cast<std::uint32_t>(total);
    bool waitedLong = false;
    while (taken < total) {
        const std::size_t n = reader.take(batch);
        for (std::size_t i = 0; i < n; ++i) {
            if (batch[i].value != static_cast<std::int32_t>(first + taken + i)) {
                ADD_FAILURE() << "event " << taken + i << " out of order";
                return false;
            }
        }
        taken += n;
        // The main thread posts what it took before it takes more: a pause of 0 to a few µs,
        // varied so that the takes meet the thread's refills at every phase.
        const auto pauseLength = static_cast<unsigned>(pause() % 6000);
        for (unsigned spin = 0; spin < pauseLength; ++spin) asm volatile("");  // kept, and not instrumented
        if (n) {
            waitedLong = false;
            continue;
        }
        if (waitedLong) {
            ADD_FAILURE() << "capacity " << capacity << ": the thread waits with " << node.queuedEvents()
                          << " events in the node and an empty queue";
            return false;
        }
        pollfd wake{reader.wakeDescriptor(), POLLIN, 0};
        waitedLong = poll(&wake, 1, 2000) == 0;
    }
    return true;
}

TEST(EvdevReaderThread, NeverStaysWaitingForRoomAfterAStalledConsumerDrainsTheQueue) {
    // Capacities from the smallest to the program's own; the small ones take most rounds, as a
    // round moves the whole capacity through the pipe.
    constexpr std::array<std::size_t, 12> kCapacities = {4, 7, 16, 33, 64, 100, 256, 500, 1024, 2048, 4096, 8192};
    constexpr std::size_t kRounds = 100'000;
    std::vector<input_event> scratch;
    std::size_t rounds = 0;
    for (std::size_t c = 0; c < kCapacities.size(); ++c) {
        const std::size_t capacity = kCapacities[c];
        // 8192 events per round at most in the pipe; about as many events for each capacity.
        const std::size_t share = kCapacities.size() - c;
        const std::size_t roundsHere = kRounds * 2 * share / (kCapacities.size() * (kCapacities.size() + 1)) + 1;
        Pipe node;
        ASSERT_GE(node.readEnd, 0);
        EvdevReader reader(capacity);
        ASSERT_TRUE(reader.start(node.readEnd));
        std::uint32_t serial = 0;
        std::minstd_rand pause(static_cast<unsigned>(capacity));
        for (std::size_t r = 0; r < roundsHere; ++r, ++rounds) {
            ASSERT_TRUE(drainsAfterAStall(reader, node, capacity, serial, scratch, pause)) << "round " << r;
        }
        reader.stop();
    }
    EXPECT_GE(rounds, kRounds);
}

}  // namespace
