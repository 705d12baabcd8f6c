#pragma once
// A chain with every stage on: three position slots, pressure, tilt and rotation slots, noise on
// every modulation target (grain on the position pair) and the Bézier pressure curve; a stroke
// begun. The heaviest configuration a user can set up, shared by the engine and proxy benchmarks.
#include "engine/SmoothingFilterChain.h"

inline void configureEveryStage(nw::SmoothingFilterChain& chain) {
    using namespace nw;
    SmoothingSlotConfiguration c;
    c.positionSlots = {{FilterAlgorithmID::oneEuro, 0.5, true},
                       {FilterAlgorithmID::kalman, 0.5, true},
                       {FilterAlgorithmID::savitzkyGolay, 0.5, true}};
    c.pressureSlot = SlotAssignment{FilterAlgorithmID::pressureBuffer, 0.5, true};
    c.tiltSlot = SlotAssignment{FilterAlgorithmID::tiltAverage, 0.5, true};
    c.rotationSlot = SlotAssignment{FilterAlgorithmID::rotationAverage, 0.5, true};
    chain.apply(c);
    ModulationConfiguration m;
    for (ModulationTarget target : allModulationTargets)
        m.slot(target) = ModulationSlot{ModulationSource::noise, ModulationMode::scale, 0.5, true};
    m.positionXY->source = ModulationSource::grain;
    chain.setModulation(m);
    chain.configurePressureMapping(true, PressureMapTransferType::Bezier, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt);
    chain.reset();
    chain.beginStroke();
}
