#pragma once
// Reads a tablet's evdev node on a thread of its own into a bounded queue, so that the pen does
// not wait for the main thread: a main thread busy for a while (a long import, a slow slider)
// finds every event of that while queued instead of a kernel buffer that overflowed. The main
// thread takes the events when wakeDescriptor() becomes readable.
//
// The queue holds `capacity` events (8192: eight seconds of a 1 kHz pen). When it is full the
// thread stops reading, the kernel's own buffer fills and the kernel reports the loss with
// SYN_DROPPED, which the decoder recovers from; nothing is dropped silently here.
//
// One producer (the thread, or readNow() on the caller's thread when no thread runs), one
// consumer (take()); no allocation, and a lock only while the thread waits for room.
#include <linux/input.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace nw::platform {

class EvdevReader {
public:
    explicit EvdevReader(std::size_t capacity = 8192);
    ~EvdevReader();
    EvdevReader(const EvdevReader&) = delete;
    EvdevReader& operator=(const EvdevReader&) = delete;

    // Starts reading `fd` on the thread (the queue starts empty); false when no thread could be
    // made. stop() ends it and waits; the descriptor stays open.
    bool start(int fd);
    void stop();
    bool isRunning() const { return thread_.joinable(); }
    // Reads what `fd` holds now on the calling thread, as far as the queue has room (no thread
    // running).
    void readNow(int fd);

    // Consumer: clears the wake-up, then takes up to out.size() queued events.
    std::size_t take(std::span<input_event> out);
    // Makes the wake-up readable again while events wait: the consumer left some for its next turn.
    void remind();
    // The node ended (unplugged, or its other side closed) and every event before that was taken.
    bool hasEnded() const;
    // Readable while events wait (an eventfd).
    int wakeDescriptor() const { return wake_; }
    // Times the queue was full and reading waited for room.
    std::uint64_t fullCount() const { return full_.load(std::memory_order_relaxed); }
    void reset();

private:
    std::size_t freeSlots() const;
    void push(const input_event* events, std::size_t count);
    // Reads once into the queue: >0 events queued, 0 nothing now (EAGAIN), -1 the node ended.
    long readOnce(int fd);
    void signal();
    void run(int fd);

    const std::size_t capacity_;
    std::unique_ptr<input_event[]> ring_;
    std::atomic<std::size_t> head_{0};  // written by the producer
    std::atomic<std::size_t> tail_{0};  // written by the consumer
    std::atomic<bool> ended_{false};
    std::atomic<bool> signalled_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> full_{0};
    // Bytes of a partly read event (a stream that splits events, as the tests' sockets may).
    alignas(input_event) unsigned char partial_[sizeof(input_event) * 64];
    std::size_t partialBytes_ = 0;
    int wake_ = -1;
    int stopPipe_[2] = {-1, -1};
    // The thread waits for room on room_; waiting_ tells the consumer to wake it. Both sides
    // publish their own side first (waiting_, tail_) and then read the other's, in one total
    // order, so either the thread sees the room made or the consumer sees the thread waiting.
    std::atomic<bool> waiting_{false};
    std::mutex roomLock_;  // only when the queue is full
    std::condition_variable room_;
    std::thread thread_;
};

}  // namespace nw::platform
