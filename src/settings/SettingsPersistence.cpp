// Loading and saving the store in the user defaults.
//
// Every persisted property is described once by an entry that knows its key(s), how a stored value
// is read (the read kind with its fallback) and in which form it is written. The entries stand in
// loading order; a save writes the same entries, with the tail in its own order.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/PressureMappingKernel.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::PlistKind;
using platform::PropertyList;
using platform::UserDefaults;

namespace {

// ---- read kinds ---------------------------------------------------------------------------------

// "number": any Boolean, integer or real.
std::optional<bool> numberAsBool(const UserDefaults& d, const char* key) {
    const auto v = d.objectForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool();
    case PlistKind::Integer: return v->asInt() != 0;
    case PlistKind::Real: return v->asDouble() != 0;
    default: return std::nullopt;
    }
}

// A real as an integer, truncated; nothing when it has no integer value.
std::optional<std::int64_t> truncatedInteger(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double t = std::trunc(value);
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> numberAsInt(const UserDefaults& d, const char* key) {
    const auto v = d.objectForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool() ? 1 : 0;
    case PlistKind::Integer:
        if (v->isUnsignedInteger() && v->asInt() < 0) return std::numeric_limits<std::int64_t>::max();
        return v->asInt();
    case PlistKind::Real: return truncatedInteger(v->asDouble());
    default: return std::nullopt;
    }
}

std::optional<double> numberAsDouble(const UserDefaults& d, const char* key) {
    const auto v = d.objectForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool() ? 1.0 : 0.0;
    case PlistKind::Integer:
        return v->isUnsignedInteger() ? static_cast<double>(v->asUInt()) : static_cast<double>(v->asInt());
    case PlistKind::Real: return v->asDouble();
    default: return std::nullopt;
    }
}

// "exact number": a number the property's type holds without loss.
std::optional<std::int64_t> exactInt(const UserDefaults& d, const char* key) {
    const auto v = d.objectForKey(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case PlistKind::Boolean: return v->asBool() ? 1 : 0;
    case PlistKind::Integer:
        if (v->isUnsignedInteger() && v->asInt() < 0) return std::nullopt;
        return v->asInt();
    case PlistKind::Real: {
        const double r = v->asDouble();
        if (std::trunc(r) != r) return std::nullopt;  // fractional, NaN or infinite
        return truncatedInteger(r);
    }
    default: return std::nullopt;
    }
}

std::optional<bool> exactBool(const UserDefaults& d, const char* key) {
    const auto n = exactInt(d, key);
    if (!n || (*n != 0 && *n != 1)) return std::nullopt;
    return *n == 1;
}

std::optional<double> exactDouble(const UserDefaults& d, const char* key) { return numberAsDouble(d, key); }

// Writes JSON text as data. A value that could not be encoded keeps what is stored under its key
// (removing the key would lose the whole record at the next launch) and is logged.
void writeJsonText(UserDefaults& d, const char* key, const std::optional<std::string>& text, const std::string& error) {
    if (text) {
        d.set(key, PropertyList(platform::PlistData(text->begin(), text->end())));
        return;
    }
    platform::Log::error(std::string("[Settings] \"") + key + "\" kann nicht als JSON gespeichert werden (" + error +
                         "); der gespeicherte Wert bleibt erhalten");
}

// ---- entries ------------------------------------------------------------------------------------

struct Entry {
    std::vector<const char*> keys;
    std::function<void(SettingsStore&, const UserDefaults&)> load;
    std::function<void(const SettingsStore&, UserDefaults&)> save;
};

template <class T>
using Getter = const T& (SettingsStore::*)() const;
template <class T>
using Setter = void (SettingsStore::*)(T);

template <class T>
void writeValue(UserDefaults& d, const char* key, const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        d.setBool(key, value);
    else if constexpr (std::is_integral_v<T>)
        d.setInteger(key, static_cast<std::int64_t>(value));
    else
        d.setDouble(key, value);
}

// "number", converted to the property's type; the fallback when not taken.
template <class T>
Entry number(const char* key, Getter<T> get, Setter<T> set, T fallback) {
    return {{key},
            [=](SettingsStore& s, const UserDefaults& d) {
                std::optional<T> v;
                if constexpr (std::is_same_v<T, bool>)
                    v = numberAsBool(d, key);
                else if constexpr (std::is_integral_v<T>)
                    v = numberAsInt(d, key);
                else
                    v = numberAsDouble(d, key);
                (s.*set)(v.value_or(fallback));
            },
            [=](const SettingsStore& s, UserDefaults& d) { writeValue(d, key, (s.*get)()); }};
}

