#include "hid/ProxyReportPipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ProxyGateState.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/support/PenSwitches.h"
#include "platform/Log.h"
#include "platform/ui/Screen.h"

namespace nw {
namespace {

using test::Bytes;
using test::kHover;
using test::kOut;
using test::kTip;

// A chain whose stages are switched on one by one and whose filters do something visible:
// position moves by `shift` points, pressure is halved (and squared when mapping applies), tilt
// is halved. It records what the pipeline asked of it.
class FakeChain final : public PenReportFiltering {
public:
    bool position = false, pressure = false, tilt = false;
    std::optional<double> interval;
    FilterPoint shift{10, -5};
    std::optional<double> pressureOverride;  // returned as is when set
    int resets = 0, strokesBegun = 0;
    std::vector<FilterPoint> positionsSeen;
    std::vector<bool> applyMappingSeen;

    bool isPositionStageActive() const override { return position; }
    bool isPressureStageActive() const override { return pressure; }
    bool isTiltStageActive() const override { return tilt; }
    void reset() override { ++resets; }
    void beginStroke() override { ++strokesBegun; }
    FilterPoint processPosition(double, double x, double y) override {
        positionsSeen.push_back({x, y});
        return {x + shift.x, y + shift.y};
    }
    double processPressure(double, double p, bool applyMapping) override {
        applyMappingSeen.push_back(applyMapping);
        if (pressureOverride) return *pressureOverride;
        return applyMapping ? (p * 0.5) * (p * 0.5) : p * 0.5;
    }
    FilterPoint processTilt(double, double x, double y) override { return {x * 0.5, y * 0.5}; }
    std::optional<double> sampleIntervalEstimate() const override { return interval; }
};

Bytes report(std::uint8_t switches, std::uint32_t x = 52643, std::uint32_t y = 29787, std::uint16_t pressure = 4000,
             std::int8_t tiltX = 20, std::int8_t tiltY = -20) {
    WacomPenReport p;
    p.switches = switches;
    p.x = x;
    p.y = y;
    p.pressure = pressure;
    p.tiltX = tiltX;
    p.tiltY = tiltY;
    p.twist = 123;
    p.usage5B = -7;
    const auto bytes = p.encoded();
    return Bytes(bytes.begin(), bytes.end());
}

WacomPenReport decoded(std::span<const std::uint8_t> bytes) {
    auto p = WacomPenReport::decode(bytes);
    EXPECT_TRUE(p);
    return p.value_or(WacomPenReport{});
}

const TabletDisplayMapping kScreen{{0, 0}, {1920, 1080}};

struct PipelineTest : ::testing::Test {
    FakeChain chain;
    ProxyReportPipeline pipeline{chain, false, kScreen};
    double time = 100.0;

    void SetUp() override { HIDDiagnosticsLog::shared().flushAndWait(); }  // earlier tests' lines

