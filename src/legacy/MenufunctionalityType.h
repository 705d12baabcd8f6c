#pragma once
// The function of a control of the older menu-bar interface. Buttons and sliders carry one in
// their `type`; the owning controller tells senders apart by it. The order is fixed.
namespace nw {

enum class MenufunctionalityType {
    CloseWindow,
    InfoSheet,
    Preferences,
    PowerToggle,
    Presets,
    PositionPull,
    PositionString,
    PositionGravity,
    PositionAverage,
    PressureBuffer,
    PressureAverage,
    RotationSmooth,
    TiltSmooth,
    PressureMap,
    PressureMapLinear,
    PressureMapBezier,
    PressureMapDraw,
    Rulers,
    RulersInstant,
    RulersOnePoint,
    RulersTwoPoint,
    RulersBendy,
    RulersCircular,
    Perspective,
    PerspectivePreciseAngles,
    PerspectiveOnePoint,
    PerspectiveTwoPoint,
    PerspectiveThreePoint,
    ExpandWindow,
    ImportPresets,
    ExportPresets,
    NewPreset,
};

}  // namespace nw
