#include "engine/SmoothingFilterChain.h"

#include <cmath>

#include "engine/AxisPairFilter.h"
#include "engine/CascadeFilter.h"
#include "engine/EMAHoltFilter.h"
#include "engine/FilterMath.h"
#include "engine/KalmanPositionFilter.h"
#include "engine/OneEuroFilter.h"
#include "engine/PressureBufferFilter.h"
#include "engine/PullFilter.h"
#include "engine/RotationAverageFilter.h"
#include "engine/RunningAverageFilter.h"
#include "engine/RunningAveragePositionFilter.h"
#include "engine/SavitzkyGolayFilter.h"
#include "engine/ShoelaceCatchupA.h"
#include "engine/ShoelaceCatchupA1D.h"
#include "engine/ShoelaceCatchupB.h"
#include "engine/SpringDamperFilter.h"
#include "engine/SymmetricFIRFilter.h"
#include "engine/TiltAverageFilter.h"

namespace nw {

namespace K = PressureMappingKernel;

namespace {
using Lock = std::lock_guard<std::mutex>;
using Mode = FilterTiming::Mode;

// Stream constants of the modulation targets (XOR with the stroke seed).
constexpr std::uint64_t kStreamPositionX = 0x1111111111111111ULL;
constexpr std::uint64_t kStreamPositionY = 0x2222222222222222ULL;
constexpr std::uint64_t kStreamPositionXYx = 0x3333333333333333ULL;
constexpr std::uint64_t kStreamPositionXYy = 0xE05B4E0E19BDE730ULL;
constexpr std::uint64_t kStreamPressure = 0x4444444444444444ULL;
constexpr std::uint64_t kStreamTilt = 0x5555555555555555ULL;
constexpr std::uint64_t kStreamRotation = 0x6666666666666666ULL;
constexpr std::int64_t kNoisePeriod = 12;

// Real timing starts from the 5.5 ms interval (initialSampleStep) that the nominal steps stand for.
// The one-euro filter's cutoffs are tuned per nominal 1 ms step, so in real timing they are divided
// by 5.5 to keep the same smoothing at the starting interval.
constexpr double kOneEuroRealScale = SmoothingFilterChain::initialSampleStep / OneEuroFilter::nominalStep;
static_assert(kOneEuroRealScale == 5.5);
constexpr double kOneEuroMinCutoffFloorPosition = 0.02;  // Hz, for the nominal step
constexpr double kOneEuroMinCutoffFloorTilt = 0.1;       // Hz, for the nominal step
constexpr double kOneEuroBetaPosition = 0.03;
constexpr double kOneEuroBetaTilt = 0.007;
constexpr double kOneEuroDCutoff = 1.0;  // Hz, for the nominal step; smooths the speed estimate

// The two-axis catch-up projects over 5000 samples: 0.5 in nominal units (0.0001 per sample) or,
// in real timing, 5000 samples of the 5.5 ms starting interval in seconds. The product in doubles
// lands just below 27.5 s, and the filter is tuned to that value.
constexpr double kShoelaceHorizonNominal = 0.5;
constexpr double kShoelaceHorizonReal =
    kShoelaceHorizonNominal * (SmoothingFilterChain::initialSampleStep / ShoelaceCatchupA::nominalStep);
static_assert(kShoelaceHorizonReal == 27.499999999999996);
constexpr double kShoelaceHysteresisRatio = 0.6;  // release once the projection passes horizon / 0.6
constexpr int kShoelaceBlendRampSamples = 8;

constexpr double kPressureModulationThreshold = 0.0001;

// Full-depth modulation: the position moves up to 200 points, the rotation up to 180 degrees.
constexpr double kPositionModulationPoints = 200;
constexpr double kRotationModulationDegrees = 180;

// Depth curves of the modulation amount c (0...1): cubed for the offsets, so that small amounts stay
// subtle; c^1.5 for the pressure weight. Both are worked out when the modulation is set, not per
// sample. The cube is pow()'s: (c * c) * c rounds twice and misses the last digit for about a
// quarter of all amounts.
double cubed(double c) { return std::pow(c, 3.0); }
double pressureDepth(double c) { return std::pow(c, 1.5); }

// Default Bézier pressure curve.
constexpr K::CurvePoint kBezierStart{0.05, 0.05};
constexpr K::CurvePoint kBezierEnd{0.95, 0.95};
constexpr K::CurvePoint kBezierControl1{0.25, 0.45};
constexpr K::CurvePoint kBezierControl2{0.75, 0.55};

// trunc(v) brought into lo...hi; a NaN gives lo.
int truncatedWithin(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

// Entry min(trunc(s x 3), 2) of (5, 9, 13).
std::unique_ptr<SymmetricFIRFilter> binomialForStrength(double s) {
    static constexpr int windows[3] = {5, 9, 13};
    return binomialFilter(windows[truncatedWithin(s * 3, 0, 2)]);
}

std::unique_ptr<EMAHoltFilter> emaHolt(double s, double beta) {
    return std::make_unique<EMAHoltFilter>("EMAHolt", atLeast(1 - s, 0.05), beta);
}

// The strength a factory builds from. A slot's strength means 0 (weakest) to 1 (strongest); a stored
// value outside that (a hand-edited settings file, an older preset) is taken as the nearest end, and
// one that is not a number as the weakest. Beyond the ends the formulas leave the filters' stable
// range: an EMA-Holt pair of strength 5 or -2 runs away to infinity within a few samples.
double slotStrength(const SlotAssignment& slot) { return clamped(slot.sliderValue, 0, 1); }

bool isFinite(FilterPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// One sample through one filter. A stage that yields a value that is not finite (an input far beyond
// any screen, a filter pushed past its numeric range, a sample that is not a number) forgets its
// history, so that it does not carry the value into every later sample, and hands on its input
// instead; it starts afresh with the next. A stage that answers such a sample with a finite value
// (the followers keep their point, the second catch-up filter gives 0) is left as it is.
FilterPoint throughStage(StylusPositionFilter& f, double t, FilterPoint in) {
    const FilterPoint out = f.process(t, in.x, in.y);
    if (isFinite(out)) return out;
    f.reset();
    return in;
}

double throughStage(StylusFilter& f, double t, double in) {
    const double out = f.process(t, in);
    if (std::isfinite(out)) return out;
    f.reset();
    return in;
}

K::CurvePoint curvePoint(const std::shared_ptr<Breakpoint>& p, K::CurvePoint fallback) {
    if (!p) return fallback;
    return {p->coordinate.x, p->coordinate.y};
}

template <class List>
K::CurvePoint pointAt(const std::optional<List>& list, std::size_t i, K::CurvePoint fallback) {
    if (!list || list->size() <= i) return fallback;
    return curvePoint((*list)[i], fallback);
}
}  // namespace

// ---- factories -------------------------------------------------------------------------------------

double SmoothingFilterChain::strengthAlpha(double s) { return atMost(std::pow(atLeast(s, 0), 0.2), 0.99); }

std::unique_ptr<StylusFilter> SmoothingFilterChain::makeSavitzkyGolayCascade(double s) {
    const int count = truncatedWithin(atLeast(s, 0) * 4, 0, 3) + 1;
    std::vector<std::unique_ptr<StylusFilter>> stages;
    for (int i = 0; i < count; ++i) stages.push_back(std::make_unique<SavitzkyGolayFilter>(7, 2));
    return std::make_unique<CascadeFilter>(std::move(stages));
}

std::unique_ptr<StylusPositionFilter> SmoothingFilterChain::makePositionFilter(
    const SlotAssignment& slot, FilterChannel channel, Mode timing, const std::shared_ptr<SampleIntervalClock>& clock) {
    const double s = slotStrength(slot);
    const bool tilt = channel == FilterChannel::tilt;
    const bool real = timing == Mode::real;
    switch (slot.algorithmID) {
    case FilterAlgorithmID::oneEuro: {
        double minCutoff = atLeast((1 - s) * 5, tilt ? kOneEuroMinCutoffFloorTilt : kOneEuroMinCutoffFloorPosition);
        if (real) minCutoff = minCutoff / kOneEuroRealScale;
        return std::make_unique<OneEuroFilter>("OneEuro", minCutoff, tilt ? kOneEuroBetaTilt : kOneEuroBetaPosition,
                                               real ? kOneEuroDCutoff / kOneEuroRealScale : kOneEuroDCutoff, timing,
                                               clock);
    }
    case FilterAlgorithmID::kalman:
        // A stronger slot trusts the model more: less process noise, more measurement noise.
        return std::make_unique<KalmanPositionFilter>("Kalman", atLeast((1 - s) * 0.01, 0.00001),
                                                      atLeast(s * 10, 0.01), timing, clock);
    case FilterAlgorithmID::emaHolt: {
        const double beta = tilt ? atLeast(0.5 * (1 - s), 0.01) : atLeast(0.5 * s, 0.01);
        return std::make_unique<AxisPairFilter>("EMAHolt", emaHolt(s, beta), emaHolt(s, beta));
    }
    case FilterAlgorithmID::savitzkyGolay: {
        std::unique_ptr<StylusFilter> fx = tilt ? std::unique_ptr<StylusFilter>(binomialForStrength(s))
                                                : makeSavitzkyGolayCascade(s);
        std::unique_ptr<StylusFilter> fy = tilt ? std::unique_ptr<StylusFilter>(binomialForStrength(s))
                                                : makeSavitzkyGolayCascade(s);
        std::string label = fx->name();
        return std::make_unique<AxisPairFilter>(std::move(label), std::move(fx), std::move(fy));
    }
    case FilterAlgorithmID::springDamper: {
        auto f = std::make_unique<SpringDamperFilter>(0.5, 1.0, 0.97);
        f->springAmount = clamped(std::pow(atLeast(s, 0), 0.6), 0.001, 0.85);
        return f;
    }
    case FilterAlgorithmID::pull:  // leash radius 1.99 ... 100 points
        return std::make_unique<PullFilter>("Pull", atLeast(s, 0.01) * 99 + 1);
    case FilterAlgorithmID::runningAverage:
        return std::make_unique<RunningAveragePositionFilter>("RunningAveragePosition", strengthAlpha(s));
    case FilterAlgorithmID::tiltAverage: return std::make_unique<TiltAverageFilter>(strengthAlpha(s));
    case FilterAlgorithmID::shoelaceA:
        return std::make_unique<ShoelaceCatchupA>("ShoelaceA", real ? kShoelaceHorizonReal : kShoelaceHorizonNominal,
                                                  kShoelaceHysteresisRatio, kShoelaceBlendRampSamples, timing, clock,
                                                  strengthAlpha(s));
    case FilterAlgorithmID::pressureBuffer:
    case FilterAlgorithmID::rotationAverage:
    case FilterAlgorithmID::shoelaceB: break;
    }
    return nullptr;
}

std::unique_ptr<StylusFilter> SmoothingFilterChain::makeScalarFilter(const SlotAssignment& slot, Mode timing,
                                                                     const std::shared_ptr<SampleIntervalClock>& clock) {
    const double s = slotStrength(slot);
    switch (slot.algorithmID) {
    case FilterAlgorithmID::emaHolt: return emaHolt(s, atLeast(0.5 * (1 - s), 0.01));
    case FilterAlgorithmID::savitzkyGolay: return binomialForStrength(s);
    case FilterAlgorithmID::runningAverage:
        return std::make_unique<RunningAverageFilter>("RunningAverage", strengthAlpha(s),
                                                      RunningAverageFilter::SeedMode::rampFromZero);
    case FilterAlgorithmID::pressureBuffer:
        // 1 ... 50 samples.
        return std::make_unique<PressureBufferFilter>("PressureBuffer", truncatedWithin(s * 50, 1, 50));
    case FilterAlgorithmID::rotationAverage:
        return std::make_unique<RotationAverageFilter>("RotationAverage", strengthAlpha(s));
    case FilterAlgorithmID::shoelaceA: {
        // Real timing: 0.15 s to 30 s, growing geometrically with the strength.
        const double horizon = timing == Mode::real ? 0.15 * std::pow(200.0, clamped(s, 0, 1)) : atLeast(s, 0.1);
        return std::make_unique<ShoelaceCatchupA1D>("ShoelaceA", horizon, kShoelaceHysteresisRatio,
                                                    kShoelaceBlendRampSamples, timing, clock);
    }
    case FilterAlgorithmID::shoelaceB:
        return std::make_unique<ShoelaceCatchupB>(ShoelaceCatchupB::label, strengthAlpha(s), 0.4);
    case FilterAlgorithmID::oneEuro:
    case FilterAlgorithmID::kalman:
    case FilterAlgorithmID::springDamper:
    case FilterAlgorithmID::pull:
    case FilterAlgorithmID::tiltAverage: break;
    }
    return nullptr;
}

// ---- modulation lanes ------------------------------------------------------------------------------

void SmoothingFilterChain::ModulationLane::set(const std::optional<ModulationSlot>& slot, double scaleAtFullAmount,
                                               double (*depth)(double)) {
    active = slot && slot->enabled;
    if (!slot) {
        *this = ModulationLane{};
        return;
    }
    source = slot->source;
    mode = slot->mode;
    scale = depth(clamped(slot->amount, 0, 1)) * scaleAtFullAmount;
}

double SmoothingFilterChain::ModulationLane::signal(std::uint64_t key, std::int64_t index) const {
    return source == ModulationSource::noise ? K::valueNoise(key, index, kNoisePeriod) : K::grainValue(key, index);
}

// ---- configuration ---------------------------------------------------------------------------------

SmoothingFilterChain::SmoothingFilterChain(Mode timing)
    : timing_(timing), sampleClock_(std::make_shared<SampleIntervalClock>(initialSampleStep)) {}

void SmoothingFilterChain::apply(const SmoothingSlotConfiguration& configuration) {
    Lock lock(lock_);
    if (lastConfiguration_ && *lastConfiguration_ == configuration) return;
    lastConfiguration_ = configuration;
    positionFilters_.clear();
    for (const SlotAssignment& slot : configuration.positionSlots) {
        if (!slot.enabled) continue;
        if (auto f = makePositionFilter(slot, FilterChannel::position, timing_, sampleClock_))
            positionFilters_.push_back(std::move(f));
    }
    const auto enabled = [](const std::optional<SlotAssignment>& s) { return s && s->enabled; };
    pressureFilter_ = enabled(configuration.pressureSlot)
                          ? makeScalarFilter(*configuration.pressureSlot, timing_, sampleClock_)
                          : nullptr;
    tiltFilter_ = enabled(configuration.tiltSlot)
                      ? makePositionFilter(*configuration.tiltSlot, FilterChannel::tilt, timing_, sampleClock_)
                      : nullptr;
    rotationFilter_ = enabled(configuration.rotationSlot)
                          ? makeScalarFilter(*configuration.rotationSlot, timing_, sampleClock_)
                          : nullptr;
    noteActiveStages();
}

void SmoothingFilterChain::noteActiveStages() {
    unsigned stages = 0;
    if (!positionFilters_.empty()) stages |= positionFiltersBuilt;
    if (!positionFilters_.empty() || positionModulationActive_) stages |= positionStage;
    if (pressureFilter_) stages |= pressureFilterBuilt;
    if (pressureFilter_ || mappingEnabled_ || pressure_.active) stages |= pressureStage;
    if (tiltFilter_ || tilt_.active) stages |= tiltStage;
    if (rotationFilter_ || rotation_.active) stages |= rotationStage;
    activeStages_.store(stages, std::memory_order_release);
}

void SmoothingFilterChain::setModulation(const ModulationConfiguration& modulation) {
    Lock lock(lock_);
    modulation_ = modulation;
    positionX_.set(modulation.positionX, kPositionModulationPoints, cubed);
    positionY_.set(modulation.positionY, kPositionModulationPoints, cubed);
    positionXY_.set(modulation.positionXY, kPositionModulationPoints, cubed);
    pressure_.set(modulation.pressure, 1, pressureDepth);
    tilt_.set(modulation.tilt, 1, cubed);
    rotation_.set(modulation.rotation, kRotationModulationDegrees, cubed);
    positionModulationActive_ = positionX_.active || positionY_.active || positionXY_.active;
    noteActiveStages();
}

void SmoothingFilterChain::configurePressureMapping(bool enabled, PressureMapTransferType type,
                                                    const std::optional<BreakpointList>& linearPoints,
                                                    const std::optional<BreakpointList>& bezierPoints,
                                                    const std::optional<HandleList>& bezierHandles,
                                                    const std::optional<std::vector<double>>& drawValues) {
    // Building the Bezier table takes thousands of pow calls; a pen sample must not wait for them,
    // so the tables are built first and only the pointer changes under the lock. The previous
    // tables are freed after the lock is released. A save refreshes the engine several times with
    // the same curve (and a slider step of another setting saves too): an unchanged curve is not
    // built again, and an unchanged Bezier table is shared.
    auto tables = std::make_unique<MappingTables>();
    tables->linear = K::linearConfig(linearPoints ? *linearPoints : BreakpointList{});
    tables->bezierPoints = {pointAt(bezierPoints, 0, kBezierStart), pointAt(bezierPoints, 1, kBezierEnd),
                            pointAt(bezierHandles, 0, kBezierControl1), pointAt(bezierHandles, 1, kBezierControl2)};
    tables->draw = K::cleanedDrawValues(drawValues ? *drawValues : std::vector<double>{});
    {
        Lock lock(lock_);
        if (mappingTables_ && mappingTables_->bezierPoints == tables->bezierPoints) {
            if (mappingTables_->linear == tables->linear && mappingTables_->draw == tables->draw) {
                mappingEnabled_ = enabled;
                mappingType_ = type;
                noteActiveStages();
                return;
            }
            tables->bezier = mappingTables_->bezier;
        }
    }
    if (!tables->bezier) {
        const auto& b = tables->bezierPoints;
        tables->bezier = std::make_shared<const K::BezierLUT>(K::bezierLUT(b[0], b[1], b[2], b[3]));
    }
    std::unique_ptr<const MappingTables> previous = std::move(tables);
    {
        Lock lock(lock_);
        mappingEnabled_ = enabled;
        mappingType_ = type;
        mappingTables_.swap(previous);
        ++curveTableBuilds_;
        noteActiveStages();
    }
}

std::uint64_t SmoothingFilterChain::curveTableBuilds() const {
    Lock lock(lock_);
    return curveTableBuilds_;
}

// ---- strokes ---------------------------------------------------------------------------------------

void SmoothingFilterChain::reset() {
    Lock lock(lock_);
    for (const auto& f : positionFilters_) f->reset();
    if (pressureFilter_) pressureFilter_->reset();
    if (tiltFilter_) tiltFilter_->reset();
    if (rotationFilter_) rotationFilter_->reset();
    sampleClock_->clearTimestamp();
    posSampleIndex_ = pressureSampleIndex_ = tiltSampleIndex_ = rotationSampleIndex_ = 0;
    lastStageCount_ = 0;
}

void SmoothingFilterChain::beginStroke() {
    Lock lock(lock_);
    strokeCounter_ += 1;
    strokeSeed_ = K::splitMix64(strokeCounter_ + K::goldenGamma);
}

FilterPoint SmoothingFilterChain::processPosition(double t, double x, double y) {
    Lock lock(lock_);
    FilterPoint p{x, y};
    lastRawInput_ = p;
    const std::size_t count = positionFilters_.size();
    for (std::size_t i = 0; i < count; ++i) {
        p = throughStage(*positionFilters_[i], t, p);
        if (i < lastStageOutputs_.size()) lastStageOutputs_[i] = p;
    }
    lastStageCount_ = count < 3 ? static_cast<int>(count) : 3;
    if (positionModulationActive_) {
        const std::int64_t k = posSampleIndex_++;
        if (positionX_.active) p.x += positionX_.scale * positionX_.signal(strokeSeed_ ^ kStreamPositionX, k);
        if (positionY_.active) p.y += positionY_.scale * positionY_.signal(strokeSeed_ ^ kStreamPositionY, k);
        if (positionXY_.active) {
            p.x += positionXY_.scale * positionXY_.signal(strokeSeed_ ^ kStreamPositionXYx, k);
            p.y += positionXY_.scale * positionXY_.signal(strokeSeed_ ^ kStreamPositionXYy, k);
        }
    }
    return p;
}

double SmoothingFilterChain::processPressure(double t, double pressure, bool applyMapping) {
    Lock lock(lock_);
    double p = pressure;
    // A pressure that is not a number: the linear curve takes it for no pressure.
    if (pressureFilter_) p = throughStage(*pressureFilter_, t, p);
    if (mappingEnabled_ && applyMapping && mappingTables_) {
        switch (mappingType_) {
        case PressureMapTransferType::Linear: {
            const K::LinearConfig& c = mappingTables_->linear;
            double r;
            if (p <= c.minPoint.x)
                r = c.minPoint.y;
            else if (p >= c.maxPoint.x)
                r = c.maxPoint.y;
            else
                r = c.minPoint.y + (p - c.minPoint.x) * c.coefficient;
            if (r > 1) r = 1;
            if (!(r >= 0)) return 0;  // negative or not a number: no pressure, no modulation
            p = r;
            break;
        }
        case PressureMapTransferType::Bezier: p = K::lookupBezier(*mappingTables_->bezier, p); break;
        case PressureMapTransferType::Graph: p = K::lookupDraw(mappingTables_->draw, p); break;
        }
    }
    // A pen that barely touches (pressure 0.0001 or less) is left alone: modulation must not press it.
    if (pressure_.active && applyMapping && p > kPressureModulationThreshold) {
        const std::int64_t k = pressureSampleIndex_++;
        const double e = pressure_.scale;
        const double n = pressure_.signal(strokeSeed_ ^ kStreamPressure, k);
        // Shaped toward the extremes: small signals are damped (0.4 n), full ones pass (at n = ±1, v = n).
        const double v = (0.6 * (n * n) + 0.4) * n;
        switch (pressure_.mode) {
        case ModulationMode::scale: p = p * (1 + e * v); break;
        case ModulationMode::add: p = p + e * v; break;
        case ModulationMode::replace: p = p + e * (v - p); break;
        }
        return clamped(p, 0, 1);
    }
    return p;
}

FilterPoint SmoothingFilterChain::processTilt(double t, double x, double y) {
    Lock lock(lock_);
    FilterPoint p{x, y};
    if (tiltFilter_) p = throughStage(*tiltFilter_, t, p);
    if (tilt_.active) {
        const std::int64_t k = tiltSampleIndex_++;
        const double d = tilt_.scale * tilt_.signal(strokeSeed_ ^ kStreamTilt, k);
        p.x = clamped(p.x + d, -1, 1);
        p.y = clamped(p.y + d, -1, 1);
    }
    return p;
}

double SmoothingFilterChain::processRotation(double t, double degrees) {
    Lock lock(lock_);
    double r = degrees;
    if (rotationFilter_) r = throughStage(*rotationFilter_, t, r);
    if (rotation_.active) {
        const std::int64_t k = rotationSampleIndex_++;
        r = r + rotation_.scale * rotation_.signal(strokeSeed_ ^ kStreamRotation, k);
        r = std::fmod(r, 360.0);
        if (r < 0) r += 360;
    }
    return r;
}

// ---- queries ---------------------------------------------------------------------------------------

SmoothingFilterChain::StageSnapshot SmoothingFilterChain::stageSnapshot() const {
    Lock lock(lock_);
    return {lastRawInput_, lastStageOutputs_, lastStageCount_};
}

bool SmoothingFilterChain::isPositionStageActive() const { return stageIsActive(positionStage); }
bool SmoothingFilterChain::isPressureStageActive() const { return stageIsActive(pressureStage); }
bool SmoothingFilterChain::isTiltStageActive() const { return stageIsActive(tiltStage); }
bool SmoothingFilterChain::isRotationStageActive() const { return stageIsActive(rotationStage); }
bool SmoothingFilterChain::hasPositionFilters() const { return stageIsActive(positionFiltersBuilt); }
bool SmoothingFilterChain::hasPressureFilter() const { return stageIsActive(pressureFilterBuilt); }

std::optional<double> SmoothingFilterChain::sampleIntervalEstimate() const {
    Lock lock(lock_);
    if (timing_ != Mode::real) return std::nullopt;
    return sampleClock_->step();
}

std::uint64_t SmoothingFilterChain::strokeSeed() const {
    Lock lock(lock_);
    return strokeSeed_;
}

std::uint64_t SmoothingFilterChain::strokeCounter() const {
    Lock lock(lock_);
    return strokeCounter_;
}

std::vector<std::string> SmoothingFilterChain::positionStageNames() const {
    Lock lock(lock_);
    std::vector<std::string> names;
    for (const auto& f : positionFilters_) names.push_back(f->name());
    return names;
}

std::optional<std::string> SmoothingFilterChain::pressureStageName() const {
    Lock lock(lock_);
    return pressureFilter_ ? std::optional<std::string>(pressureFilter_->name()) : std::nullopt;
}

std::optional<std::string> SmoothingFilterChain::tiltStageName() const {
    Lock lock(lock_);
    return tiltFilter_ ? std::optional<std::string>(tiltFilter_->name()) : std::nullopt;
}

std::optional<std::string> SmoothingFilterChain::rotationStageName() const {
    Lock lock(lock_);
    return rotationFilter_ ? std::optional<std::string>(rotationFilter_->name()) : std::nullopt;
}

}  // namespace nw