// A switch stored as the integer 1 or 0; read as an integer, true when not 0.
Entry toggle(const char* key, Getter<bool> get, Setter<bool> set) {
    return {{key},
            [=](SettingsStore& s, const UserDefaults& d) { (s.*set)(numberAsInt(d, key).value_or(0) != 0); },
            [=](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, (s.*get)() ? 1 : 0); }};
}

// An enumeration stored as its raw integer; out of range or absent gives the first case.
template <class E>
Entry enumeration(const char* key, Getter<E> get, Setter<E> set) {
    return {{key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto raw = numberAsInt(d, key);
                (s.*set)(raw ? enumFromRawValue<E>(*raw).value_or(static_cast<E>(0)) : static_cast<E>(0));
            },
            [=](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, rawValue((s.*get)())); }};
}

// "exact number"; without a fallback the property is kept when the value is not taken.
template <class T>
Entry exact(const char* key, Getter<T> get, Setter<T> set, std::optional<T> fallback) {
    return {{key},
            [=](SettingsStore& s, const UserDefaults& d) {
                std::optional<T> v;
                if constexpr (std::is_same_v<T, bool>)
                    v = exactBool(d, key);
                else if constexpr (std::is_integral_v<T>)
                    v = exactInt(d, key);
                else
                    v = exactDouble(d, key);
                if (!v) v = fallback;
                if (v) (s.*set)(*v);
            },
            [=](const SettingsStore& s, UserDefaults& d) { writeValue(d, key, (s.*get)()); }};
}

Entry storeBool(const char* key, Getter<bool> get, Setter<bool> set) {
    return {{key}, [=](SettingsStore& s, const UserDefaults& d) { (s.*set)(d.boolForKey(key)); },
            [=](const SettingsStore& s, UserDefaults& d) { d.setBool(key, (s.*get)()); }};
}

Entry storeInt(const char* key, Getter<std::int64_t> get, Setter<std::int64_t> set) {
    return {{key}, [=](SettingsStore& s, const UserDefaults& d) { (s.*set)(d.integerForKey(key)); },
            [=](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, (s.*get)()); }};
}

Entry storeString(const char* key, Getter<std::string> get, Setter<std::string> set, std::string fallback) {
    return {{key},
            [=](SettingsStore& s, const UserDefaults& d) { (s.*set)(d.stringForKey(key).value_or(fallback)); },
            [=](const SettingsStore& s, UserDefaults& d) { d.setString(key, (s.*get)()); }};
}

using StringList = std::vector<std::string>;
Entry storeStringList(const char* key, Getter<StringList> get, Setter<StringList> set, StringList fallback) {
    return {{key},
            [=](SettingsStore& s, const UserDefaults& d) { (s.*set)(d.stringArrayForKey(key).value_or(fallback)); },
            [=](const SettingsStore& s, UserDefaults& d) { d.setStringArray(key, (s.*get)()); }};
}

// An archived value: none when the data is missing or does not unarchive to the expected type;
// none is written by removing the key.
template <class T>
Entry archived(const char* key, Getter<std::optional<T>> get, Setter<std::optional<T>> set) {
    return {{key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto data = d.dataForKey(key);
                (s.*set)(data ? unarchiveSetting<T>(*data) : std::nullopt);
            },
            [=](const SettingsStore& s, UserDefaults& d) {
                const auto& value = (s.*get)();
                if (value)
                    d.set(key, archiveSetting(*value));
                else
                    d.removeObjectForKey(key);
            }};
}

// A JSON record: absent key keeps the property, undecodable data gives none. A record that cannot
// be encoded leaves the stored value as it is (with a log line) rather than losing it.
template <class T>
Entry jsonRecord(const char* key, Getter<std::optional<T>> get, Setter<std::optional<T>> set) {
    return {{key},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto stored = d.objectForKey(key);
                if (!stored) return;
                (s.*set)(stored->isData() ? decodeSettingRecord<T>(stored->asData()) : std::nullopt);
            },
            [=](const SettingsStore& s, UserDefaults& d) {
                const auto& value = (s.*get)();
                if (!value) {
                    d.removeObjectForKey(key);
                    return;
                }
                std::string error;
                const auto text = encodeSettingRecord(*value, &error);
                writeJsonText(d, key, text, error);
            }};
}

