#pragma once
// The guide tools of the overlay and the switchboard between them and the event tap: which ruler
// and which perspective tool are on, and for each pen event, hover and draw pass the handler of the
// selected tool. The rulers come first, the perspective tools second, on the same event.
//
// The frame, its composition guides and the grid lattice plug in through the frame section at the
// end of the class (FrameDrawing, FrameInteraction, GridLattice); the vanishing-point tools
// (one to four points) share their state (VanishingPointState).
//
// One instance per overlay view, installed by the view itself. Main thread only.
#include <memory>

#include "overlay/BendyRuler.h"
#include "overlay/CircularRuler.h"
#include "overlay/FrameDrawing.h"
#include "overlay/FrameInteraction.h"
#include "overlay/GridLattice.h"
#include "overlay/FormRuler.h"
#include "overlay/FourPointPerspective.h"
#include "overlay/FourPointPerspectiveDrawing.h"
#include "overlay/IndicatorLines.h"
#include "overlay/InstantRuler.h"
#include "overlay/OneLockRuler.h"
#include "overlay/OnePointPerspective.h"
#include "overlay/OverlayView.h"
#include "overlay/PreciseAngles.h"
#include "overlay/ThreePointPerspective.h"
#include "overlay/TwoLockRuler.h"
#include "overlay/TwoPointPerspective.h"
#include "overlay/VanishingPointState.h"
#include "platform/input/EventSystem.h"
#include "settings/ToolTypes.h"

namespace nw {

class GuideTools final : public OverlayGuideTools {
public:
    // The view's tools; null when a test installed others.
    static GuideTools* of(const OverlayView& view);

    // ---- which tools are on (pushed from the settings) ----
    bool currentRulersEnabled = false;
    RulersToolType currentRulersToolType = RulersToolType::TwoPoint;
    bool currentPerspectiveEnabled = false;
    PerspectiveToolType currentPerspectiveToolType = PerspectiveToolType::PreciseAngles;

    // ---- the tools ----
    InstantRuler instantRuler;
    OneLockRuler oneLockRuler;
    TwoLockRuler twoLockRuler;
    BendyRuler bendyRuler;
    CircularRuler circularRuler;
    FormRuler formRuler;
    PreciseAngles preciseAngles;
    VanishingPointState vanishingPoints;
    OnePointPerspective onePointPerspective{vanishingPoints};
    TwoPointPerspective twoPointPerspective{vanishingPoints};
    ThreePointPerspective threePointPerspective{vanishingPoints};
    FourPointPerspective fourPointPerspective{vanishingPoints};
    FourPointPerspectiveDrawing fourPointPerspectiveDrawing{vanishingPoints};
    IndicatorLines indicatorLines;

    // Where the perspective tools read the Shift keys (the overlay controller's input system).
    const platform::EventSystem* keyState = &platform::EventSystem::shared();

    // What "Reset Tools to Defaults" clears: the two-point ruler's stroke direction, the
    // perspective stroke lock and the Bendy ruler; then the whole overlay is redrawn.
    void resetToolState(OverlayView& view);

    bool rulersEnabled() const override { return currentRulersEnabled; }
    bool perspectiveEnabled() const override { return currentPerspectiveEnabled; }

    // ---- rulers ----
    void rulerMouseDown(OverlayView& view, platform::Event& event) override;
    void rulerMouseDragged(OverlayView& view, platform::Event& event) override;
    void rulerMouseUp(OverlayView& view, platform::Event& event) override;
    void rulerAnchorAtCursor(OverlayView& view, platform::Point screenPoint) override;
    // A mouse's double click that went to the program under the pointer at `viewPoint`: the ruler
    // whose pen double click there removes it (the bendy ruler near it) goes too; true when one went.
    bool rulerDoubleClickedAt(OverlayView& view, platform::Point viewPoint);

    // ---- perspective tools ----
    void perspectiveMouseDown(OverlayView& view, platform::Event& event) override;
    void perspectiveMouseDragged(OverlayView& view, platform::Event& event) override;
    void perspectiveMouseUp(OverlayView& view, platform::Event& event) override;
    void perspectiveHover(OverlayView& view, platform::Point screenPoint) override;
    bool perspectiveTakesPress(const OverlayView& view, platform::Point viewPoint) const override;
    bool preciseAnglesActive() const override {
        return currentPerspectiveEnabled && currentPerspectiveToolType == PerspectiveToolType::PreciseAngles;
    }

