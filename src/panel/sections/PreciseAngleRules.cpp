/*
 * Works out the angle list that follows from an edit and the text that shows an angle. The edit
 * functions copy the list they get, put a newly made Angle at one index and return the copy. Since
 * the entries are shared pointers, untouched slots of the copy still point to the caller's
 * objects, and replacing a slot leaves the caller's list as it was.
 */
#include "panel/sections/PreciseAngleRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace nw::precise_angles {

namespace {

using S = GridRulersAngleState;

std::shared_ptr<Angle> emptySlot() { return std::make_shared<Angle>(S::None, std::nullopt); }

// Only ever lengthens: a list of three gains three empty slots, a list of eight stays at eight.
AngleList padded(const AngleList& angles) {
    AngleList out = angles;
    while (out.size() < kSlotCount) out.push_back(emptySlot());
    return out;
}

bool inList(int index, const AngleList& angles) { return index >= 0 && std::size_t(index) < angles.size(); }

constexpr AngleSpec on(double theta) { return {S::Enabled, theta}; }
constexpr AngleSpec off{S::None, std::nullopt};

// Two axes and a diagonal pair, or one pair alone.
constexpr std::array<AngleSpecs, kPresetCount> kPresets{{
    {on(0), on(90), off, off, off, off},
    {on(45), on(-45), off, off, off, off},
    {on(0), on(90), on(45), on(-45), off, off},
    {on(0), on(90), on(30), on(-30), off, off},
    {on(0), on(90), on(60), on(-60), off, off},
    {on(0), on(90), on(15), on(-15), off, off},
    {on(0), on(90), on(75), on(-75), off, off},
}};

// The whole text as a decimal number in the C locale; none for anything else (a lone "-" or
// ".", "1.2.3", blanks around it). std::from_chars ignores the locale.
std::optional<double> parseDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars stops at the first character that does not fit, so "12abc" parses as 12 and is
    // refused because ptr falls short of the end. It also accepts "inf" and "nan", which
    // isfinite() refuses. An exponent is allowed, so "1e2" gives 100, but a leading plus sign is
    // not.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Infinities end at the limits, but NaN fails both comparisons and comes back unchanged, so
// callers have to rule it out first.
double clampToLimit(double v) { return v <= -kLimit ? -kLimit : v >= kLimit ? kLimit : v; }

}  // namespace

bool isOn(const Angle& a) { return a.state == S::Enabled || a.state == S::Editing; }

AngleList currentAngles(const std::optional<AngleList>& stored) {
    // A short stored list is dropped as a whole and not padded: five stored angles give six empty
    // slots.
    if (stored && stored->size() >= kSlotCount) return *stored;
    AngleList empty;
    for (int i = 0; i < kSlotCount; ++i) empty.push_back(emptySlot());
    return empty;
}

std::shared_ptr<Angle> slot(const AngleList& angles, int index) {
    // An entry can be a null pointer even inside the list. It is treated as an empty slot, so
    // callers can dereference the result.
    if (inList(index, angles) && angles[std::size_t(index)]) return angles[std::size_t(index)];
    return emptySlot();
}

std::string angleFieldText(const Angle& a) {
    if (!a.theta || a.state == S::None || std::isnan(*a.theta)) return {};
    const double v = clampToLimit(*a.theta);
    // The clamp above keeps the cast to an integer in range. Other values are rounded by the
    // format: 123.456 becomes "123.5".
    if (v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

AngleList anglesAfterCommit(const std::string& text, int index, const AngleList& angles) {
    AngleList out = padded(angles);
    if (!inList(index, out)) return out;
    if (text.empty()) {
        out[std::size_t(index)] = emptySlot();
        return out;
    }
    const auto v = parseDecimal(text);
    // Unreadable text still returns the padded copy, so a short list grows to six even though no
    // angle changes.
    if (!v) return out;
    out[std::size_t(index)] = std::make_shared<Angle>(S::Enabled, clampToLimit(*v));
    return out;
}

AngleList anglesAfterScrub(double theta, int index, const AngleList& angles) {
    AngleList out = padded(angles);
    if (!inList(index, out)) return out;
    const auto& old = out[std::size_t(index)];
    const bool editing = old && old->state == S::Editing;
    out[std::size_t(index)] = std::make_shared<Angle>(editing ? S::Editing : S::Enabled, theta);
    return out;
}

std::optional<AngleList> anglesAfterToggle(int index, const AngleList& angles) {
    // The list is not padded here, so a slot beyond its end gives no result. For a slot that
    // exists, Enabled at 30 becomes Disabled at 30 and then Enabled at 30 again, while an empty
    // slot becomes Enabled at 0.
    if (!inList(index, angles)) return std::nullopt;
    AngleList out = angles;
    const auto old = slot(angles, index);
    out[std::size_t(index)] = isOn(*old) ? std::make_shared<Angle>(S::Disabled, old->theta)
                                         : std::make_shared<Angle>(S::Enabled, old->theta.value_or(0));
    return out;
}

// Numbers out of range go to the nearest preset: -1 gives the first, 9 the last.
const AngleSpecs& preset(int p) { return kPresets[std::size_t(std::clamp(p, 0, kPresetCount - 1))]; }

AngleList presetAngles(int p) {
    AngleList out;
    for (const auto& [state, theta] : preset(p)) out.push_back(std::make_shared<Angle>(state, theta));
    return out;
}

}  // namespace nw::precise_angles
