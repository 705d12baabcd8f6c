/*
 * Checks that each switch set through the flags object is kept there and also written to the gate
 * state it was built with. The gates then combine those switches into yes or no answers. The flags
 * object holds its own copy, which can overwrite the gate state as a whole.
 */
#include "engine/GateFlags.h"

#include <gtest/gtest.h>

namespace nw {
namespace {

TEST(GateFlags, EveryWriteReachesTheGateStateAndSeedingCopiesAll) {
    ProxyGateState gates;
    GateFlags flags(gates);
    EXPECT_FALSE(flags.tapEnabled());  // off until the overlay controller loads
    EXPECT_TRUE(gates.activeGate());   // the gate state alone keeps filtering until told

    // Each row ties a setter and a getter to the gate state member they must reach, so a setter
    // wired to the wrong member fails.
    struct Case {
        void (GateFlags::*set)(bool);
        bool (GateFlags::*get)() const;
        bool ProxyGateState::*mirrored;
    } cases[] = {
        {&GateFlags::setTapEnabled, &GateFlags::tapEnabled, &ProxyGateState::tapEnabled},
        {&GateFlags::setAppSuspended, &GateFlags::appSuspended, &ProxyGateState::appSuspended},
        {&GateFlags::setGridStrokeActive, &GateFlags::gridStrokeActive, &ProxyGateState::gridStrokeActive},
        {&GateFlags::setStrokeOverIndicator, &GateFlags::strokeOverIndicator, &ProxyGateState::strokeOverIndicator},
    };
    // Ending on true leaves all four flags on, which the gate checks after the loop rely on.
    for (const auto& c : cases)
        for (const bool on : {true, false, true}) {
            (flags.*c.set)(on);
            EXPECT_EQ((flags.*c.get)(), on);
            EXPECT_EQ(gates.flag(c.mirrored), on);
        }
    EXPECT_FALSE(gates.activeGate());  // suspended
    EXPECT_FALSE(gates.positionGate());
    EXPECT_FALSE(gates.strokeBypassGate());

    ProxyGateState fresh;
    GateFlags seeded(fresh);
    seeded.setAppSuspended(true);
    // Writes past the flags object, whose own copy stays true; mirrorAll must bring that value
    // back.
    fresh.setFlag(&ProxyGateState::appSuspended, false);  // someone else wrote it meanwhile
    seeded.mirrorAll();
    EXPECT_FALSE(fresh.flag(&ProxyGateState::tapEnabled));
    EXPECT_TRUE(fresh.flag(&ProxyGateState::appSuspended));
}

}  // namespace
}  // namespace nw