    std::span<const std::uint8_t> send(const Bytes& r) {
        time += 0.005;
        return pipeline.process(r, time);
    }
    static bool same(std::span<const std::uint8_t> out, const Bytes& in) { return out.data() == in.data(); }
    static Bytes copy(std::span<const std::uint8_t> out) { return Bytes(out.begin(), out.end()); }
};

TEST_F(PipelineTest, ReportsThatAreNotPenReportsPassAndLeaveTheStrokeAlone) {
    chain.position = chain.pressure = true;
    send(report(kTip));  // a stroke is under way
    const auto before = pipeline.stats();
    Bytes other = report(kOut);
    other[0] = 0x11;
    const Bytes shortReport(26, 0x10);
    Bytes longReport = report(kOut);
    longReport.push_back(0);
    for (const Bytes* r : std::initializer_list<const Bytes*>{&other, &shortReport, &longReport})
        EXPECT_TRUE(same(send(*r), *r));
    auto after = pipeline.stats();
    EXPECT_EQ(after.passthrough, before.passthrough + 3);
    after.passthrough = before.passthrough;
    EXPECT_EQ(after, before);
    // The stroke goes on as if nothing came between: the next contact report is filtered.
    EXPECT_EQ(decoded(send(report(kTip))).x, WacomPenReport::quantize((52643.0 / 105286 * 1920 + 10) / 1920, 105286));
}

TEST_F(PipelineTest, ShortAndOversizedPenReportsAreLoggedOncePerLength) {
    platform::LogCapture capture;
    Bytes longReport = report(kTip);
    longReport.push_back(0);
    Bytes shortReport = report(kTip);
    shortReport.pop_back();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(same(send(shortReport), shortReport));
        EXPECT_TRUE(same(send(longReport), longReport));
    }
    HIDDiagnosticsLog::shared().flushAndWait();
    EXPECT_EQ(capture.count("[ProxyPipeline] Report 0x10 mit 26 statt 27 Bytes"), 1u);
    EXPECT_EQ(capture.count("[ProxyPipeline] Report 0x10 mit 28 statt 27 Bytes"), 1u);
    EXPECT_EQ(pipeline.stats().passthrough, 6);
    EXPECT_EQ(pipeline.stats().undecodable, 0);
}

TEST_F(PipelineTest, HoverReportsAreNeverChanged) {
    chain.position = chain.pressure = chain.tilt = true;
    for (int i = 0; i < 5; ++i) {
        const Bytes r = report(kHover, 1000 * i, 2000 * i);
        const auto out = send(r);
        EXPECT_TRUE(same(out, r));
    }
    EXPECT_EQ(pipeline.stats().filtered, 0);
    EXPECT_TRUE(chain.positionsSeen.empty());
}

TEST_F(PipelineTest, WithEveryStageOffNothingIsFilteredButStrokeEndsStillReset) {
    const std::vector<Bytes> stroke{report(kHover), report(kTip), report(kTip), report(kHover), report(kOut),
                                    report(kHover), report(kOut)};
    for (const auto& r : stroke) EXPECT_TRUE(same(send(r), r));
    const auto s = pipeline.stats();
    EXPECT_EQ(s.filtered, 0);
    EXPECT_EQ(s.strokes, 0);
    EXPECT_EQ(s.passthrough, 7);
    EXPECT_EQ(s.resets, 3);  // the lift and both departures from range
    EXPECT_EQ(chain.strokesBegun, 0);
}

TEST_F(PipelineTest, FirstContactKeepsPositionAndTiltAndTouchesDownWithoutPressure) {
    chain.position = chain.pressure = chain.tilt = true;
    send(report(kHover));
    const Bytes first = report(kTip);
    const auto out = copy(send(first));
    const auto p = decoded(out);
    const auto in = decoded(first);
    EXPECT_EQ(p.pressure, 0);
    EXPECT_EQ(p.x, in.x);
    EXPECT_EQ(p.y, in.y);
    EXPECT_EQ(p.tiltX, in.tiltX);
    EXPECT_EQ(p.twist, 123);
    EXPECT_EQ(p.usage5B, -7);
    EXPECT_EQ(chain.strokesBegun, 1);
    EXPECT_EQ(chain.resets, 1);
    ASSERT_EQ(chain.positionsSeen.size(), 1u);  // the filters saw the starting point in screen space
    EXPECT_DOUBLE_EQ(chain.positionsSeen[0].x, 52643.0 / 105286 * 1920);

    // The second report carries filtered values.
    const auto second = decoded(send(report(kTip)));
    EXPECT_EQ(second.x, *WacomPenReport::quantize((52643.0 / 105286 * 1920 + 10) / 1920, WacomPenReport::maxX));
    EXPECT_EQ(second.y, *WacomPenReport::quantize((29787.0 / 59574 * 1080 - 5) / 1080, WacomPenReport::maxY));
    const double unitPressure = 4000.0 / 8191;
    EXPECT_EQ(second.pressure, *WacomPenReport::quantize((unitPressure * 0.5) * (unitPressure * 0.5), 8191));
    EXPECT_EQ(second.tiltX, *WacomPenReport::tiltByte(WacomPenReport::unitTilt(20) * 0.5));
    EXPECT_EQ(second.tiltY, *WacomPenReport::tiltByte(WacomPenReport::unitTilt(-20) * 0.5));
    const auto s = pipeline.stats();
    EXPECT_EQ(s.filtered, 2);
    EXPECT_EQ(s.strokes, 1);
}

TEST_F(PipelineTest, PressureFloorsInContactAndAtLiftOff) {
    chain.pressure = true;
    chain.pressureOverride = 0.0001;
    send(report(kTip));
    EXPECT_EQ(decoded(send(report(kTip))).pressure, 41);  // never below 0.005 while touching
    // The lift-off report is filtered without the curve and may send 0.
    chain.pressureOverride = 0;
    EXPECT_EQ(decoded(send(report(kHover))).pressure, 0);
    EXPECT_EQ(chain.applyMappingSeen, (std::vector<bool>{true, false}));
    EXPECT_EQ(chain.resets, 2);  // stroke start and lift-off
    // Above 1 is clamped; NaN keeps the tablet's value.
    chain.pressureOverride = 3;
    send(report(kTip));
    EXPECT_EQ(decoded(send(report(kTip))).pressure, 8191);
    chain.pressureOverride = std::nan("");
    const auto kept = copy(send(report(kTip, 52643, 29787, 1234)));
    EXPECT_EQ(decoded(kept).pressure, 1234);
}

TEST_F(PipelineTest, FilteredPositionsBeyondTheMappingAreClampedToTheTablet) {
    chain.position = true;
    chain.shift = {5000, -5000};
    send(report(kTip));
    const auto p = decoded(send(report(kTip)));
    EXPECT_EQ(p.x, WacomPenReport::maxX);
    EXPECT_EQ(p.y, 0u);
}

TEST_F(PipelineTest, GatesLetWholeStrokesPass) {
    chain.position = chain.pressure = true;
    ProxyGateState gates;
    pipeline.installGates(ProxyReportPipeline::gatesOver(gates));
    struct Case {
        const char* name;
        void (*set)(ProxyGateState&, bool);
    } cases[] = {
        {"processing off", [](ProxyGateState& g, bool on) { g.setFlag(&ProxyGateState::tapEnabled, !on); }},
        {"application suspended", [](ProxyGateState& g, bool on) { g.setFlag(&ProxyGateState::appSuspended, on); }},
        {"over a window", [](ProxyGateState& g, bool on) {
             g.setWindowFrames(on ? std::vector<platform::Rect>{{0, 0, 1920, 1080}} : std::vector<platform::Rect>{},
                               1080);
         }},
    };
    for (const auto& c : cases) {
        c.set(gates, true);
        const auto before = pipeline.stats();
        const int resetsBefore = chain.resets;
        const std::vector<Bytes> stroke{report(kTip), report(kTip, 60000), report(kTip, 61000), report(kHover)};
        for (const auto& r : stroke) EXPECT_TRUE(same(send(r), r)) << c.name;
        const auto after = pipeline.stats();
        EXPECT_EQ(after.bypassedStrokes, before.bypassedStrokes + 1) << c.name;
        EXPECT_EQ(after.strokes, before.strokes) << c.name;
        EXPECT_EQ(after.filtered, before.filtered) << c.name;
        EXPECT_EQ(chain.resets, resetsBefore) << c.name;  // neither started nor reset
        // The gate opens: the next stroke is judged afresh and filtered.
        c.set(gates, false);
        send(report(kTip));
        EXPECT_FALSE(same(send(report(kTip)), report(kTip))) << c.name;
        send(report(kHover));
        EXPECT_EQ(pipeline.stats().strokes, before.strokes + 1) << c.name;
    }
}

TEST_F(PipelineTest, MidStrokeBypassResetsOnceAndPassesTheRest) {
    chain.position = true;
    ProxyGateState gates;
    pipeline.installGates(ProxyReportPipeline::gatesOver(gates));
    send(report(kTip));
    send(report(kTip));
    EXPECT_EQ(chain.resets, 1);
    gates.setFlag(&ProxyGateState::strokeOverIndicator, true);
    for (const auto& r : {report(kTip, 1000), report(kTip, 2000), report(kHover, 3000)}) EXPECT_TRUE(same(send(r), r));
    EXPECT_EQ(chain.resets, 2);  // once at the bypass, not again at the lift
    send(report(kOut));
    EXPECT_EQ(chain.resets, 3);  // the hovering pen's departure resets as always
    const auto s = pipeline.stats();
    EXPECT_EQ(s.bypassedStrokes, 1);
    EXPECT_EQ(s.strokes, 1);
}

TEST_F(PipelineTest, PositionGateSkipsOnlyThePositionStage) {
    chain.position = chain.pressure = true;
    ProxyGateState gates;
    pipeline.installGates(ProxyReportPipeline::gatesOver(gates));
    gates.setFlag(&ProxyGateState::gridStrokeActive, true);
    send(report(kTip));
    const auto p = decoded(send(report(kTip)));
    EXPECT_EQ(p.x, 52643u);
    EXPECT_NE(p.pressure, 4000);
    EXPECT_EQ(chain.positionsSeen.size(), 1u);  // only the stroke's starting point
}

TEST_F(PipelineTest, EraserPassesOnlyWhenIgnored) {
    FakeChain eraserChain;
    eraserChain.position = true;
    ProxyReportPipeline ignoring(eraserChain, true, kScreen);
    const std::uint8_t eraserDown = WacomPenReport::inRange | WacomPenReport::eraser | WacomPenReport::invert;
    const std::uint8_t inverted = WacomPenReport::inRange | WacomPenReport::invert;
    for (const std::uint8_t s : {eraserDown, eraserDown, inverted}) {
        const Bytes r = report(s);
        EXPECT_TRUE(same(ignoring.process(r, 1.0), r));
    }
    EXPECT_EQ(ignoring.stats().filtered, 0);
    // Without the flag an eraser stroke is filtered like a tip stroke.
    chain.position = true;
    send(report(eraserDown));
    EXPECT_NE(decoded(send(report(eraserDown))).x, 52643u);
    EXPECT_EQ(pipeline.stats().strokes, 1);
}

TEST_F(PipelineTest, SwitchBytesAreLoggedOnceEachAndAtMostThirtyTwo) {
    HIDDiagnosticsLog::shared().flushAndWait();
    platform::LogCapture capture;
    for (int s = 0; s < 20; ++s) {
        send(report(static_cast<std::uint8_t>(s * 2)));
        send(report(static_cast<std::uint8_t>(s * 2)));
    }
    HIDDiagnosticsLog::shared().flushAndWait();
    EXPECT_EQ(capture.count("[ProxyPipeline] switches="), 20u);
    for (int s = 0; s < 256; ++s) send(report(static_cast<std::uint8_t>(s & ~WacomPenReport::contactMask)));
    HIDDiagnosticsLog::shared().flushAndWait();
    EXPECT_EQ(capture.count("[ProxyPipeline] switches="), 32u);
    EXPECT_TRUE(capture.contains("[ProxyPipeline] switches=0x20 tip=0 barrel=0 barrel2=0 eraser=0 invert=0 inRange=1 "
                                 "u36=0 pad=0"));
}

TEST_F(PipelineTest, StrokeRateLineEveryTwentyFifthStrokeInRealTiming) {
    chain.position = true;
    chain.interval = 0.005;
    platform::LogCapture capture;
    for (int i = 0; i < 25; ++i) {
        send(report(kTip));
        send(report(kTip));
        send(report(kHover));
    }
    HIDDiagnosticsLog::shared().flushAndWait();
    EXPECT_EQ(capture.count("[ProxyPipeline] Geräterate-Uhr ≈ 5.00 ms (200 Hz) nach 25 Strichen"), 1u);
    EXPECT_EQ(capture.count("Geräterate-Uhr"), 1u);
    // Nominal timing: no line.
    chain.interval.reset();
    for (int i = 0; i < 25; ++i) {
        send(report(kTip));
        send(report(kHover));
    }
    HIDDiagnosticsLog::shared().flushAndWait();
    EXPECT_EQ(capture.count("Geräterate-Uhr"), 1u);
}

TEST_F(PipelineTest, RawLocationFindsTheReportBehindACursorEvent) {
    chain.position = true;
    chain.shift = {10, 0};
    // Nothing sent yet: the ring's zero entries are never candidates.
    EXPECT_FALSE(pipeline.rawLocation(0.0, {0, 0}));
    pipeline.process(report(kTip), 1.990);
    pipeline.process(report(kTip), 2.000);  // sent 10 points right of where the pen was
    const double sentX = 52643.0 / 105286 * 1920 + 10;
    const auto sent = decoded(report(kTip));
    const double sentY = sent.unitY() * 1080;
    // An event 50 ms after the report still counts; 51 ms does not.
    const auto raw = pipeline.rawLocation(2.050, {sentX, sentY});
    ASSERT_TRUE(raw);
    const double quantisedShift = 1920 * (static_cast<double>(*WacomPenReport::quantize(sentX / 1920, 105286)) / 105286 -
                                          sent.unitX());
    EXPECT_NEAR(raw->x, sentX - quantisedShift, 1e-9);
    EXPECT_NEAR(raw->x, sentX - 10, 0.02);
    EXPECT_FALSE(pipeline.rawLocation(2.0501, {sentX, sentY}));
    // Before any report: none.
    EXPECT_FALSE(pipeline.rawLocation(1.989, {sentX, sentY}));
    // Two candidates at the same distance: the later one wins.
    ProxyReportPipeline twins(chain, false, kScreen);
    chain.position = false;
    twins.process(report(kHover, 0), 3.000);
    twins.process(report(kHover, 105286), 3.010);
    chain.position = true;
    const auto later = twins.rawLocation(3.020, {960, 0});
    ASSERT_TRUE(later);
    EXPECT_DOUBLE_EQ(later->x, 960);  // hover reports pass unchanged: no displacement either way
}

// A pen display turned to the left: the filters work in the picture's points, their move goes
// back into the tablet's axis that runs along it, and a cursor event finds the pen's own point
// by the same move. Learning the driver's mapping, which pairs axes of the same name, waits.
TEST_F(PipelineTest, ATurnedPictureFiltersAlongItsOwnAxes) {
    const TabletDisplayMapping turned{{0, 0}, {1080, 1920}, 90};
    pipeline.setDisplayMapping(turned);
    chain.position = true;
    chain.shift = {10, 0};  // ten points towards the picture's right edge
    pipeline.process(report(kTip), 1.990);
    const auto sent = decoded(pipeline.process(report(kTip), 2.000));
    // The picture's right edge is the tablet's top edge: y shrinks, x stays.
    EXPECT_EQ(sent.x, 52643u);
    EXPECT_NEAR(sent.y, *WacomPenReport::quantize((29787.0 / 59574 * 1080 - 10) / 1080, WacomPenReport::maxY), 1);
    const platform::Point at = turned.screenPoint(sent.unitX(), sent.unitY());
    const platform::Point pen = turned.screenPoint(52643.0 / 105286, 29787.0 / 59574);
    EXPECT_NEAR(at.x, pen.x + 10, 0.02);
    EXPECT_NEAR(at.y, pen.y, 1e-9);
    const auto raw = pipeline.rawLocation(2.010, at);
    ASSERT_TRUE(raw);
    EXPECT_NEAR(raw->x, pen.x, 1e-9);
    EXPECT_NEAR(raw->y, pen.y, 1e-9);
    for (int i = 0; i < 100; ++i) {
        pipeline.process(report(kTip, 10000 + 900 * i, 5000 + 500 * i), 3.0 + i * 0.005);
        pipeline.learnCalibration({double(i), double(2 * i)}, 3.0 + i * 0.005);
    }
    EXPECT_EQ(pipeline.mapping(), turned);
    EXPECT_EQ(pipeline.calibration().sampleCount, 0);
}

TEST_F(PipelineTest, ScreenChangeDropsTheCalibration) {
    pipeline.setDisplayMapping({{1920, 0}, {2560, 1440}});
    EXPECT_EQ(pipeline.mapping(), (TabletDisplayMapping{{1920, 0}, {2560, 1440}}));
    EXPECT_EQ(pipeline.referenceMapping(), pipeline.mapping());
    EXPECT_FALSE(pipeline.calibrationApplied());
    EXPECT_EQ(pipeline.calibration(), TabletDisplayCalibration{});
}

// A position stage that lags as smoothing does: each output moves a fifth of the way from the last
// one to the input.
class LaggingChain final : public PenReportFiltering {
public:
    int resets = 0;
    bool isPositionStageActive() const override { return true; }
    bool isPressureStageActive() const override { return false; }
    bool isTiltStageActive() const override { return false; }
    void reset() override {
        ++resets;
        last_.reset();
    }
    void beginStroke() override {}
    FilterPoint processPosition(double, double x, double y) override {
        last_ = last_ ? FilterPoint{last_->x + (x - last_->x) / 5, last_->y + (y - last_->y) / 5} : FilterPoint{x, y};
        return *last_;
    }
    double processPressure(double, double p, bool) override { return p; }
    FilterPoint processTilt(double, double x, double y) override { return {x, y}; }
    std::optional<double> sampleIntervalEstimate() const override { return std::nullopt; }

private:
    std::optional<FilterPoint> last_;
};

// The screens change under a stroke (the pen display moved from the right of the other screen to
// its left): the stroke goes on, unlifted, from under the nib on the new layout, instead of from
// where the filters' history puts it in the old one (past the tablet's edge, held there until the
// filters caught up). A change while the pen hovers, or one that moves nothing, leaves the filters be.
TEST(PipelineScreens, AStrokeGoesOnUnderTheNibWhenTheScreensChangeUnderIt) {
    LaggingChain chain;
    ProxyReportPipeline pipeline(chain, false, {{1920, 0}, {1920, 1080}});
    double t = 100;
    const auto send = [&](std::uint8_t switches, double ux) {
        t += 0.005;
        return decoded(pipeline.process(report(switches, *WacomPenReport::quantize(ux, WacomPenReport::maxX)), t));
    };
    send(kHover, 0.5);
    for (int i = 0; i < 20; ++i) send(kTip, 0.5 + i * 0.001);
    const int resets = chain.resets;
    pipeline.setDisplayMapping({{1920, 0}, {1920, 1080}});  // the same again: nothing moved
    send(kTip, 0.52);
    EXPECT_EQ(chain.resets, resets);

    pipeline.setDisplayMapping({{0, 0}, {1920, 1080}});
    const auto moved = send(kTip, 0.52);
    EXPECT_TRUE(moved.hasContact());
    EXPECT_NEAR(static_cast<double>(moved.x) / WacomPenReport::maxX, 0.52, 0.005);
    for (int i = 0; i < 5; ++i) {
        const auto next = send(kTip, 0.52 + i * 0.001);
        EXPECT_NEAR(static_cast<double>(next.x) / WacomPenReport::maxX, 0.52 + i * 0.001, 0.005);
    }

    send(kTip, 0.53);
    send(kHover, 0.53);  // lifted: the stroke's end resets the filters as always
    const int hovering = chain.resets;
    pipeline.setDisplayMapping({{1920, 0}, {1920, 1080}});
    send(kHover, 0.53);
    send(kTip, 0.53);  // a new stroke: reset once at its start, as every stroke
    send(kTip, 0.54);
    EXPECT_EQ(chain.resets, hovering + 1);
}

// The driver maps the tablet onto `driver`; the pipeline was told `kScreen`.
struct CalibrationTest : PipelineTest {
    TabletDisplayMapping driver{{100, 50}, {1800, 1000}};
    int n = 0;

