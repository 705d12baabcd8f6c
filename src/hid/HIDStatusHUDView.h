#pragma once
// The status window's content: a translucent rounded card with the program's icon, the title
// "Nibwise!", the message (at most two lines) and the symbol of the message's tone. It follows
// the model (redrawing on every change) and the light or dark appearance, and wants a width of
// 258 to 358 points: as wide as the message needs within those bounds. Main thread.
#include <string>

#include "hid/HIDStatusHUDModel.h"
#include "platform/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Declarative.h"

namespace nw {

class HIDStatusHUDView final : public platform::ObservingView, public platform::Measurable {
public:
    // From the outside in: the card's padding inside the material, and the material's inside
    // the window (points).
    static constexpr double outerPadding = 4;
    static constexpr double materialPadding = 5;
    // The card's width bounds, its own padding included (points).
    static constexpr double minimumCardWidth = 240;
    static constexpr double maximumCardWidth = 340;
    static constexpr int maximumTextLines = 2;

    // Where everything goes for a message, in the view's flipped coordinates (origin top left).
    struct Layout {
        platform::Size size;
        platform::Rect material;
        platform::Rect card;
        platform::Rect icon;
        platform::Rect title;
        platform::Rect text;
        platform::Rect symbol;
        // The message as drawn: shortened with an ellipsis where it needs more than two lines.
        std::string shownText;
    };
    static Layout layoutFor(const std::string& text);

    // The symbol of a tone ("cable.connector.horizontal", "hand.raised.fill",
    // "checkmark.circle.fill") and its colour.
    static const char* symbolName(HIDStatusHUDTone tone);
    static platform::Color symbolColor(HIDStatusHUDTone tone);

    explicit HIDStatusHUDView(HIDStatusHUDModel& model);

    bool isFlipped() const override { return true; }
    platform::Size sizeThatFits(platform::Size proposal) const override;
    void draw(const platform::Rect& dirtyRect) override;

protected:
    void update() override;
    void viewDidChangeEffectiveAppearance() override { setNeedsDisplay(); }

private:
    HIDStatusHUDModel& model_;
};

}  // namespace nw
