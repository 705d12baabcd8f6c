#pragma once
// A horizontal magnet-strength slider with a magnet icon. The icon shows the strength in four
// steps; a click on it switches the magnet fully off (above 0.5) or fully on.
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "legacy/LegacyImageView.h"
#include "legacy/MenuSlider.h"

namespace nw {

class MagnetiserSliderViewDelegate {
public:
    virtual ~MagnetiserSliderViewDelegate() = default;
    virtual void didChangeMagnetValue(double value) = 0;
};

// The icon of the magnet: an image, and a click target.
class MagnetIconView final : public LegacyImageView {
public:
    using LegacyImageView::LegacyImageView;
    // The magnet is the control's symbol: noted for the contrast checks.
    void draw(const platform::Rect& dirtyRect) override;
};

class MagnetiserSliderView final : public platform::View, private MenuSliderDelegate {
public:
    // The slider fills the view but for the icon's square at the left.
    explicit MagnetiserSliderView(const platform::Rect& frame);

    std::shared_ptr<HorizontalSlider> magnetSlider;
    std::shared_ptr<MagnetIconView> magnetIcon;
    // The icons for each quarter of the range, weakest first.
    std::array<std::optional<platform::Image>, 4> magnetImages;
    MagnetiserSliderViewDelegate* delegate = nullptr;

    // Tells the delegate the slider's value and shows the icon of its quarter.
    void magnetValueDidChange();
    void onMagnetiserIconClick();
    // The icon index (0...3) for a value: [0, 0.25), [0.25, 0.5), [0.5, 0.75), [0.75, ...).
    static int iconIndex(double value);

private:
    void didChangeMenuSlider(MenuSlider& sender, InteractionState state) override;
};

}  // namespace nw