    // One hover report at a spread of positions and the cursor event the driver made of it.
    void drag(double jitter = 0) {
        const double ux = 0.1 + 0.8 * std::fmod(n * 0.37, 1.0);
        const double uy = 0.1 + 0.8 * std::fmod(n * 0.61, 1.0);
        ++n;
        const auto x = *WacomPenReport::quantize(ux, WacomPenReport::maxX);
        const auto y = *WacomPenReport::quantize(uy, WacomPenReport::maxY);
        const double t = 10.0 + n * 0.005;
        pipeline.process(report(kHover, x, y), t);
        const auto p = driver.screenPoint(static_cast<double>(x) / WacomPenReport::maxX,
                                          static_cast<double>(y) / WacomPenReport::maxY);
        pipeline.learnCalibration({p.x + jitter, p.y}, t + 0.002);
    }
};

TEST_F(CalibrationTest, ThirtyNineSamplesNeverFitFortyGoodOnesDo) {
    platform::LogCapture capture;
    for (int i = 0; i < 39; ++i) drag();
    EXPECT_FALSE(pipeline.calibrationApplied());
    EXPECT_EQ(pipeline.mapping(), kScreen);
    drag();
    ASSERT_TRUE(pipeline.calibrationApplied());
    const auto m = pipeline.mapping();
    EXPECT_NEAR(m.origin.x, 100, 1e-6);
    EXPECT_NEAR(m.origin.y, 50, 1e-6);
    EXPECT_NEAR(m.size.width, 1800, 1e-6);
    EXPECT_NEAR(m.size.height, 1000, 1e-6);
    HIDDiagnosticsLog::shared().flushAndWait();
    EXPECT_TRUE(capture.contains("[ProxyCalib] Treiber-Mapping gelernt: origin=(100.0,50.0) size=1800.0×1000.0 "
                                 "(Descriptor: (0,0) 1920×1080, n=40)"));
    EXPECT_EQ(pipeline.referenceMapping(), kScreen);
}

TEST_F(CalibrationTest, OriginIsReappliedOnlyPastHalfAPoint) {
    for (int i = 0; i < 40; ++i) drag();
    ASSERT_TRUE(pipeline.calibrationApplied());
    const auto learned = pipeline.mapping();
    // The driver moves 0.4 pt and stretches: the fit follows, but the mapping stays.
    driver = {{100.4, 50}, {1810, 1000}};
    for (int i = 0; i < 2000; ++i) drag();
    EXPECT_EQ(pipeline.mapping(), learned);
    // Past half a point it moves, in steps of just over half a point as the fit follows.
    driver = {{103, 50}, {1800, 1000}};
    for (int i = 0; i < 3000; ++i) drag();
    EXPECT_GT(pipeline.mapping().origin.x, 102.5);
    EXPECT_LE(pipeline.mapping().origin.x, 103);
}

TEST_F(CalibrationTest, ImplausibleFitsAreRefused) {
    struct Case {
        const char* name;
        TabletDisplayMapping driver;
    } cases[] = {
        {"width below half the reference", {{0, 0}, {900, 1080}}},
        {"height above twice the reference", {{0, 0}, {1920, 2200}}},
        {"origin a width away", {{1950, 0}, {1920, 1080}}},
        {"origin a height away", {{0, -1100}, {1920, 1080}}},
    };
    for (const auto& c : cases) {
        FakeChain quiet;
        ProxyReportPipeline fresh(quiet, false, kScreen);
        int k = 0;
        for (int i = 0; i < 200; ++i) {
            const double ux = 0.1 + 0.8 * std::fmod(k * 0.37, 1.0), uy = 0.1 + 0.8 * std::fmod(k * 0.61, 1.0);
            ++k;
            const double t = 10.0 + k * 0.005;
            fresh.process(report(kHover, *WacomPenReport::quantize(ux, 105286), *WacomPenReport::quantize(uy, 59574)), t);
            fresh.learnCalibration(c.driver.screenPoint(ux, uy), t);
        }
        EXPECT_FALSE(fresh.calibrationApplied()) << c.name;
        EXPECT_EQ(fresh.mapping(), kScreen) << c.name;
    }
    // All samples on one vertical line: no spread in x, no fit.
    TabletDisplayCalibration line;
    for (int i = 0; i < 100; ++i) line.add(0.5, i / 100.0, {960, i * 10.8});
    EXPECT_FALSE(line.fittedMapping(kScreen));
    // A non-finite location skips the update only.
    TabletDisplayCalibration skipped;
    skipped.add(0.5, 0.5, {std::nan(""), 1});
    EXPECT_EQ(skipped, TabletDisplayCalibration{});
    // No report in the 50 ms before the event: nothing learned.
    pipeline.process(report(kHover), 5.0);
    pipeline.learnCalibration({1, 1}, 5.051);
    EXPECT_EQ(pipeline.calibration().sampleCount, 0);
    pipeline.learnCalibration({1, 1}, 5.05);
    EXPECT_EQ(pipeline.calibration().sampleCount, 1);
}

// The tablet's screen is found as the evdev road finds it: by what the screens say of
// themselves, then by size; the order of the list decides nothing. (The proxied tablet here is a
// Cintiq Pro 24, a pen display of 20x12 inches to libwacom.)
TEST(ProxyDisplayMapping, ChoosesTheTabletsScreen) {
    using platform::FakeScreen;
    const auto screen = [](double x, double w, double h, std::uint32_t number, std::string name, platform::Size mm = {},
                           std::string maker = {}, std::string model = {}) {
        return FakeScreen{{x, 0, w, h}, {x, 0, w, h}, number, std::move(name), 1.0, mm, std::move(maker), std::move(model)};
    };
    const platform::Size own{522, 294}, other{527, 296};  // both within the tolerance of 20x12 inches
    struct Case {
        const char* name;
        std::vector<FakeScreen> screens;
        platform::Rect expected;
    } cases[] = {
        {"single screen that says nothing", {screen(0, 1440, 900, 1, "eDP-1")}, {0, 0, 1440, 900}},
        {"pen display first in the list", {screen(0, 1920, 1080, 1, "WACOM one"), screen(1920, 2560, 1440, 2, "LG")},
         {0, 0, 1920, 1080}},
        {"named in any case", {screen(0, 1440, 900, 1, "A"), screen(1440, 2560, 1440, 2, "B"),
                               screen(4000, 1920, 1080, 3, "Cintiq Pro")},
         {4000, -180, 1920, 1080}},
        {"unnamed, of its size, the first screen", {screen(0, 3840, 2160, 1, "DP-1", own), screen(3840, 2560, 1440, 2, "DP-2", {597, 336})},
         {0, 0, 3840, 2160}},
        {"two of its size, its EDID on the second",
         {screen(0, 2560, 1440, 1, "DP-1", other, "DEL", "U2412M"), screen(2560, 3840, 2160, 2, "DP-2", own, "WAC", "Cintiq Pro 24")},
         {2560, -720, 3840, 2160}},
        {"two of its size, neither saying", {screen(0, 2560, 1440, 1, "DP-1", own), screen(2560, 3840, 2160, 2, "DP-2", own)},
         {0, 0, 2560, 1440}},
        {"nothing says and no size fits: the whole desktop",
         {screen(0, 2560, 1440, 1, "A"), screen(2560, 800, 600, 2, "B")}, {0, 0, 3360, 1440}},
    };
    ProxyReportPipeline::setProxiedTablet(0x056a, 0x0351);
    for (const auto& c : cases) {
        platform::FakeScreens::install(c.screens);
        const auto m = ProxyReportPipeline::computeDisplayMapping();
        EXPECT_EQ((platform::Rect{m.origin, m.size}), c.expected) << c.name;
    }
    // A tablet on the desk covers the whole desktop, even beside a pen display's screen.
    ProxyReportPipeline::setProxiedTablet(0x056a, 0x0357);
    platform::FakeScreens::install({screen(0, 2560, 1440, 1, "DP-1"), screen(2560, 1920, 1080, 2, "Cintiq Pro 24", own)});
    const auto m = ProxyReportPipeline::computeDisplayMapping();
    EXPECT_EQ((platform::Rect{m.origin, m.size}), (platform::Rect{0, 0, 4480, 1440}));
    ProxyReportPipeline::setProxiedTablet(0x056a, 0x0351);
    platform::FakeScreens::uninstall();
}

}  // namespace
}  // namespace nw
