/*
 * Builds the snapshots, presets and archives that the preset tests run on, and wraps the
 * conversions they repeat. The snapshot builders are layered: the full one starts from the
 * required-only one and adds the optional fields, so a change to the smaller one shows up in both.
 * Other helpers go between snapshots and JSON text, construct Preset objects, load fixture files
 * and alter archived presets. Set-up that can't be completed, such as a missing file or an
 * unreadable archive, throws instead of handing a test half-made data.
 */
#include "presets/support/PresetFixtures.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/KeyedArchive.h"

namespace nw::test {

// Makes a new point on each call, so no two lists share one. The direction is fixed at {1, 0},
// which is why it repeats throughout the pinned JSON.
std::shared_ptr<RulerPoint> rulerPoint(double x, double y, RulerPoint::State state) {
    auto p = std::make_shared<RulerPoint>();
    p->position = {x, y};
    p->direction = {1, 0};
    p->state = state;
    return p;
}

PresetSnapshot requiredOnlySnapshot() {
    PresetSnapshot s;
    // Each slider and magnet has its own value, from 0.1 to 1.0 in steps of 0.1, so two swapped
    // fields show up in the pinned text.
    s.positionPullSlider = 0.1;
    s.positionStringSlider = 0.2;
    s.positionGravitySlider = 0.3;
    s.positionAverageSlider = 0.4;
    s.pressureBufferSlider = 0.5;
    s.pressureAverageSlider = 0.6;
    s.rotationSmoothSlider = 0.7;
    s.tiltSmoothSlider = 0.8;
    s.rulersMagnetSlider = 0.9;
    s.perspectiveMagnetSlider = 1.0;
    // Switches not set here, such as positionStringEnabled and rulersEnabled, keep their default,
    // which the pinned text records as false.
    s.positionPullEnabled = true;
    s.positionGravityEnabled = true;
    s.pressureBufferEnabled = true;
    s.rotationSmoothEnabled = true;
    s.pressureMapEnabled = true;
    s.perspectiveEnabled = true;
    s.pressureMapType = PressureMapTransferType::Bezier;
    s.rulersToolType = RulersToolType::Circular;
    s.perspectiveToolType = PerspectiveToolType::ThreePoint;
    s.linearMapBreakPoints = {std::make_shared<Breakpoint>(platform::Point{0, 0}),
                              std::make_shared<Breakpoint>(platform::Point{1, 1})};
    // bezierMapBreakPoints stays empty in this snapshot, which covers a required list without
    // elements. fullSnapshot fills it.
    s.bezierMapHandles = {std::make_shared<Handle>(platform::Point{0.45, 0.55})};
    s.graphMapValues = {0.25, 0.5, 0.75};
    s.perspectiveRayAmount = 48;
    return s;
}

PresetSnapshot fullSnapshot() {
    // Any value changed from here on also changes the byte-for-byte text in the stored-form test,
    // and a new optional field changes its key count of 71.
    PresetSnapshot s = requiredOnlySnapshot();
    s.bezierMapBreakPoints = {std::make_shared<Breakpoint>(platform::Point{0, 0.1})};
    s.oneLockRulerPoint = rulerPoint(10, 20, RulerPoint::State::Locked);
    s.twoLockRulerPoints = RulerPointList{rulerPoint(1, 2, RulerPoint::State::Locked),
                                          rulerPoint(3, 4, RulerPoint::State::Locked)};
    s.bendyRulerPoints = RulerPointList{rulerPoint(5, 6, RulerPoint::State::DrawingStart)};
    s.circularRulerPoints = RulerPointList{rulerPoint(7, 8, RulerPoint::State::Detected)};
    // One angle with a theta and one without, so both shapes of the JSON object are produced.
    s.perspectivePreciseAnglesData =
        AngleList{std::make_shared<Angle>(GridRulersAngleState::Enabled, 30.0),
                  std::make_shared<Angle>(GridRulersAngleState::None, std::nullopt)};
    s.perspectiveOnePointData = RulerPointList{rulerPoint(100, 100, RulerPoint::State::Initialising)};
    // Present but empty, which must be written as [] and not dropped like an optional without a
    // value.
    s.perspectiveTwoPointData = RulerPointList{};
    s.perspectiveThreePointData = RulerPointList{rulerPoint(-5, 2.5, RulerPoint::State::Calculating)};
    s.pressureMapGamma = 1.25;
    s.pressureMapNoise = 0.125;
    s.pressureMapGrain = 0.0625;
    s.pressureMapParametricFunction = 2;
    s.bezierRulerPoints = RulerPointList{rulerPoint(9, 9, RulerPoint::State::LockedHandler)};
    // Plain points rather than point objects, so they are written as bare pairs such as [1.5,2.5]
    // without a coordinate key.
    s.bezierRulerHandlebars = std::vector<platform::Point>{{1.5, 2.5}, {3.5, 4.5}};
    s.perspectiveFourPointData = RulerPointList{rulerPoint(11, 12, RulerPoint::State::Locked)};
    s.perspectiveFourPointBentRays = true;
    s.frameEnabled = true;
    s.frameBoundsOrigin = platform::Point{100, 200};
    s.frameBoundsSize = platform::Size{640, 480};
    s.framePaddingMode = 1;
    s.framePaddingTop = 10;
    s.framePaddingRight = 11;
    s.framePaddingBottom = 12;
    s.framePaddingLeft = 13;
    s.frameGuideType = 3;
    s.frameGuideSubVariant = 1;
    s.frameGuideFlipH = true;
    s.frameGuideFlipV = false;
    s.frameGuideRotation = 90;
    s.frameShowRulers = true;
    // The top of the unsigned 32-bit range. The strictness table checks that one more is refused.
    s.frameActiveDisplayID = 4294967295u;
    s.gridEnabled = true;
    s.gridSizeMode = 1;
    s.gridSize = 32;
    s.gridDivisionsX = 4;
    s.gridDivisionsY = 3;
    s.gridOpacity = 0.5;
    s.subGridDivisions = 2;
    s.gridStyle = 1;
    SmoothingSlotConfiguration slots;
    // The arguments are algorithm, slider value and enabled flag. The strictness table edits
    // element 0 of this list, so it must not be empty.
    slots.positionSlots = {SlotAssignment{FilterAlgorithmID::pull, 0.5, true}};
    slots.tiltSlot = SlotAssignment{FilterAlgorithmID::tiltAverage, 0.25, false};
    s.v4SmoothingSlots = slots;
    ModulationConfiguration modulation;
    // The arguments are source, mode, amount and enabled flag. The three slots use three different
    // modes, so each mode name appears in the pinned text.
    modulation.positionX = ModulationSlot{ModulationSource::noise, ModulationMode::add, 0.5, true};
    modulation.positionXY = ModulationSlot{ModulationSource::grain, ModulationMode::scale, 0.25, true};
    modulation.positionY = ModulationSlot{ModulationSource::noise, ModulationMode::replace, 1, false};
    s.v4ModulationConfig = modulation;
    s.snapshotVersion = 1;
    return s;
}

PresetSnapshot decodeSnapshot(const std::string& json) {
    // Held in a named local so that the document outlives the decoder reading it. Errors from
    // parsing or decoding pass to the caller.
    const platform::JsonValue doc = platform::parseJson(json);
    return PresetSnapshot::fromJson(platform::JsonDecoder(doc));
}

// Turns "no canonical form" into an empty string, so two snapshots that both fail to encode
// compare equal. A test that must tell this apart checks for empty text or calls
// canonicalSnapshotData itself.
std::string canonical(const PresetSnapshot& s) { return s.canonicalSnapshotData().value_or(""); }

platform::Uuid uuid(const char* text) {
    const auto u = platform::Uuid::fromString(text);
    // Malformed text throws with the text as its message, so a mistyped literal is named in the
    // test output.
    if (!u) throw std::invalid_argument(text);
    return *u;
}

std::shared_ptr<Preset> samplePreset() {
    using S = RulerPoint::State;
    // The arguments are matched by position, and many neighbours have the same type, so a swap
    // would still compile. The values include edge cases: a toggle of 5 rather than 0 or 1, a null
    // entry in the middle of a list, one list with no value, and an angle without a theta.
    return std::make_shared<Preset>(
        0.11, 0.12, 0.13, 0.14, 0.15, 0.16, 0.17, 0.18,  // sliders
        1, 5, 0, 1, 0, 1, 1, 0, 1, 1,                    // toggles, pull ... rulers
        0.75,                                            // rulers magnet
        2,                                               // drawn curve
        BreakpointList{std::make_shared<Breakpoint>(platform::Point{0, 0}),
                       std::make_shared<Breakpoint>(platform::Point{1, 1})},
        BreakpointList{std::make_shared<Breakpoint>(platform::Point{0, 0.25})},
        HandleList{std::make_shared<Handle>(platform::Point{0.45, 0.45}), std::make_shared<Handle>(platform::Point{0.55, 0.5})},
        std::vector<double>{0.1, 0.4, 0.9}, rulerPoint(10, 20, S::Locked),
        RulerPointList{rulerPoint(1, 1, S::DrawingStart), rulerPoint(2, 2, S::Locked)},
        RulerPointList{rulerPoint(3, 3, S::Locked), nullptr, rulerPoint(5, 5, S::Detected)},
        RulerPointList{rulerPoint(100, 100, S::Initialising)}, std::nullopt,
        RulerPointList{rulerPoint(7, 8, S::Calculating), rulerPoint(9, 10, S::LockedHandler), rulerPoint(11, 12, S::Hidden)},
        48,                                              // rays
        1, 3, 0.625,                                     // perspective switch, tool, magnet
        AngleList{std::make_shared<Angle>(GridRulersAngleState::Enabled, 45.0),
                  std::make_shared<Angle>(GridRulersAngleState::Disabled, std::nullopt)},
        RulerPointList{rulerPoint(-1, -2, S::Locked), rulerPoint(3, 4, S::Locked)},
        2);                                              // two-point ruler
}

std::shared_ptr<Preset> presetWithToggles(std::vector<std::int64_t> t) {
    // Brings the list to exactly ten entries so that t[0] to t[9] exist: {1, 5} becomes 1, 5 and
    // eight zeros, and entries past the tenth are dropped. The vector is taken by value, so the
    // caller's copy stays as it was.
    t.resize(10, 0);
    // Same argument order as in samplePreset, with the lists empty or without a value, so the
    // toggles are what sets one such preset apart from another.
    return std::make_shared<Preset>(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, t[0], t[1], t[2], t[3], t[4], t[5], t[6],
                                    t[7], t[8], t[9], 0.9, 0, BreakpointList{}, BreakpointList{}, HandleList{},
                                    std::vector<double>{}, nullptr, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, 16, 0, 0, 1.0, std::nullopt, std::nullopt, 0);
}

platform::PlistData readFixture(const char* name) {
    std::string path = NW_SOURCE_DIR "/tests/presets/fixtures/";
    path += name;
    // Binary mode keeps the bytes as stored, without newline translation on platforms that do it.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("missing fixture ") + name);
    // Stream buffer iterators copy each byte, whitespace included. The default-constructed one
    // marks the end of the file.
    return platform::PlistData((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

platform::PlistData editArchivedPresets(const PresetDataList& list,
                                        const std::function<void(platform::PlistDictionary&)>& edit) {
    // Goes through the real archiver first, so the edit applies to a genuine archive and the
    // result differs just where the edit changed it.
    const platform::PlistData bytes = archivePresetList(list);
    auto read = platform::PropertyList::fromBytes(bytes);
    if (!read) throw std::runtime_error(read.error);
    platform::PropertyList archive = *read.value;
    // A keyed archive keeps its objects in one flat table, $objects, and they refer to each other
    // by index. Presets are recognised by their positionPullSlider key, and other entries are left
    // alone. The edit gets one dictionary at a time by reference, so it can add, change or remove
    // keys but can't shift the table and break those indexes.
    for (platform::PropertyList& object : archive["$objects"].mutableArray())
        if (object.isDictionary() && object.contains("positionPullSlider")) edit(object.mutableDictionary());
    return archive.toBinary();
}

}  // namespace nw::test
