#include "platform/input/TabletScreenMapping.h"

// libwacom's header declares C functions without saying so to C++.
extern "C" {
#include <libwacom/libwacom.h>
}
#include <linux/input.h>

#include <cmath>
#include <cstdio>
#include <mutex>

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

}  // namespace

ScreenChoice chooseTabletArea(const std::optional<TabletModel>& tablet, const std::vector<ScreenSpan>& screens,
                              Rect desktop) {
    if (!tablet) return {desktop, "libwacom kennt das Tablet nicht — ganzer Desktop"};
    if (!tablet->builtIntoDisplay) return {desktop, tablet->name + " ist kein Stiftdisplay — ganzer Desktop"};
    const ScreenSpan* best = nullptr;
    int matches = 0;
    for (const auto& s : screens) {
        // Either way round: a display may be turned to portrait.
        const bool fits = (near(s.widthMm, tablet->widthMm) && near(s.heightMm, tablet->heightMm)) ||
                          (near(s.widthMm, tablet->heightMm) && near(s.heightMm, tablet->widthMm));
        if (!fits) continue;
        ++matches;
        if (!best || s.widthMm * s.heightMm > best->widthMm * best->heightMm) best = &s;
    }
    const std::string size = millimetres(tablet->widthMm, tablet->heightMm);
    if (!best)
        return {desktop, tablet->name + " ist ein Stiftdisplay (" + size +
                             "), aber kein Bildschirm hat diese Größe — ganzer Desktop"};
    return {best->bounds, tablet->name + " ist ein Stiftdisplay (" + size + "): Bildschirm \"" + best->name + "\" (" +
                              millimetres(best->widthMm, best->heightMm) + ")" +
                              (matches > 1 ? ", der größte von " + std::to_string(matches) + " passenden" : "")};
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
    libwacom_destroy(device);
    return model;
}

}  // namespace nw::platform