    // ---- drawing ----
    void drawPositionPullLine(OverlayView& view) override { indicatorLines.drawPositionPullLine(view); }
    void drawPositionAverageLine(OverlayView& view) override { indicatorLines.drawPositionAverageLine(view); }
    void drawPositionPullAndAverageLines(OverlayView& view) override {
        indicatorLines.drawPositionPullAndAverageLines(view);
    }
    void drawSpringAndAverage(OverlayView& view) override { indicatorLines.drawSpringAndAverage(view); }
    void drawSpring(OverlayView& view) override { indicatorLines.drawSpring(view); }
    void drawInstantRuler(OverlayView& view) override { instantRuler.draw(view); }
    void drawTwoLockRuler(OverlayView& view) override { twoLockRuler.draw(view); }
    void drawOneLockRuler(OverlayView& view) override { oneLockRuler.draw(view); }
    void drawBendyRuler(OverlayView& view) override { bendyRuler.draw(view); }
    void drawCircularRuler(OverlayView& view) override { circularRuler.draw(view); }
    void drawFormRuler(OverlayView& view) override { formRuler.draw(view); }
    void drawAngleGuides(OverlayView& view) override { preciseAngles.drawAngleGuides(view); }
    std::shared_ptr<RulerPoint> instantRulerAnchor() const override { return instantRuler.anchor; }

    void drawOnePointPerspective(OverlayView& view) override { onePointPerspective.draw(view); }
    void drawTwoPointPerspective(OverlayView& view) override { twoPointPerspective.draw(view); }
    void drawThreePointPerspective(OverlayView& view) override { threePointPerspective.draw(view); }
    void drawFourPointPerspective(OverlayView& view) override { fourPointPerspectiveDrawing.draw(view); }

private:
    // Takes back the perspective layer's recording a press or release asked for when it left
    // the points' look as it was (`before`) and none was asked for before it.
    void keepPerspectiveIfUnchanged(OverlayView& view, bool wasPending, const VanishingPointState::Look& before) const;
    bool vanishingPointToolActive() const {
        return currentPerspectiveToolType != PerspectiveToolType::PreciseAngles;
    }
    // Whether the application received the current stroke's press: a left-mouse-down passed on
    // or a synthetic press posted since (counted from `pressesAtPenDown`).
    bool strokePressDelivered_ = true;
    std::uint64_t pressesAtPenDown_ = 0;
    // Calls `grab` with the centre of each 16 pt square by which the selected vanishing-point
    // tool's shown points, mirrors and edge handles are taken.
    template <class Grab>
    void forEachPerspectiveHandle(Grab&& grab) const;
    // Whether the selected vanishing-point tool takes the next press wherever it lands: a point
    // follows the pointer, waiting to be put down, or is missing and placed by the press.
    bool perspectiveAwaitsAnyPress() const;
    // The same for the ruler drawn.
    bool rulerAwaitsAnyPress(const OverlayView& view) const;

public:
    // ---- the frame, its composition guide and the grid lattice ----
    void drawFrame(OverlayView& view) override { nw::drawFrame(view); }
    void drawGridLattice(OverlayView& view) override { nw::drawGridLattice(view); }
    bool frameMouseDown(OverlayView& view, platform::Event& event) override { return nw::frameMouseDown(view, event); }
    void frameMouseDragged(OverlayView& view, platform::Event& event, const platform::EventSystem& keys) override {
        nw::frameMouseDragged(view, event, keys);
    }
    void frameMouseUp(OverlayView& view, platform::Event& event) override { nw::frameMouseUp(view, event); }
    FrameZone frameZone(const OverlayView& view, platform::Point viewPoint) const override {
        return nw::frameZone(view, viewPoint);
    }
    void updateFrameHover(OverlayView& view, platform::Point screenPoint) override {
        nw::updateFrameHover(view, screenPoint);
    }
    // The frame's handles, the points and handles of the ruler drawn and the vanishing points
    // with their edge handles, where they are shown.
    void handleAreas(const OverlayView& view, std::vector<platform::Rect>& out) const override;
};

}  // namespace nw
