#include "platform/input/TabletScreenMapping.h"

// libwacom's header declares C functions without saying so to C++.
extern "C" {
#include <libwacom/libwacom.h>
}
#include <linux/input.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "platform/Log.h"

namespace nw::platform {
namespace {

bool near(double screen, double tablet) {
    return tablet > 0 && screen > 0 && std::abs(screen - tablet) <= kScreenSizeTolerance * tablet;
}

std::string millimetres(double w, double h) {
    char text[48];
    std::snprintf(text, sizeof text, "%.0f×%.0f mm", w, h);
    return text;
}

// Who made a tablet, as a screen's EDID names its maker: the PNP id and the name.
struct Maker {
    std::string pnp;   // "WAC"
    std::string name;  // "wacom", lower case
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Letters and digits only, lower case: "Cintiq Pro 24" and "CintiqPro24" are one model.
std::string squeezed(const std::string& text) {
    std::string out;
    for (const unsigned char c : text)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

Maker makerOf(const TabletModel& tablet) {
    if (tablet.vendor == 0x056a) return {"WAC", "wacom"};
    // Others by the first word of their name ("Huion Kamvas 13").
    const std::string first = lower(tablet.name.substr(0, tablet.name.find(' ')));
    return {"", first};
}

// The model without its maker: "Wacom Cintiq 16" -> "cintiq16".
std::string modelOf(const std::string& name, const Maker& maker) {
    std::string model = squeezed(name);
    if (!maker.name.empty() && model.rfind(maker.name, 0) == 0) model.erase(0, maker.name.size());
    return model;
}

enum class Says { nothing, otherMaker, maker, itself };

Says whatItSays(const ScreenSpan& s, const Maker& maker, const std::string& model) {
    const std::string manufacturer = lower(s.manufacturer);
    const bool byMaker = !manufacturer.empty() && ((!maker.pnp.empty() && manufacturer == lower(maker.pnp)) ||
                                                   (!maker.name.empty() && manufacturer.find(maker.name) != std::string::npos));
    const std::string screenModel = squeezed(s.model);
    const bool sameModel = model.size() >= 4 && screenModel.size() >= 4 &&
                           (screenModel.find(model) != std::string::npos || model.find(screenModel) != std::string::npos);
    if (byMaker && sameModel) return Says::itself;
    if (byMaker) return Says::maker;
    // Without an EDID maker, the name the window system shows ("Wacom Cintiq 16", an output
    // named after the display) may still name it.
    const std::string shown = lower(s.name + " " + s.model);
    if (manufacturer.empty() && ((!maker.name.empty() && shown.find(maker.name) != std::string::npos) ||
                                 (model.size() >= 4 && squeezed(shown).find(model) != std::string::npos) ||
                                 (maker.pnp == "WAC" && shown.find("cintiq") != std::string::npos)))
        return Says::maker;
    return manufacturer.empty() ? Says::nothing : Says::otherMaker;
}

// A laptop's own panel, by the connector RandR names it after.
bool isBuiltInPanel(const std::string& output) {
    return output.rfind("eDP", 0) == 0 || output.rfind("LVDS", 0) == 0 || output.rfind("DSI", 0) == 0;
}

// How far a screen's physical size lies from the tablet's, either way round: the larger of the
// two sides' relative differences; infinite when the screen gives no size.
double sizeDistance(const ScreenSpan& s, const TabletModel& tablet) {
    if (!(s.widthMm > 0 && s.heightMm > 0 && tablet.widthMm > 0 && tablet.heightMm > 0))
        return std::numeric_limits<double>::infinity();
    const auto off = [](double screen, double wanted) { return std::abs(screen - wanted) / wanted; };
    return std::min(std::max(off(s.widthMm, tablet.widthMm), off(s.heightMm, tablet.heightMm)),
                    std::max(off(s.widthMm, tablet.heightMm), off(s.heightMm, tablet.widthMm)));
}

}  // namespace

ScreenChoice chooseTabletArea(const std::optional<TabletModel>& tablet, const std::vector<ScreenSpan>& screens,
                              Rect desktop) {
    if (!tablet) return {desktop, "libwacom kennt das Tablet nicht — ganzer Desktop"};
    if (!tablet->builtIntoDisplay) return {desktop, tablet->name + " ist kein Stiftdisplay — ganzer Desktop"};
    const std::string size = millimetres(tablet->widthMm, tablet->heightMm);
    const Maker maker = makerOf(*tablet);
    const std::string model = modelOf(tablet->name, maker);
    // What the screen says of itself first, then its size, then the kind of panel; -1: not it.
    // A screen that names the maker but is of another known size is another display of that
    // maker (a second pen display beside it): a screen of the tablet's size without a word of
    // its own (its EDID lost) comes first, that one only where nothing else fits.
    const auto rank = [&](const ScreenSpan& s) {
        const Says says = whatItSays(s, maker, model);
        // A plugged-in display whose EDID names another maker is some other monitor; the panel
        // of a laptop carries its panel maker's name, whoever made the pen under it.
        if (says == Says::otherMaker && !tablet->builtIntoComputer) return -1;
        // Either way round: a display may be turned to portrait.
        const bool fits = (near(s.widthMm, tablet->widthMm) && near(s.heightMm, tablet->heightMm)) ||
                          (near(s.widthMm, tablet->heightMm) && near(s.heightMm, tablet->widthMm));
        const bool sizeKnown = s.widthMm > 0 && s.heightMm > 0;
        const bool rightKind = isBuiltInPanel(s.name) == tablet->builtIntoComputer;
        int tier = 0;
        if (says == Says::itself)
            tier = 4;
        else if (says == Says::maker)
            tier = fits || !sizeKnown ? 3 : 1;
        else if (fits)
            tier = 2;
        else
            return -1;
        return 2 * tier + (rightKind ? 1 : 0);
    };
    // Of equals, the one nearest the tablet's size, then the first in the list.
    const ScreenSpan* best = nullptr;
    int bestRank = -1;
    double bestDistance = 0;
    for (const auto& s : screens) {
        const int r = rank(s);
        const double d = sizeDistance(s, *tablet);
        if (r > bestRank || (r == bestRank && r >= 0 && d < bestDistance)) {
            best = &s;
            bestRank = r;
            bestDistance = d;
        }
    }
    int equals = 0, sameDistance = 0;
    for (const auto& s : screens)
        if (bestRank >= 0 && rank(s) == bestRank) {
            ++equals;
            sameDistance += sizeDistance(s, *tablet) == bestDistance;
        }
    if (!best)
        return {desktop, tablet->name + " ist ein Stiftdisplay (" + size +
                             "), aber kein Bildschirm nennt es oder hat diese Größe — ganzer Desktop"};
    const Says says = whatItSays(*best, maker, model);
    const bool sizeKnown = best->widthMm > 0 && best->heightMm > 0;
    std::string why = says == Says::itself ? "nennt sich " + Log::quoted(best->manufacturer + " " + best->model)
                      : says == Says::maker ? "nennt den Hersteller"
                                            : "ohne EDID-Angabe";
    if (sizeKnown) why += ", " + millimetres(best->widthMm, best->heightMm);
    std::string among;
    if (equals > 1 && sameDistance > 1)
        among = ", der erste in der Liste von " + std::to_string(sameDistance) + " gleich passenden";
    else if (equals > 1)
        among = ", von " + std::to_string(equals) + " Bildschirmen der Größe am nächsten";
    return {best->bounds, tablet->name + " ist ein Stiftdisplay (" + size + "): Bildschirm " + Log::quoted(best->name) +
                              " (" + why + ")" + among +
                              (best->rotation ? ", Bild um " + std::to_string(best->rotation) + "° gedreht" : ""),
            best->name, best->rotation};
}

std::optional<TabletModel> libwacomTabletModel(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product) {
    // libwacom matches by USB ids; a tablet on another bus is looked up by the same ids, which
    // is how libwacom lists most built-in pens too.
    if (bus != BUS_USB && bus != BUS_I2C && bus != BUS_BLUETOOTH) return std::nullopt;
    // The database is read once (a few hundred small files) and kept.
    static std::mutex lock;
    static WacomDeviceDatabase* db = nullptr;
    std::lock_guard guard(lock);
    if (!db) db = libwacom_database_new();
    if (!db) return std::nullopt;
    WacomDevice* device = libwacom_new_from_usbid(db, vendor, product, nullptr);
    if (!device) return std::nullopt;
    TabletModel model;
    model.name = libwacom_get_name(device) ? libwacom_get_name(device) : "";
    model.builtIntoDisplay = (libwacom_get_integration_flags(device) & WACOM_DEVICE_INTEGRATED_DISPLAY) != 0;
    model.widthMm = libwacom_get_width(device) * 25.4;
    model.heightMm = libwacom_get_height(device) * 25.4;
    model.builtIntoComputer = (libwacom_get_integration_flags(device) & WACOM_DEVICE_INTEGRATED_SYSTEM) != 0;
    model.vendor = static_cast<std::uint16_t>(libwacom_get_vendor_id(device));
    libwacom_destroy(device);
    return model;
}

}  // namespace nw::platform