// ---- the special cases --------------------------------------------------------------------------

Entry graphMapValues() {
    constexpr const char* key = "graphMapValues";
    return {{key},
            [](SettingsStore& s, const UserDefaults& d) {
                const auto data = d.dataForKey(key);
                auto values = data ? unarchiveSetting<std::vector<double>>(*data) : std::nullopt;
                if (values) values = PressureMappingKernel::resampledDrawValues(*values, 40);
                s.setGraphMapValues(std::move(values));
            },
            [](const SettingsStore& s, UserDefaults& d) {
                if (const auto& values = s.graphMapValues())
                    d.set(key, archiveSetting(*values));
                else
                    d.removeObjectForKey(key);
            }};
}

Entry bezierRulerHandlebars() {
    constexpr const char* key = "bezierRulerHandlebars";
    return {{key},
            [](SettingsStore& s, const UserDefaults& d) {
                const auto data = d.dataForKey(key);
                if (!data) return;
                if (auto points = decodePointPairs(*data)) s.setBezierRulerHandlebars(std::move(*points));
            },
            [](const SettingsStore& s, UserDefaults& d) {
                const auto& points = s.bezierRulerHandlebars();
                if (!points) {
                    d.removeObjectForKey(key);
                    return;
                }
                std::string error;
                const auto text = encodePointPairs(*points, &error);
                writeJsonText(d, key, text, error);
            }};
}

// A pair of floating keys: assigned only when both are taken, otherwise kept.
template <class T>
Entry floatingPair(const char* first, const char* second, Getter<T> get, void (*assign)(SettingsStore&, double, double),
                   std::pair<double, double> (*parts)(const T&)) {
    return {{first, second},
            [=](SettingsStore& s, const UserDefaults& d) {
                const auto a = exactDouble(d, first);
                if (!a) return;
                const auto b = exactDouble(d, second);
                if (!b) return;
                assign(s, *a, *b);
            },
            [=](const SettingsStore& s, UserDefaults& d) {
                const auto [a, b] = parts((s.*get)());
                d.setDouble(first, a);
                d.setDouble(second, b);
            }};
}

Entry archivedRulerPoint() {
    constexpr const char* key = "oneLockRulerPoint";
    return {{key},
            [](SettingsStore& s, const UserDefaults& d) {
                const auto data = d.dataForKey(key);
                s.setOneLockRulerPoint(data ? unarchiveRulerPoint(*data) : nullptr);
            },
            [](const SettingsStore& s, UserDefaults& d) {
                if (const auto& point = s.oneLockRulerPoint())
                    d.set(key, archiveSetting(point));
                else
                    d.removeObjectForKey(key);
            }};
}

Entry frameActiveDisplayID() {
    constexpr const char* key = "frameActiveDisplayID";
    return {{key},
            [](SettingsStore& s, const UserDefaults& d) {
                const std::int64_t n = d.integerForKey(key);
                s.setFrameActiveDisplayID(n >= 0 && n <= 4294967295LL ? static_cast<std::uint32_t>(n) : 0);
            },
            [](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, s.frameActiveDisplayID()); }};
}

Entry subGridDivisions() {
    constexpr const char* key = "subGridDivisions";
    return {{key},
            [](SettingsStore& s, const UserDefaults& d) {
                s.setSubGridDivisions(exactInt(d, key).value_or(s.gridsSubDivisions()));
            },
            [](const SettingsStore& s, UserDefaults& d) { d.setInteger(key, s.subGridDivisions()); }};
}

using S = SettingsStore;
using platform::Point;
using platform::Size;

