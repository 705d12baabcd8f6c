#include "platform/input/EvdevReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nw::platform {

EvdevReader::EvdevReader(std::size_t capacity)
    : capacity_(capacity), ring_(std::make_unique<input_event[]>(capacity)) {
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

EvdevReader::~EvdevReader() {
    stop();
    if (wake_ >= 0) ::close(wake_);
}

void EvdevReader::reset() {
    head_.store(0);
    tail_.store(0);
    ended_.store(false);
    partialBytes_ = 0;
}

std::size_t EvdevReader::freeSlots() const {
    return capacity_ - (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
}

void EvdevReader::push(const input_event* events, std::size_t count) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i, ++head) ring_[head % capacity_] = events[i];
    head_.store(head, std::memory_order_release);
}

void EvdevReader::signal() {
    if (wake_ < 0 || signalled_.exchange(true, std::memory_order_acq_rel)) return;
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
}

long EvdevReader::readOnce(int fd) {
    constexpr std::size_t kEvent = sizeof(input_event);
    const std::size_t room = std::min(freeSlots() * kEvent, sizeof partial_);
    if (room <= partialBytes_) return 0;
    const ssize_t n = ::read(fd, partial_ + partialBytes_, room - partialBytes_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    if (n <= 0) return -1;  // ENODEV: unplugged; end of file: the other side is gone
    const std::size_t total = partialBytes_ + static_cast<std::size_t>(n);
    const std::size_t count = total / kEvent;
    push(reinterpret_cast<const input_event*>(partial_), count);
    partialBytes_ = total - count * kEvent;
    if (partialBytes_) std::memmove(partial_, partial_ + count * kEvent, partialBytes_);
    return static_cast<long>(count);
}

void EvdevReader::readNow(int fd) {
    for (;;) {
        const long n = readOnce(fd);
        if (n < 0) ended_.store(true, std::memory_order_release);
        if (n <= 0 || freeSlots() == 0) return;
    }
}

bool EvdevReader::start(int fd) {
    stop();
    reset();
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) return false;
    stopping_.store(false);
    try {
        thread_ = std::thread([this, fd] { run(fd); });
    } catch (const std::system_error&) {
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
        stopPipe_[0] = stopPipe_[1] = -1;
        return false;
    }
    return true;
}

void EvdevReader::run(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    while (!stopping_.load(std::memory_order_acquire)) {
        if (freeSlots() == 0) {
            full_.fetch_add(1, std::memory_order_relaxed);
            std::unique_lock guard(roomLock_);
            waiting_.store(true, std::memory_order_seq_cst);
            room_.wait(guard, [&] {
                return capacity_ != head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_seq_cst) ||
                       stopping_.load(std::memory_order_acquire);
            });
            waiting_.store(false, std::memory_order_relaxed);
            continue;
        }
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        if (!fds[0].revents) continue;
        const long n = readOnce(fd);
        if (n < 0) {
            ended_.store(true, std::memory_order_release);
            signal();
            break;
        }
        if (n > 0) signal();
    }
}

void EvdevReader::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard guard(roomLock_);
        stopping_.store(true, std::memory_order_release);
    }
    room_.notify_one();
    const char stop = 1;
    (void)::write(stopPipe_[1], &stop, 1);
    thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    stopPipe_[0] = stopPipe_[1] = -1;
}

std::size_t EvdevReader::take(std::span<input_event> out) {
    // The wake-up is consumed before the flag is cleared: a push after this point signals again.
    if (signalled_.load(std::memory_order_acquire)) {
        std::uint64_t count = 0;
        (void)::read(wake_, &count, sizeof count);
        signalled_.store(false, std::memory_order_release);
    }
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t available = head_.load(std::memory_order_acquire) - tail;
    const std::size_t n = std::min(available, out.size());
    for (std::size_t i = 0; i < n; ++i, ++tail) out[i] = ring_[tail % capacity_];
    // Whether the queue was full when it was read says nothing: the thread may fill it and wait
    // between that read and this store. What counts is whether it waits once the room is there.
    tail_.store(tail, std::memory_order_seq_cst);
    if (n && waiting_.load(std::memory_order_seq_cst)) {
        std::lock_guard guard(roomLock_);
        room_.notify_one();
    }
    return n;
}

void EvdevReader::remind() {
    if (head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed)) signal();
}

bool EvdevReader::hasEnded() const {
    return ended_.load(std::memory_order_acquire) &&
           head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_relaxed);
}

}  // namespace nw::platform
