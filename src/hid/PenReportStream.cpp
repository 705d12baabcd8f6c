#include "hid/PenReportStream.h"

#include <chrono>
#include <string>
#include <utility>

#include "platform/Log.h"

namespace nw {

PenReportStream::PenReportStream() : slots_(capacity) {
    for (auto& s : slots_) s.bytes.reserve(slotReserve);
}

void PenReportStream::yield(std::span<const std::uint8_t> report, double receivedAt) {
    {
        std::lock_guard guard(mutex_);
        if (finished_) return;
        if (count_ == slots_.size()) {
            // The consumer is a whole ring behind: the oldest gives way.
            head_ = (head_ + 1) % slots_.size();
            --count_;
            ++dropped_;
        }
        auto& slot = slots_[(head_ + count_) % slots_.size()];
        slot.bytes.assign(report.begin(), report.end());
        slot.time = receivedAt;
        ++count_;
    }
    cv_.notify_all();
}

void PenReportStream::finish() {
    {
        std::lock_guard guard(mutex_);
        finished_ = true;
    }
    cv_.notify_all();
}

bool PenReportStream::next(std::vector<std::uint8_t>& report, double& receivedAt) {
    std::unique_lock guard(mutex_);
    busy_ = false;
    cv_.notify_all();
    cv_.wait(guard, [&] { return stopped_ || count_ > 0 || finished_; });
    if (stopped_ || count_ == 0) return false;
    auto& slot = slots_[head_];
    report.assign(slot.bytes.begin(), slot.bytes.end());
    receivedAt = slot.time;
    head_ = (head_ + 1) % slots_.size();
    --count_;
    busy_ = true;
    const std::uint64_t lost = std::exchange(dropped_, 0);
    guard.unlock();
    if (lost)
        platform::Log::error("[HID] " + std::to_string(lost) + " Reports an den virtuellen Stift verworfen: er lag mehr als " +
                             std::to_string(capacity) + " Reports zurück; die neuesten wurden behalten");
    return true;
}

void PenReportStream::handled() {
    {
        std::lock_guard guard(mutex_);
        busy_ = false;
    }
    cv_.notify_all();
}

void PenReportStream::stopConsumer() {
    {
        std::lock_guard guard(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

void PenReportStream::waitUntilDrained() {
    std::unique_lock guard(mutex_);
    // Bounded in real time, so a stream nobody consumes cannot hang a test.
    cv_.wait_for(guard, std::chrono::seconds(5), [&] { return stopped_ || (count_ == 0 && !busy_); });
}

std::size_t PenReportStream::pending() const {
    std::lock_guard guard(mutex_);
    return count_ + (busy_ ? 1 : 0);
}

}  // namespace nw