// Steps 1 to 35 of loading; saved in the same order.
std::vector<Entry> makeHeadEntries() {
    std::vector<Entry> e;
    e.push_back(number<bool>("showHelperLines", &S::showHelperLines, &S::setShowHelperLines, false));
    e.push_back(number<double>("indicatorAlpha", &S::indicatorAlpha, &S::setIndicatorAlpha, 1.0));
    e.push_back(archived<IndicatorColor>("indicatorColor", &S::indicatorColor, &S::setIndicatorColor));
    e.push_back(number<bool>("deactivateOnEraser", &S::deactivateOnEraser, &S::setDeactivateOnEraser, false));
    e.push_back(number<bool>("automaticFocusSwitching", &S::automaticFocusSwitching, &S::setAutomaticFocusSwitching, false));
    e.push_back(number<bool>("allowSyntheticMouseEvents", &S::allowSyntheticMouseEvents, &S::setAllowSyntheticMouseEvents, false));
    e.push_back(number<bool>("autoColapseMenu", &S::autoCollapseMenu, &S::setAutoCollapseMenu, false));
    e.push_back(number<bool>("launchOnStartup", &S::launchOnStartup, &S::setLaunchOnStartup, false));
    e.push_back(number<bool>("useHIDVirtualDevice", &S::useHIDVirtualDevice, &S::setUseHIDVirtualDevice, false));
    e.push_back(number<std::int64_t>("skinMode", &S::skinMode, &S::setSkinMode, 0));
    e.push_back(archived<Point>("windowPosition", &S::windowPosition, &S::setWindowPosition));
    e.push_back(archived<Point>("windowPositionRelative", &S::windowPositionRelative, &S::setWindowPositionRelative));
    e.push_back(number<double>("positionPullSlider", &S::positionPullSlider, &S::setPositionPullSlider, 0.5));
    e.push_back(number<double>("positionStringSlider", &S::positionStringSlider, &S::setPositionStringSlider, 0.5));
    e.push_back(number<double>("positionGravitySlider", &S::positionGravitySlider, &S::setPositionGravitySlider, 0.5));
    e.push_back(number<double>("positionAverageSlider", &S::positionAverageSlider, &S::setPositionAverageSlider, 0.5));
    e.push_back(number<double>("pressureBufferSlider", &S::pressureBufferSlider, &S::setPressureBufferSlider, 0.5));
    e.push_back(number<double>("pressureAverageSlider", &S::pressureAverageSlider, &S::setPressureAverageSlider, 0.5));
    e.push_back(number<double>("rotationSmoothSlider", &S::rotationSmoothSlider, &S::setRotationSmoothSlider, 0.5));
    e.push_back(number<double>("tiltSmoothSlider", &S::tiltSmoothSlider, &S::setTiltSmoothSlider, 0.5));
    e.push_back(toggle("positionPullToggle", &S::positionPullEnabled, &S::setPositionPullEnabled));
    e.push_back(toggle("positionStringToggle", &S::positionStringEnabled, &S::setPositionStringEnabled));
    e.push_back(toggle("positionGravityToggle", &S::positionGravityEnabled, &S::setPositionGravityEnabled));
    e.push_back(toggle("positionAverageToggle", &S::positionAverageEnabled, &S::setPositionAverageEnabled));
    e.push_back(toggle("pressureBufferToggle", &S::pressureBufferEnabled, &S::setPressureBufferEnabled));
    e.push_back(toggle("pressureAverageToggle", &S::pressureAverageEnabled, &S::setPressureAverageEnabled));
    e.push_back(toggle("rotationSmoothToggle", &S::rotationSmoothEnabled, &S::setRotationSmoothEnabled));
    e.push_back(toggle("tiltSmoothToggle", &S::tiltSmoothEnabled, &S::setTiltSmoothEnabled));
    e.push_back(toggle("pressureMapToggle", &S::pressureMapEnabled, &S::setPressureMapEnabled));
    e.push_back(enumeration<PressureMapTransferType>("pressureMapType", &S::pressureMapType, &S::setPressureMapType));
    e.push_back(archived<BreakpointList>("linearMapBreakPoints", &S::linearMapBreakPoints, &S::setLinearMapBreakPoints));
    e.push_back(archived<BreakpointList>("bezierMapBreakPoints", &S::bezierMapBreakPoints, &S::setBezierMapBreakPoints));
    e.push_back(archived<HandleList>("bezierMapHandles", &S::bezierMapHandles, &S::setBezierMapHandles));
    e.push_back(graphMapValues());
    e.push_back(exact<double>("pressureMapGamma", &S::pressureMapGamma, &S::setPressureMapGamma, 2.2));
    e.push_back(exact<double>("pressureMapNoise", &S::pressureMapNoise, &S::setPressureMapNoise, 0.15));
    e.push_back(exact<double>("pressureMapGrain", &S::pressureMapGrain, &S::setPressureMapGrain, 0.5));
    e.push_back(storeInt("pressureMapParametricFunction", &S::pressureMapParametricFunction, &S::setPressureMapParametricFunction));
    e.push_back(toggle("rulersToggle", &S::rulersEnabled, &S::setRulersEnabled));
    e.push_back(enumeration<RulersToolType>("rulersToolType", &S::rulersToolType, &S::setRulersToolType));
    e.push_back(number<double>("rulersMagnetSlider", &S::rulersMagnetSlider, &S::setRulersMagnetSlider, 1.0));
    e.push_back(archivedRulerPoint());
    e.push_back(archived<RulerPointList>("twoLockRulerPoints", &S::twoLockRulerPoints, &S::setTwoLockRulerPoints));
    e.push_back(archived<RulerPointList>("bendyRulerPoints", &S::bendyRulerPoints, &S::setBendyRulerPoints));
    e.push_back(archived<RulerPointList>("circularRulerPoints", &S::circularRulerPoints, &S::setCircularRulerPoints));
    e.push_back(archived<RulerPointList>("bezierRulerPoints", &S::bezierRulerPoints, &S::setBezierRulerPoints));
    e.push_back(bezierRulerHandlebars());
    e.push_back(toggle("perspectiveToggle", &S::perspectiveEnabled, &S::setPerspectiveEnabled));
    e.push_back(enumeration<PerspectiveToolType>("perspectiveToolType", &S::perspectiveToolType, &S::setPerspectiveToolType));
    e.push_back(number<double>("perspectiveMagnetSlider", &S::perspectiveMagnetSlider, &S::setPerspectiveMagnetSlider, 1.0));
    e.push_back(archived<AngleList>("perspectivePreciseAnglesData", &S::perspectivePreciseAnglesData, &S::setPerspectivePreciseAnglesData));
    e.push_back(archived<RulerPointList>("perspectiveOnePointData", &S::perspectiveOnePointData, &S::setPerspectiveOnePointData));
    e.push_back(archived<RulerPointList>("perspectiveTwoPointData", &S::perspectiveTwoPointData, &S::setPerspectiveTwoPointData));
    e.push_back(archived<RulerPointList>("perspectiveThreePointData", &S::perspectiveThreePointData, &S::setPerspectiveThreePointData));
    e.push_back(archived<RulerPointList>("perspectiveFourPointData", &S::perspectiveFourPointData, &S::setPerspectiveFourPointData));
    e.push_back(storeBool("perspectiveFourPointBentRays", &S::perspectiveFourPointBentRays, &S::setPerspectiveFourPointBentRays));
    e.push_back(number<std::int64_t>("perspectiveRayAmount", &S::perspectiveRayAmount, &S::setPerspectiveRayAmount, 0));
    e.push_back(exact<std::int64_t>("gridsSubDivisions", &S::gridsSubDivisions, &S::setGridsSubDivisions, 2));
    e.push_back(storeString("gridsLineColor", &S::gridsLineColor, &S::setGridsLineColor, "#FFFFFF"));
    e.push_back(jsonRecord<std::vector<GridGuide>>("gridsGuides", &S::gridsGuides, &S::setGridsGuides));
    e.push_back(storeBool("frameEnabled", &S::frameEnabled, &S::setFrameEnabled));
    e.push_back(storeBool("gridEnabled", &S::gridEnabled, &S::setGridEnabled));
    e.push_back(storeInt("gridSizeMode", &S::gridSizeMode, &S::setGridSizeMode));
    e.push_back(exact<double>("gridSize", &S::gridSize, &S::setGridSize, 16.0));
    e.push_back(exact<std::int64_t>("gridDivisionsX", &S::gridDivisionsX, &S::setGridDivisionsX, 8));
    e.push_back(exact<std::int64_t>("gridDivisionsY", &S::gridDivisionsY, &S::setGridDivisionsY, 8));
    e.push_back(exact<double>("gridOpacity", &S::gridOpacity, &S::setGridOpacity, 0.5));
    e.push_back(subGridDivisions());
    e.push_back(storeInt("gridStyle", &S::gridStyle, &S::setGridStyle));
    e.push_back(storeBool("gridSnapEnabled", &S::gridSnapEnabled, &S::setGridSnapEnabled));
    e.push_back(floatingPair<Point>(
        "frameBoundsOriginX", "frameBoundsOriginY", &S::frameBoundsOrigin,
        [](SettingsStore& s, double x, double y) { s.setFrameBoundsOrigin(Point(x, y)); },
        [](const Point& p) { return std::pair(p.x, p.y); }));
    e.push_back(floatingPair<Size>(
        "frameBoundsWidth", "frameBoundsHeight", &S::frameBoundsSize,
        [](SettingsStore& s, double w, double h) { s.setFrameBoundsSize(Size(w < 50 ? 50 : w, h < 50 ? 50 : h)); },
        [](const Size& z) { return std::pair(z.width, z.height); }));
    e.push_back(storeInt("framePaddingMode", &S::framePaddingMode, &S::setFramePaddingMode));
    e.push_back(exact<double>("framePaddingTop", &S::framePaddingTop, &S::setFramePaddingTop, 0.0));
    e.push_back(exact<double>("framePaddingRight", &S::framePaddingRight, &S::setFramePaddingRight, 0.0));
    e.push_back(exact<double>("framePaddingBottom", &S::framePaddingBottom, &S::setFramePaddingBottom, 0.0));
    e.push_back(exact<double>("framePaddingLeft", &S::framePaddingLeft, &S::setFramePaddingLeft, 0.0));
    e.push_back(storeInt("frameGuideType", &S::frameGuideType, &S::setFrameGuideType));
    e.push_back(storeInt("frameGuideSubVariant", &S::frameGuideSubVariant, &S::setFrameGuideSubVariant));
    e.push_back(storeBool("frameGuideFlipH", &S::frameGuideFlipH, &S::setFrameGuideFlipH));
    e.push_back(storeBool("frameGuideFlipV", &S::frameGuideFlipV, &S::setFrameGuideFlipV));
    e.push_back(storeInt("frameGuideRotation", &S::frameGuideRotation, &S::setFrameGuideRotation));
    e.push_back(storeBool("frameShowRulers", &S::frameShowRulers, &S::setFrameShowRulers));
    e.push_back(frameActiveDisplayID());
    e.push_back(exact<double>("frameColorR", &S::frameColorR, &S::setFrameColorR, std::nullopt));
    e.push_back(exact<double>("frameColorG", &S::frameColorG, &S::setFrameColorG, std::nullopt));
    e.push_back(exact<double>("frameColorB", &S::frameColorB, &S::setFrameColorB, std::nullopt));
    e.push_back(exact<double>("frameAlpha", &S::frameAlpha, &S::setFrameAlpha, std::nullopt));
    e.push_back(exact<double>("gridColorR", &S::gridColorR, &S::setGridColorR, std::nullopt));
    e.push_back(exact<double>("gridColorG", &S::gridColorG, &S::setGridColorG, std::nullopt));
    e.push_back(exact<double>("gridColorB", &S::gridColorB, &S::setGridColorB, std::nullopt));
    return e;
}

