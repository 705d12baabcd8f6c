// The stream from the HID forwarding thread to the virtual pen, with its consumer far behind.
#include "hid/PenReportStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Log.h"
#include "support/AllocationCounter.h"

namespace nw {
namespace {

TEST(PenReportStream, AConsumerAWholeRingBehindLosesTheOldestReportsWithoutTheProducerAllocating) {
    // The newest reports arrive in order, the producer allocates nothing however far behind the
    // consumer is, and the consumer's next report says once how many were lost.
    platform::LogCapture log;
    PenReportStream stream;
    constexpr int kReports = 1000;
    std::vector<std::uint8_t> report(27, 0x10);
    stream.yield(report, 0);
    const long before = nw::test::allocationsOnThisThread();
    for (int i = 1; i < kReports; ++i) stream.yield(report, i);
    EXPECT_EQ(nw::test::allocationsOnThisThread() - before, 0);
    ASSERT_EQ(stream.pending(), PenReportStream::capacity);

    const auto kept = static_cast<int>(PenReportStream::capacity);
    std::vector<std::uint8_t> taken;
    double at = -1;
    for (int i = kReports - kept; i < kReports; ++i) {
        ASSERT_TRUE(stream.next(taken, at));
        stream.handled();
        EXPECT_EQ(at, i);
        EXPECT_EQ(taken, report);
    }
    EXPECT_EQ(stream.pending(), 0u);
    EXPECT_EQ(log.count("Reports an den virtuellen Stift verworfen"), 1u);
    EXPECT_TRUE(log.contains(std::to_string(kReports - kept) + " Reports an den virtuellen Stift verworfen"));

    // Keeping up again loses nothing and says nothing more.
    for (int i = 0; i < 3; ++i) {
        stream.yield(report, kReports + i);
        ASSERT_TRUE(stream.next(taken, at));
        stream.handled();
        EXPECT_EQ(at, kReports + i);
    }
    EXPECT_EQ(log.count("verworfen"), 1u);
}

}  // namespace
}  // namespace nw
