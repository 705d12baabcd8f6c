/*
 * Writes Preset and PresetData objects to keyed archives and rebuilds them, with one encode and
 * one decode function per class. presetArchiveAllowedClasses hands these functions to the archive
 * registry, so it has to run before such objects are archived or read; it also supplies the list
 * of classes a reader accepts. Writing copies the fields out under fixed keys and checks nothing.
 * Reading goes through small helpers that replace an unusable value with a fallback, so one bad
 * key costs its own field and not the whole preset. Keys of older archives are translated while
 * reading and are not written again.
 */
#include "presets/Preset.h"

#include <cmath>
#include <mutex>
#include <string_view>

#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "presets/PresetData.h"
#include "settings/PointArchiving.h"

namespace nw {

using platform::ArchiveValue;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;

// Stores the values as given, without range or finiteness checks; those are done in decodePreset.
// Many neighbouring parameters share a type, so two swapped arguments still compile: callers must
// keep the field order exactly. Lists and the point pointer are taken by value and moved in, so a
// caller can hand over its own with std::move.
Preset::Preset(double positionPullSlider, double positionStringSlider, double positionGravitySlider,
               double positionAverageSlider, double pressureBufferSlider, double pressureAverageSlider,
               double rotationSmoothSlider, double tiltSmoothSlider, std::int64_t positionPullToggle,
               std::int64_t positionStringToggle, std::int64_t positionGravityToggle,
               std::int64_t positionAverageToggle, std::int64_t pressureBufferToggle,
               std::int64_t pressureAverageToggle, std::int64_t rotationSmoothToggle, std::int64_t tiltSmoothToggle,
               std::int64_t pressureMapToggle, std::int64_t rulersToggle, double rulersMagnetSlider,
               std::int64_t pressureMapType, BreakpointList linearMapBreakPoints, BreakpointList bezierMapBreakPoints,
               HandleList bezierMapHandles, std::vector<double> graphMapValues,
               std::shared_ptr<RulerPoint> oneLockRulerPoint, std::optional<RulerPointList> bendyRulerPoints,
               std::optional<RulerPointList> circularRulerPoints,
               std::optional<RulerPointList> perspectiveOnePointData,
               std::optional<RulerPointList> perspectiveTwoPointData,
               std::optional<RulerPointList> perspectiveThreePointData, std::int64_t perspectiveRayAmount,
               std::optional<std::int64_t> perspectiveToggle, std::optional<std::int64_t> perspectiveToolType,
               std::optional<double> perspectiveMagnetValue, std::optional<AngleList> perspectivePreciseAnglesData,
               std::optional<RulerPointList> twoLockRulerPoints, std::optional<std::int64_t> rulersToolType)
    : positionPullSlider(positionPullSlider),
      positionStringSlider(positionStringSlider),
      positionGravitySlider(positionGravitySlider),
      positionAverageSlider(positionAverageSlider),
      pressureBufferSlider(pressureBufferSlider),
      pressureAverageSlider(pressureAverageSlider),
      rotationSmoothSlider(rotationSmoothSlider),
      tiltSmoothSlider(tiltSmoothSlider),
      positionPullToggle(positionPullToggle),
      positionStringToggle(positionStringToggle),
      positionGravityToggle(positionGravityToggle),
      positionAverageToggle(positionAverageToggle),
      pressureBufferToggle(pressureBufferToggle),
      pressureAverageToggle(pressureAverageToggle),
      rotationSmoothToggle(rotationSmoothToggle),
      tiltSmoothToggle(tiltSmoothToggle),
      pressureMapToggle(pressureMapToggle),
      rulersToggle(rulersToggle),
      rulersMagnetSlider(rulersMagnetSlider),
      pressureMapType(pressureMapType),
      linearMapBreakPoints(std::move(linearMapBreakPoints)),
      bezierMapBreakPoints(std::move(bezierMapBreakPoints)),
      bezierMapHandles(std::move(bezierMapHandles)),
      graphMapValues(std::move(graphMapValues)),
      oneLockRulerPoint(std::move(oneLockRulerPoint)),
      bendyRulerPoints(std::move(bendyRulerPoints)),
      circularRulerPoints(std::move(circularRulerPoints)),
      perspectiveOnePointData(std::move(perspectiveOnePointData)),
      perspectiveTwoPointData(std::move(perspectiveTwoPointData)),
      perspectiveThreePointData(std::move(perspectiveThreePointData)),
      perspectiveRayAmount(perspectiveRayAmount),
      perspectiveToggle(perspectiveToggle),
      perspectiveToolType(perspectiveToolType),
      perspectiveMagnetValue(perspectiveMagnetValue),
      perspectivePreciseAnglesData(std::move(perspectivePreciseAnglesData)),
      twoLockRulerPoints(std::move(twoLockRulerPoints)),
      rulersToolType(rulersToolType) {}

namespace {

namespace cls = platform::archive_class;

// Where the sliders and toggles sit in a Preset, in key order.
double Preset::*const kSliders[] = {&Preset::positionPullSlider,    &Preset::positionStringSlider,
                                    &Preset::positionGravitySlider, &Preset::positionAverageSlider,
                                    &Preset::pressureBufferSlider,  &Preset::pressureAverageSlider,
                                    &Preset::rotationSmoothSlider,  &Preset::tiltSmoothSlider};
// Paired by index with Preset::toggleKeys, as kSliders is with sliderKeys. The loops in
// encodePreset run to the length of the key arrays, so a key added there without a member here
// would index past the end of this table.
std::int64_t Preset::*const kToggles[] = {&Preset::positionPullToggle,    &Preset::positionStringToggle,
                                          &Preset::positionGravityToggle, &Preset::positionAverageToggle,
                                          &Preset::pressureBufferToggle,  &Preset::pressureAverageToggle,
                                          &Preset::rotationSmoothToggle,  &Preset::tiltSmoothToggle,
                                          &Preset::pressureMapToggle};

// Keeps "no list" apart from "empty list": nullopt becomes a default ArchiveValue, an empty vector
// becomes an array without elements. decodeList then gives back nullopt for the first and an empty
// list for the second.
template <class T>
ArchiveValue optionalArray(const std::optional<std::vector<std::shared_ptr<T>>>& list) {
    return list ? ArchiveValue::arrayOf(*list) : ArchiveValue();
}

// The same distinction for a single number: a stored 0 is written as a number, an absent value is
// not.
template <class T>
ArchiveValue optionalNumber(const std::optional<T>& value) {
    return value ? ArchiveValue(*value) : ArchiveValue();
}

// The key strings here must match those in decodePreset letter for letter, since a key the reader
// does not find simply gives the fallback and no error.
void encodePreset(const Preset& p, KeyedArchiver& c) {
    for (std::size_t i = 0; i < std::size(Preset::sliderKeys); ++i) c.encodeDouble(p.*kSliders[i], Preset::sliderKeys[i]);
    for (std::size_t i = 0; i < std::size(Preset::toggleKeys); ++i) c.encodeInt(p.*kToggles[i], Preset::toggleKeys[i]);
    c.encodeInt(p.rulersToolType.value_or(0), "rulersToolType");
    c.encodeInt(p.rulersToggle, "rulersToggle");
    c.encodeDouble(p.rulersMagnetSlider, "rulersMagnetSlider");
    // An absent toggle is written as 0, so this key is present in each archive written here.
    // decodePreset relies on that: finding the key is what tells it the archive is not an older
    // one.
    c.encodeInt(p.perspectiveToggle.value_or(0), "perspectiveToggle");
    // Written as an object and not as a plain integer, because the value may be absent;
    // decodePreset reads it with decodeNumberObject to match, and takes 0 when it holds no
    // integer.
    c.encodeObject(optionalNumber(p.perspectiveToolType), "perspectiveToolType");
    c.encodeInt(p.pressureMapType, "pressureMapType");
    c.encodeObject(ArchiveValue::arrayOf(p.linearMapBreakPoints), "linearMapBreakPoints");
    c.encodeObject(ArchiveValue::arrayOf(p.bezierMapBreakPoints), "bezierMapBreakPoints");
    c.encodeObject(ArchiveValue::arrayOf(p.bezierMapHandles), "bezierMapHandles");
    // Each value is wrapped as an array element of its own, the form decodeNumbers expects.
    ArchiveValue::ArrayType graph;
    graph.reserve(p.graphMapValues.size());
    for (double v : p.graphMapValues) graph.emplace_back(v);
    c.encodeObject(ArchiveValue(std::move(graph)), "graphMapValues");
    c.encodeObject(ArchiveValue(p.oneLockRulerPoint), "oneLockRulerPoint");
    c.encodeObject(optionalArray(p.twoLockRulerPoints), "twoLockRulerPoints");
    c.encodeObject(optionalArray(p.bendyRulerPoints), "bendyRulerPoints");
    c.encodeObject(optionalArray(p.circularRulerPoints), "circularRulerPoints");
    c.encodeObject(optionalNumber(p.perspectiveMagnetValue), "perspectiveMagnetValue");
    c.encodeObject(optionalArray(p.perspectivePreciseAnglesData), "perspectivePreciseAnglesData");
    c.encodeObject(optionalArray(p.perspectiveOnePointData), "perspectiveOnePointData");
    c.encodeObject(optionalArray(p.perspectiveTwoPointData), "perspectiveTwoPointData");
    c.encodeObject(optionalArray(p.perspectiveThreePointData), "perspectiveThreePointData");
    c.encodeInt(p.perspectiveRayAmount, "perspectiveRayAmount");
}

// ---- reading ------------------------------------------------------------------------------------------

void refused(std::string_view key, const char* why) {
    // Only logs. The caller still has to put the fallback in place of the refused value.
    platform::Log::error("[PresetManager] Archiviertes Preset: \"" + std::string(key) + "\" verworfen (" + why + ")");
}

// The list of T objects under the key; nothing when the key is missing, null, of another type,
// holds a missing element (unless allowed), is too long or holds an unusable value.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> decodeList(KeyedUnarchiver& c, std::string_view key,
                                                          bool allowMissingElements = false) {
    const ArchiveValue v = c.decodeObject(key);
    auto list = v.asArrayOf<T>();
    if (!list) return std::nullopt;
    // Checked before the elements are looked at. A list of 4096 elements passes, one of 4097 is
    // refused as a whole and not cut short.
    if (list->size() > Preset::maxListCount) {
        refused(key, "zu viele Elemente");
        return std::nullopt;
    }
    // One bad element discards the whole list, since dropping just that element would shift the
    // positions of those after it. Missing elements are tolerated only where the caller asks for
    // it, which decodePreset does for the circular ruler; there the null stays in its place.
    for (const auto& p : *list) {
        if (!p) {
            if (allowMissingElements) continue;
            return std::nullopt;
        }
        if (!p->isFinite()) {
            refused(key, "Wert ist keine endliche Zahl");
            return std::nullopt;
        }
    }
    return list;
}

// Returns an empty vector for a missing key, a wrong type, too many elements or a single unusable
// one, so the caller cannot tell these from a list stored empty. There are no partial results:
// 0.1, 0.5 and then a string gives an empty vector, not two values.
std::vector<double> decodeNumbers(KeyedUnarchiver& c, std::string_view key) {
    const ArchiveValue v = c.decodeObject(key);
    const auto* array = v.asArray();
    if (!array) return {};
    if (array->size() > Preset::maxListCount) {
        refused(key, "zu viele Elemente");
        return {};
    }
    std::vector<double> out;
    out.reserve(array->size());
    for (const auto& e : *array) {
        // Booleans are ruled out before asDouble is asked, so that true in the list counts as a
        // mistyped element and never as a number.
        const auto d = e.kind() == ArchiveValue::Kind::Boolean ? std::nullopt : e.asDouble();
        if (!d) return {};
        if (!std::isfinite(*d)) {
            refused(key, "Wert ist keine endliche Zahl");
            return {};
        }
        out.push_back(*d);
    }
    return out;
}

// Replaces NaN and both infinities with 0 and logs the key, so that no such value reaches the
// preset's sliders.
double decodeFiniteDouble(KeyedUnarchiver& c, std::string_view key) {
    const double d = c.decodeDouble(key);
    if (std::isfinite(d)) return d;
    refused(key, "Wert ist keine endliche Zahl");
    return 0.0;
}

// Works in two stages: the first 31 fields are read and passed to the constructor, then the last
// six are filled in, because their keys depend on whether the archive uses older names. It returns
// a preset whatever the keys hold.
std::shared_ptr<Preset> decodePreset(KeyedUnarchiver& c) {
    double sliders[std::size(Preset::sliderKeys)];
    for (std::size_t i = 0; i < std::size(Preset::sliderKeys); ++i) sliders[i] = decodeFiniteDouble(c, Preset::sliderKeys[i]);
    const double rulersMagnet = decodeFiniteDouble(c, "rulersMagnetSlider");
    std::int64_t toggles[std::size(Preset::toggleKeys)];
    for (std::size_t i = 0; i < std::size(Preset::toggleKeys); ++i) toggles[i] = c.decodeInt(Preset::toggleKeys[i]);
    const std::int64_t rulersToggle = c.decodeInt("rulersToggle");
    const std::int64_t pressureMapType = c.decodeInt("pressureMapType");
    std::int64_t rayAmount = c.decodeInt("perspectiveRayAmount");
    // Out-of-range counts become 0 and are not clamped to the nearest limit: 0 and 360 are kept,
    // while -1 and 361 both give 0.
    if (rayAmount < 0 || rayAmount > Preset::maxRayAmount) {
        refused("perspectiveRayAmount", "außerhalb des gültigen Bereichs");
        rayAmount = 0;
    }

    auto linear = decodeList<Breakpoint>(c, "linearMapBreakPoints");
    auto bezier = decodeList<Breakpoint>(c, "bezierMapBreakPoints");
    auto handles = decodeList<Handle>(c, "bezierMapHandles");
    std::vector<double> graph = decodeNumbers(c, "graphMapValues");

    std::shared_ptr<RulerPoint> oneLock = c.decodeObject("oneLockRulerPoint").asObject<RulerPoint>();
    // A point with a non-finite coordinate is treated like no point at all; the rest of the preset
    // is still read.
    if (oneLock && !oneLock->isFinite()) {
        refused("oneLockRulerPoint", "Wert ist keine endliche Zahl");
        oneLock.reset();
    }

    // The sliders and toggles are passed by hand-written index, so a new entry in the key arrays
    // needs a new argument here too. Refused curve lists become empty lists through value_or,
    // whereas ruler and perspective lists stay nullopt. C++ leaves the order in which the
    // arguments are evaluated open, which is fine here because each read names its own key. The
    // six trailing nullopts are the fields filled below.
    auto preset = std::make_shared<Preset>(
        sliders[0], sliders[1], sliders[2], sliders[3], sliders[4], sliders[5], sliders[6], sliders[7], toggles[0],
        toggles[1], toggles[2], toggles[3], toggles[4], toggles[5], toggles[6], toggles[7], toggles[8], rulersToggle,
        rulersMagnet, pressureMapType, linear.value_or(BreakpointList{}), bezier.value_or(BreakpointList{}),
        handles.value_or(HandleList{}), std::move(graph), std::move(oneLock), decodeList<RulerPoint>(c, "bendyRulerPoints"),
        decodeList<RulerPoint>(c, "circularRulerPoints", true), decodeList<RulerPoint>(c, "perspectiveOnePointData"),
        decodeList<RulerPoint>(c, "perspectiveTwoPointData"), decodeList<RulerPoint>(c, "perspectiveThreePointData"),
        rayAmount, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    // Older archives: "gridRulers..." keys for the perspective tools, "rulerPoints" for the
    // two-point ruler, and the circular ruler numbered 3.
    const bool older = c.containsValue("gridRulersToggle") && !c.containsValue("perspectiveToggle");
    // The tool type key is not consulted for an older archive; it gets type 0. When both toggle
    // keys are present the newer one wins and this branch is not taken.
    if (older) {
        preset->perspectiveToggle = c.decodeInt("gridRulersToggle");
        preset->perspectiveToolType = 0;
    } else {
        preset->perspectiveToggle = c.decodeInt("perspectiveToggle");
        preset->perspectiveToolType = c.decodeNumberObject("perspectiveToolType").asInt().value_or(0);
    }

    // Angles, magnet value and two-point ruler each test their own pair of keys instead of using
    // the flag above, so an archive that mixes old and new names still has each value read from
    // the key it has.
    const bool oldAngles = c.containsValue("gridRulersAngles") && !c.containsValue("perspectivePreciseAnglesData");
    preset->perspectivePreciseAnglesData =
        decodeList<Angle>(c, oldAngles ? "gridRulersAngles" : "perspectivePreciseAnglesData");

    if (c.containsValue("gridRulersMagnetValue") && !c.containsValue("perspectiveMagnetValue")) {
        preset->perspectiveMagnetValue = decodeFiniteDouble(c, "gridRulersMagnetValue");
    } else {
        const auto magnet = c.decodeNumberObject("perspectiveMagnetValue");
        // A missing, Boolean or non-finite value gives 1.0 without a log entry.
        const auto d = magnet.kind() == ArchiveValue::Kind::Boolean ? std::nullopt : magnet.asDouble();
        preset->perspectiveMagnetValue = (d && std::isfinite(*d)) ? *d : 1.0;
    }

    const bool oldRulerKey = c.containsValue("rulerPoints") && !c.containsValue("twoLockRulerPoints");
    preset->twoLockRulerPoints = decodeList<RulerPoint>(c, oldRulerKey ? "rulerPoints" : "twoLockRulerPoints");

    std::int64_t rulerTool = c.decodeInt("rulersToolType");
    // Renumbers only in older archives: a stored 3 becomes 4 there, while a 3 in a newer archive
    // already has its present meaning and must stay.
    if (older && rulerTool == 3) rulerTool = 4;
    preset->rulersToolType = rulerTool;
    return preset;
}

// Writes the record alone. The preset's fieldsBeyondRecord are not part of it; archivePresetFile
// puts them beside the records.
void encodePresetData(const PresetData& d, KeyedArchiver& c) {
    c.encodeObject(d.title ? ArchiveValue(*d.title) : ArchiveValue(), "title");
    c.encodeObject(ArchiveValue(d.identifier.bytes()), "identifier");
    c.encodeObject(ArchiveValue(d.preset), "preset");
}

// An unreadable identifier is replaced by a random one, so reading the same data twice gives two
// different identifiers, and fields carried beside the record in a file will not match it. Title
// and preset may be absent in the result, so callers must check the preset pointer for null.
std::shared_ptr<PresetData> decodePresetData(KeyedUnarchiver& c) {
    std::optional<std::string> title = c.decodeString("title");
    const auto id = c.decodeObject("identifier").asUuid();
    std::shared_ptr<Preset> preset = c.decodeObject("preset").asObject<Preset>();
    return std::make_shared<PresetData>(std::move(title), id ? platform::Uuid(*id) : platform::Uuid::random(),
                                        std::move(preset));
}

}  // namespace

// Callers also use this just for its side effect of registering the classes. It may be called
// repeatedly and from several threads: call_once lets one caller register while others wait. The
// returned reference stays valid, since the list is a function-local static.
const std::vector<std::string>& presetArchiveAllowedClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerPointArchiveClasses();
        auto& registry = platform::ArchiveClassRegistry::shared();
        registry.add<Preset>(Preset::archiveClassName, encodePreset, decodePreset);
        registry.add<PresetData>(PresetData::archiveClassName, encodePresetData, decodePresetData);
    });
    // Beside the preset classes, the platform's plain value classes: one of them under a key that
    // expects another kind is a mistyped value, which leaves that field to its fallback rather
    // than refuse the whole container.
    static const std::vector<std::string> allowed{
        PresetData::archiveClassName, Preset::archiveClassName, Breakpoint::archiveClassName,
        Handle::archiveClassName,     RulerPoint::archiveClassName, Angle::archiveClassName,
        cls::Array,                   cls::Number,                  cls::String,
        cls::Uuid,                    cls::Null,                    cls::Data,
        cls::Dictionary,              cls::Value};
    return allowed;
}

}  // namespace nw