// Steps 36 to 42 of loading, in loading order.
enum Tail {
    kSmoothingSlots,
    kModulationConfig,
    kPowerEnabled,
    kAutoCollapse,
    kHoverExpandDelay,
    kRememberPosition,
    kFirstSection,
    kLastSection = kFirstSection + 7,
    kExpandedSections,
    kAppChooserMode,
    kAppChooserBundleIDs,
    kTailCount
};

std::vector<Entry> makeTailEntries() {
    std::vector<Entry> e;
    e.push_back(jsonRecord<SmoothingSlotConfiguration>("v4SmoothingSlots", &S::v4SmoothingSlots, &S::setV4SmoothingSlots));
    e.push_back(jsonRecord<ModulationConfiguration>("v4ModulationConfig", &S::v4ModulationConfig, &S::setV4ModulationConfig));
    e.push_back(storeBool("powerEnabled", &S::powerEnabled, &S::setPowerEnabled));
    e.push_back(exact<bool>("v4AutoCollapse", &S::v4AutoCollapse, &S::setV4AutoCollapse, true));
    e.push_back(exact<double>("v4HoverExpandDelay", &S::v4HoverExpandDelay, &S::setV4HoverExpandDelay, 0.6));
    e.push_back(exact<bool>("v4RememberPosition", &S::v4RememberPosition, &S::setV4RememberPosition, true));
    e.push_back(exact<bool>("v4SectionVisiblePresets", &S::v4SectionVisiblePresets, &S::setV4SectionVisiblePresets, true));
    e.push_back(exact<bool>("v4SectionVisibleRecordingPlayback", &S::v4SectionVisibleRecordingPlayback, &S::setV4SectionVisibleRecordingPlayback, true));
    e.push_back(exact<bool>("v4SectionVisibleSmoothing", &S::v4SectionVisibleSmoothing, &S::setV4SectionVisibleSmoothing, true));
    e.push_back(exact<bool>("v4SectionVisiblePressureMapping", &S::v4SectionVisiblePressureMapping, &S::setV4SectionVisiblePressureMapping, true));
    e.push_back(exact<bool>("v4SectionVisibleRulers", &S::v4SectionVisibleRulers, &S::setV4SectionVisibleRulers, true));
    e.push_back(exact<bool>("v4SectionVisiblePerspective", &S::v4SectionVisiblePerspective, &S::setV4SectionVisiblePerspective, true));
    e.push_back(exact<bool>("v4SectionVisibleGrids", &S::v4SectionVisibleGrids, &S::setV4SectionVisibleGrids, true));
    e.push_back(exact<bool>("v4SectionVisibleModulation", &S::v4SectionVisibleModulation, &S::setV4SectionVisibleModulation, true));
    e.push_back(storeStringList("v4ExpandedSections", &S::v4ExpandedSectionsRaw, &S::setV4ExpandedSectionsRaw, {}));
    e.push_back(storeInt("appChooserMode", &S::appChooserMode, &S::setAppChooserMode));
    e.push_back(storeStringList("appChooserBundleIDs", &S::appChooserBundleIDs, &S::setAppChooserBundleIDs, {"com.apple.finder"}));
    return e;
}

