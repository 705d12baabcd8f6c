#pragma once
// The handle of a collapsed panel: a small rounded bar with a thin contrasting halo, accent
// coloured while the program is active, that expands the panel on a click or after the pointer
// has rested on it for the hover delay.
#include <functional>
#include <memory>

#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace nw {

class SettingsStore;

namespace notch_colors {
// Accent at 1.0 / 0.65 while active (hovered / not); white (dark) or black (light) at 0.8 / 0.45
// otherwise.
platform::Color barColor(bool isActive, bool isHovered, bool dark);
// Black on bars brighter than WCAG luminance 0.179, white on darker ones; alpha 0.15 above the bar's.
platform::Color haloColor(const platform::Color& bar, bool dark);
double relativeLuminance(double r, double g, double b);
}  // namespace notch_colors

class V4NotchView final : public platform::View {
public:
    V4NotchView(const platform::Rect& frame, SettingsStore& settings);
    ~V4NotchView() override;

    std::function<void()> onExpand;
    platform::Rect barRect() const { return barRect_; }
    void setBarRect(const platform::Rect& r);
    platform::Size barSize{5, 40};
    double expandDelay = 1.2;  // s of hovering before the panel expands
    static constexpr double haloWidth = 1.0;  // pt, the halo's outline

    bool isHovered() const { return isHovered_; }
    bool isActive() const { return isActive_; }
    bool hasHoverTimer() const;
    // The bar as drawn: barRect when it is usable, else barSize centred (logged).
    platform::Rect resolvedBarRect() const;

    void draw(const platform::Rect& dirtyRect) override;
    void setFrameSize(platform::Size size) override;
    void updateTrackingAreas() override;
    void mouseEntered(platform::UIEvent& event) override;
    void mouseExited(platform::UIEvent& event) override;
    void mouseDown(platform::UIEvent& event) override;

private:
    // A haloWidth ring hugging the rounded bar `rect` (its part inside the bounds), in the
    // contrasting colour of the bar colour `color`.
    void drawHalo(const platform::Color& color, const platform::Rect& rect, double radius, bool dark) const;

    SettingsStore& settings_;
    bool isHovered_ = false;
    bool isActive_ = true;
    std::shared_ptr<platform::Timer> hoverTimer_;
    std::shared_ptr<platform::TrackingArea> trackingArea_;
    platform::ObserverToken activeStateObserver_;
    platform::ObserverToken systemThemeObserver_;
    platform::Rect barRect_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
