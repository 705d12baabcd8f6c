#include "hid/CloneDescriptors.h"

#include <gtest/gtest.h>

#include <map>

#include "hid/HIDDescriptorSummary.h"
#include "hid/WacomPenReport.h"

namespace nw {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CloneDescriptors, TheArchivedDescriptorHasTheTabletsCollectionsReportsAndPenLayout) {
    EXPECT_EQ(archivedCintiqPro24DescriptorText().size(), 2056u);
    const auto bytes = archivedCintiqPro24Descriptor();
    ASSERT_EQ(bytes.size(), 1028u);
    const auto s = HIDDescriptorSummary::parse(bytes);
    ASSERT_TRUE(s);
    using C = HIDDescriptorSummary::ApplicationCollection;
    EXPECT_EQ(s->applicationCollections, (std::vector<C>{{0x01, 0x02}, {0x0D, 0x02}, {0xFF0D, 0x02}}));
    EXPECT_EQ(s->usagePages, (std::set<std::int64_t>{0x01, 0x09, 0x0D, 0xFF0D}));
    EXPECT_TRUE(WacomPenReport::layoutMatches(*s));
    EXPECT_EQ(s->penInterfaceScore(), 7);
    // Payload bits of every input report (report ID byte not counted).
    const std::map<std::int64_t, std::int64_t> inputBits{{0x01, 24}, {0x06, 208}, {0x10, 208},
                                                         {0x11, 64}, {0x13, 64},  {0xAC, 1528}};
    std::set<std::int64_t> ids;
    for (const auto& f : s->inputFields) ids.insert(f.reportID);
    EXPECT_EQ(ids.size(), inputBits.size());
    for (const auto& [id, bits] : inputBits) EXPECT_EQ(s->totalInputBits(id), bits) << std::hex << id;
}

TEST(CloneDescriptors, TheGenericPenDescribesItsSevenByteReport) {
    const auto& d = genericPenDescriptor();
    const auto s = HIDDescriptorSummary::parse(Bytes(d.begin(), d.end()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->applicationCollections, (std::vector<HIDDescriptorSummary::ApplicationCollection>{{0x0D, 0x02}}));
    EXPECT_EQ(s->totalInputBits(0), 56);  // no report ID: 7 bytes
    EXPECT_EQ(s->penInterfaceScore(), 2);
}

TEST(CloneDescriptors, PenInterfaceScore) {
    // Collections given as (page, usage) top-level collections, plus an optional vendor page.
    const auto descriptor = [](std::vector<std::pair<int, int>> collections, bool vendorPage) {
        Bytes d;
        if (vendorPage) d.insert(d.end(), {0x06, 0x0D, 0xFF});
        for (const auto& [page, usage] : collections)
            d.insert(d.end(), {0x05, static_cast<std::uint8_t>(page), 0x09, static_cast<std::uint8_t>(usage), 0xA1,
                               0x01, 0xC0});
        return *HIDDescriptorSummary::parse(d);
    };
    struct Case {
        std::vector<std::pair<int, int>> collections;
        bool vendorPage;
        int score;
    } cases[] = {
        {{}, true, 4},                                      // vendor page alone is enough
        {{{0x0D, 0x02}, {0x01, 0x02}}, false, 3},           // pen and mouse without the vendor page
        {{{0x0D, 0x02}, {0x01, 0x02}}, true, 7},
        {{{0x0D, 0x02}, {0x01, 0x02}, {0x0D, 0x04}}, true, -1},  // a touch screen beside it
        {{{0x0D, 0x05}}, true, -4},                          // touch pad
    };
    for (const auto& c : cases) EXPECT_EQ(descriptor(c.collections, c.vendorPage).penInterfaceScore(), c.score);
}

}  // namespace
}  // namespace nw