const std::vector<Entry>& headEntries() {
    static const std::vector<Entry> entries = makeHeadEntries();
    return entries;
}

const std::vector<Entry>& tailEntries() {
    static const std::vector<Entry> entries = makeTailEntries();
    return entries;
}

// The tail in saving order.
constexpr int kTailSaveOrder[] = {kPowerEnabled,   kAutoCollapse,     kHoverExpandDelay, kRememberPosition,
                                  kAppChooserMode, kAppChooserBundleIDs, kFirstSection,  kFirstSection + 1,
                                  kFirstSection + 2, kFirstSection + 3, kFirstSection + 4, kFirstSection + 5,
                                  kFirstSection + 6, kLastSection,     kExpandedSections, kSmoothingSlots,
                                  kModulationConfig};
static_assert(sizeof(kTailSaveOrder) / sizeof(int) == kTailCount);

}  // namespace

void SettingsStore::loadPersistedSettings() {
    const UserDefaults& d = *defaults_;
    for (const auto& entry : headEntries()) entry.load(*this, d);
    for (const auto& entry : tailEntries()) entry.load(*this, d);
    clampPadding();
}

void SettingsStore::writeAllKeys() {
    UserDefaults& d = *defaults_;
    for (const auto& entry : headEntries()) entry.save(*this, d);
    const auto& tail = tailEntries();
    for (int index : kTailSaveOrder) tail[static_cast<std::size_t>(index)].save(*this, d);
}

void SettingsStore::savePersistedSettings() {
    if (hooks_.syncEngine) hooks_.syncEngine(*this);
    writeAllKeys();
    if (hooks_.applySettings) hooks_.applySettings();
}

void SettingsStore::saveSectionVisibility() {
    const auto& tail = tailEntries();
    for (int index = kFirstSection; index <= kLastSection; ++index)
        tail[static_cast<std::size_t>(index)].save(*this, *defaults_);
}

const std::vector<std::string>& SettingsStore::persistedKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        const auto add = [&](const Entry& entry) {
            for (const char* key : entry.keys) all.emplace_back(key);
        };
        for (const auto& entry : headEntries()) add(entry);
        for (int index : kTailSaveOrder) add(tailEntries()[static_cast<std::size_t>(index)]);
        return all;
    }();
    return keys;
}

}  // namespace nw
