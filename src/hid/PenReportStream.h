#pragma once
// The stream of reports from the HID forwarding thread to the virtual pen: each element is the
// report's bytes and the uptime at which the pipeline handed it on. The producer never waits
// for the consumer. The buffer is a ring of reused slots, so the report road allocates nothing;
// a consumer a whole ring behind loses the oldest reports (what the pen does now, a lift among
// it, must still arrive; a stale report is worth nothing once a newer one waits), and its next
// element comes with a log line that says how many.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace nw {

class PenReportStream {
public:
    static constexpr std::size_t capacity = 256;
    static constexpr std::size_t slotReserve = 64;  // bytes; larger reports grow their slot once

    PenReportStream();
    PenReportStream(const PenReportStream&) = delete;
    PenReportStream& operator=(const PenReportStream&) = delete;

    // Producer (any one thread).
    void yield(std::span<const std::uint8_t> report, double receivedAt);
    // No more elements: the consumer ends once it has taken the ones queued.
    void finish();

    // Consumer: waits for the next element and copies it out; false when the stream has
    // finished and is empty, or when the consumer was told to stop.
    bool next(std::vector<std::uint8_t>& report, double& receivedAt);
    // Marks the element taken by the last next() as handled (for waitUntilDrained()).
    void handled();
    // Wakes a waiting consumer and makes every later next() answer false.
    void stopConsumer();

    // Waits until every element yielded so far has been handled (tests and benchmarks).
    void waitUntilDrained();
    std::size_t pending() const;

private:
    struct Slot {
        std::vector<std::uint8_t> bytes;
        double time = 0;
    };
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Slot> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool busy_ = false;
    bool finished_ = false;
    bool stopped_ = false;
    std::uint64_t dropped_ = 0;  // overwritten since the consumer last said so
};

}  // namespace nw
