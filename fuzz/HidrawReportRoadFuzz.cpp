// The hidraw report road: the raw reports of a seized tablet, as any device (or a hostile USB
// gadget) may send them, through the forwarding pipeline with the real smoothing filter chain.
// The first bytes choose the chain's slots and strengths and whether the eraser is ignored; then
// each report is a length byte and that many bytes, with a time step. A report is forwarded
// either unchanged or as a well-formed pen report, and the locations it gives back are finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "FuzzSupport.h"
#include "engine/SmoothingFilterChain.h"
#include "hid/ProxyReportPipeline.h"
#include "hid/WacomPenReport.h"
#include "settings/FilterAlgorithmID.h"

using namespace nw;

namespace {

const TabletDisplayMapping kScreen{{0, 0}, {1920, 1080}};

struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::uint8_t byte() { return p < end ? *p++ : 0; }
    bool empty() const { return p >= end; }
};

std::optional<SlotAssignment> slotFrom(Reader& in) {
    const std::uint8_t choice = in.byte();
    if (choice % 3 == 0) return std::nullopt;
    return SlotAssignment{allFilterAlgorithmIDs[in.byte() % allFilterAlgorithmIDs.size()], in.byte() / 255.0,
                          (choice & 0x10) != 0};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::vector<std::uint8_t> seed = {0x11, 5, 128, 0x11, 1, 200, 0x11, 9, 60, 0, 0, 0};
    for (const std::uint8_t switches : {WacomPenReport::inRange, std::uint8_t(WacomPenReport::inRange | WacomPenReport::tip),
                                        std::uint8_t(WacomPenReport::inRange | WacomPenReport::tip), std::uint8_t(0)}) {
        WacomPenReport r;
        r.switches = switches;
        r.x = 52643;
        r.y = 29787;
        r.pressure = switches & WacomPenReport::tip ? 4000 : 0;
        r.tiltX = 20;
        const auto bytes = r.encoded();
        seed.push_back(static_cast<std::uint8_t>(bytes.size()));
        seed.push_back(5);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
    }
    fuzz::writeSeeds({seed});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    Reader in{data, data + size};
    SmoothingFilterChain chain(FilterTiming::Mode::real);
    SmoothingSlotConfiguration slots;
    const int positions = in.byte() % 4;
    for (int i = 0; i < positions; ++i)
        if (auto s = slotFrom(in)) slots.positionSlots.push_back(*s);
    slots.pressureSlot = slotFrom(in);
    slots.tiltSlot = slotFrom(in);
    chain.apply(slots);
    ProxyReportPipeline pipeline(chain, (in.byte() & 1) != 0, kScreen);
    const std::uint8_t gateBits = in.byte();
    pipeline.installGates({[gateBits](double, double) { return (gateBits & 1) == 0; },
                           [gateBits] { return (gateBits & 2) == 0; }, [gateBits] { return (gateBits & 4) == 0; },
                           [gateBits] { return (gateBits & 8) == 0; }});

    double time = 100.0;
    while (!in.empty()) {
        const std::size_t length = in.byte() % 64;
        const std::uint8_t step = in.byte();
        // Now and then the clock stands still or jumps back, as a resumed machine's may.
        time += step == 255 ? -1.0 : step * 0.001;
        std::uint8_t report[64] = {};
        for (std::size_t i = 0; i < length; ++i) report[i] = in.byte();
        const std::span<const std::uint8_t> given(report, length);
        const auto sent = pipeline.process(given, time);
        const bool unchanged = sent.size() == given.size() && std::memcmp(sent.data(), given.data(), sent.size()) == 0;
        fuzz::require(unchanged || WacomPenReport::decode(sent).has_value(),
                      "a report leaves as it came or as a well-formed pen report");
        if (step % 7 == 0) {
            const auto back = pipeline.rawLocation(time, {report[0] * 10.0, report[1] * 5.0});
            fuzz::require(!back || (std::isfinite(back->x) && std::isfinite(back->y)), "a raw location is finite");
            pipeline.learnCalibration({report[2] * 10.0, report[3] * 5.0}, time);
        }
    }
    const auto stats = pipeline.stats();
    fuzz::require(stats.filtered >= 0 && stats.passthrough >= 0, "the counters only count");
    return 0;
}
