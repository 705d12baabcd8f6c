#pragma once
// The live pen-processing engine shared by both input models: position, pressure, tilt and barrel
// rotation each pass through their own stage, built from the user's slot configuration, with the
// pressure curve and the modulation.
//
// One non-recursive lock guards all state; every operation holds it for its whole body and calls
// nothing outside the engine while holding it. Processing allocates nothing: filters and tables are
// built only by the configuration operations.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/FilterTiming.h"
#include "engine/PenReportFiltering.h"
#include "engine/PressureMappingKernel.h"
#include "engine/SampleIntervalClock.h"
#include "engine/StylusFilter.h"
#include "engine/StylusPositionFilter.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"
#include "settings/ModulationConfiguration.h"
#include "settings/PressureMapTransferType.h"
#include "settings/SmoothingSlotConfiguration.h"

namespace nw {

// The kind of two-axis stage a filter is built for: a position slot (screen points) or the tilt
// slot (normalised axes).
enum class FilterChannel { position, tilt };

class SmoothingFilterChain final : public PenReportFiltering {
public:
    static constexpr double initialSampleStep = 0.0055;

    struct StageSnapshot {
        FilterPoint raw;                   // last input of processPosition
        std::array<FilterPoint, 3> stages; // outputs of the first three position stages
        int count = 0;                     // how many of them belong to the last sample
    };

    explicit SmoothingFilterChain(FilterTiming::Mode timing);
    SmoothingFilterChain(const SmoothingFilterChain&) = delete;
    SmoothingFilterChain& operator=(const SmoothingFilterChain&) = delete;

    // Configuration (main thread, at any time).
    // Rebuilds all stages unless the configuration equals the one they were built from.
    void apply(const SmoothingSlotConfiguration& configuration);
    void setModulation(const ModulationConfiguration& modulation);
    // The three curve tables of these curves; absent lists take the built-in curves. A curve that
    // is the one the tables were built from is not built again (the Bezier table costs thousands
    // of pow calls): only the switch and the kind are taken.
    void configurePressureMapping(bool enabled, PressureMapTransferType type,
                                  const std::optional<BreakpointList>& linearPoints,
                                  const std::optional<BreakpointList>& bezierPoints,
                                  const std::optional<HandleList>& bezierHandles,
                                  const std::optional<std::vector<double>>& drawValues);

    // Strokes and samples.
    void reset() override;
    void beginStroke() override;
    FilterPoint processPosition(double timestamp, double x, double y) override;
    double processPressure(double timestamp, double pressure, bool applyMapping) override;
    FilterPoint processTilt(double timestamp, double x, double y) override;
    double processRotation(double timestamp, double degrees);

    StageSnapshot stageSnapshot() const;
    bool isPositionStageActive() const override;
    bool isPressureStageActive() const override;
    bool isTiltStageActive() const override;
    bool isRotationStageActive() const;
    // Whether filters were built for the position slots / the pressure slot (curves and modulation
    // not counted). Cheap: no names are built.
    bool hasPositionFilters() const;
    bool hasPressureFilter() const;
    std::optional<double> sampleIntervalEstimate() const override;

    FilterTiming::Mode timing() const { return timing_; }
    // How many times the curve tables were built, for tests: once per changed curve.
    std::uint64_t curveTableBuilds() const;
    std::uint64_t strokeSeed() const;
    std::uint64_t strokeCounter() const;
    // Labels of the built stages, for diagnostics.
    std::vector<std::string> positionStageNames() const;
    std::optional<std::string> pressureStageName() const;
    std::optional<std::string> tiltStageName() const;
    std::optional<std::string> rotationStageName() const;

    // The filter factories; nothing is built for an algorithm that has no filter of that kind.
    static std::unique_ptr<StylusPositionFilter> makePositionFilter(const SlotAssignment& slot, FilterChannel channel,
                                                                    FilterTiming::Mode timing,
                                                                    const std::shared_ptr<SampleIntervalClock>& clock);
    static std::unique_ptr<StylusFilter> makeScalarFilter(const SlotAssignment& slot, FilterTiming::Mode timing,
                                                          const std::shared_ptr<SampleIntervalClock>& clock);
    static std::unique_ptr<StylusFilter> makeSavitzkyGolayCascade(double strength);
    // The strength curve min(max(s, 0)^0.2, 0.99).
    static double strengthAlpha(double strength);

private:
    // One modulation target, with its depth already worked into a scale.
    struct ModulationLane {
        bool active = false;
        ModulationSource source = ModulationSource::noise;
        ModulationMode mode = ModulationMode::add;
        double scale = 0;
        // scale = depth(amount clamped to 0...1) x scaleAtFullAmount.
        void set(const std::optional<ModulationSlot>& slot, double scaleAtFullAmount, double (*depth)(double));
        double signal(std::uint64_t key, std::int64_t index) const;
    };

    // The three curve tables, built together outside the lock and swapped in as one. The Bezier
    // table is shared with the next set when its four points stay the same.
    struct MappingTables {
        PressureMappingKernel::LinearConfig linear;
        std::array<PressureMappingKernel::CurvePoint, 4> bezierPoints;  // start, end, both controls
        std::shared_ptr<const PressureMappingKernel::BezierLUT> bezier;
        PressureMappingKernel::DrawConfig draw;
    };

    // Which stages are active, kept beside the configuration so that the pen's every sample asks
    // without the lock (four questions a sample; the lock is taken once a stage runs).
    enum ActiveStage : unsigned {
        positionFiltersBuilt = 1u << 0,
        positionStage = 1u << 1,
        pressureFilterBuilt = 1u << 2,
        pressureStage = 1u << 3,
        tiltStage = 1u << 4,
        rotationStage = 1u << 5,
    };
    // Called with the lock held after every change of the configuration.
    void noteActiveStages();
    bool stageIsActive(ActiveStage stage) const { return (activeStages_.load(std::memory_order_acquire) & stage) != 0; }

    mutable std::mutex lock_;
    std::atomic<unsigned> activeStages_{0};
    const FilterTiming::Mode timing_;
    const std::shared_ptr<SampleIntervalClock> sampleClock_;
    std::vector<std::unique_ptr<StylusPositionFilter>> positionFilters_;
    std::unique_ptr<StylusFilter> pressureFilter_;
    std::unique_ptr<StylusPositionFilter> tiltFilter_;
    std::unique_ptr<StylusFilter> rotationFilter_;
    std::unique_ptr<const MappingTables> mappingTables_;  // none until the first configuration
    PressureMapTransferType mappingType_ = PressureMapTransferType::Linear;
    bool mappingEnabled_ = false;
    std::optional<SmoothingSlotConfiguration> lastConfiguration_;
    ModulationConfiguration modulation_;
    ModulationLane positionX_, positionY_, positionXY_, pressure_, tilt_, rotation_;
    bool positionModulationActive_ = false;
    std::uint64_t curveTableBuilds_ = 0;
    std::uint64_t strokeSeed_ = 0;
    std::uint64_t strokeCounter_ = 0;
    std::int64_t posSampleIndex_ = 0;
    std::int64_t pressureSampleIndex_ = 0;
    std::int64_t tiltSampleIndex_ = 0;
    std::int64_t rotationSampleIndex_ = 0;
    FilterPoint lastRawInput_;
    std::array<FilterPoint, 3> lastStageOutputs_{};
    int lastStageCount_ = 0;
};

}  // namespace nw
