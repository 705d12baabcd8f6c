/*
 * Supplies the older interface's colours in two ways: the blues as functions that build their
 * value directly, and the rest as a table of names with a light and a dark value each.
 * legacyColor() makes sure the table is registered before it looks a name up, so views need no
 * setup call first. The blues don't depend on that registration.
 */
#include "legacy/LegacyColors.h"

#include <mutex>

namespace nw {

using platform::Color;

const Color& accentBlue() {
    static const Color color = Color::calibratedRGB(65.0 / 255.0, 165.0 / 255.0, 250.0 / 255.0, 1.0);
    return color;
}

Color valueBlue() { return Color::sRGB(0.25390625, 0.60546875, 0.9765625, 1.0); }

Color valueCasing() { return Color::dynamic(Color::sRGB(0.16, 0.20, 0.30), Color::clear(), "valueCasing"); }

// `draw` runs twice in the light appearance and once in the dark one, so it must not count on a
// first pass. The casing goes first because the blue is painted over its middle, leaving the rim
// visible.
void drawOnValueCasing(const std::function<void(const Color&, bool casing)>& draw) {
    if (!Color::isDarkAppearance()) draw(valueCasing(), true);
    draw(valueBlue(), false);
}

Color buttonPlateBlue() { return Color::dynamic(Color::sRGB(0.0, 0.36, 0.80), Color::sRGB(0.04, 0.40, 0.86), "buttonPlateBlue"); }

Color editingTextBlue() { return Color::dynamic(Color::sRGB(0.0, 0.33, 0.75), Color::sRGB(0.45, 0.72, 1.0), "editingTextBlue"); }

Color readableBlue() { return Color::dynamic(Color::sRGB(0.0, 0.33, 0.75), Color::sRGB(0.38, 0.68, 1.0), "readableBlue"); }

void registerLegacyColors() {
    static std::once_flag once;
    // Callers that arrive together wait here until the table is filled, so none looks up a name
    // too early.
    std::call_once(once, [] {
        struct Entry {
            const char* name;
            Color light, dark;
        };
        // pressureMapHandleOuter repeats the numbers of valueBlue() in both appearances; change
        // them together to keep the two equal.
        const Entry entries[] = {
            {legacy_color::defaultColor, Color::sRGB(0.93, 0.93, 0.94), Color::sRGB(0.16, 0.17, 0.19)},
            {legacy_color::defaultTextColor, Color::sRGB(0.15, 0.15, 0.17), Color::sRGB(0.90, 0.90, 0.92)},
            // Dimmer than the default text, still 4.5:1 on the bar's and the popovers' backgrounds.
            // Labels beside the number boxes ("x", "y"): 4.5:1 on the boxes' grey at one pixel per point.
            {legacy_color::unselectedTextColor, Color::sRGB(0.28, 0.28, 0.31), Color::sRGB(0.76, 0.77, 0.80)},
            {legacy_color::pressureMapBackground, Color::sRGB(0.86, 0.86, 0.88), Color::sRGB(0.11, 0.12, 0.13)},
            {legacy_color::pressureMapInline, Color::sRGB(0.74, 0.74, 0.77), Color::sRGB(0.27, 0.28, 0.31)},
            {legacy_color::pressureMapLineOutside, Color::sRGB(0.55, 0.55, 0.58), Color::sRGB(0.45, 0.46, 0.50)},
            // Also the lines of the angle previews on the curve editors' fill: 3:1 on it in both.
            {legacy_color::pressureMapHandleInner, Color::sRGB(0.33, 0.33, 0.36), Color::sRGB(0.85, 0.86, 0.88)},
            {legacy_color::pressureMapHandleOuter, Color::sRGB(0.25390625, 0.60546875, 0.9765625),
             Color::sRGB(0.25390625, 0.60546875, 0.9765625)},
            {legacy_color::sliderTop, Color::sRGB(0.78, 0.78, 0.80), Color::sRGB(0.30, 0.31, 0.34)},
            {legacy_color::sliderBottom, Color::sRGB(0.60, 0.60, 0.63), Color::sRGB(0.48, 0.49, 0.52)},
        };
        for (const auto& e : entries) Color::registerNamed(e.name, e.light, e.dark);
    });
}

Color legacyColor(const std::string& name) {
    registerLegacyColors();
    // An unknown or misspelt name gives a clear colour: the part goes undrawn and no error is
    // raised.
    return Color::named(name).value_or(Color::clear());
}

}  // namespace nw
