#include "hid/HIDStatusHUDView.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace nw {

using platform::BezierPath;
using platform::Color;
using platform::CornerCurve;
using platform::CornerRadii;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::Size;
using platform::TextAttributes;
using platform::TextOverflow;

namespace {

// The row: icon, 8 pt, the title and message column, 8 pt, a spacer of at least 6 pt, 8 pt, the
// tone's symbol. The card pads it by 10 pt left and right and 8 pt top and bottom (points).
constexpr double iconSide = 22;
constexpr double rowSpacing = 8;
constexpr double minimumSpacer = 6;
constexpr double symbolWidth = 18;
constexpr double symbolHeight = 16;
constexpr double cardPaddingX = 10;
constexpr double cardPaddingY = 8;
constexpr double titleToText = 1;
constexpr double materialRadius = 12;
constexpr double cardRadius = 8;
// Everything in a row but the column, spacer at its least.
constexpr double rowFixedWidth = iconSide + rowSpacing + rowSpacing + minimumSpacer + rowSpacing + symbolWidth;

const char* const kTitle = "Nibwise!";

Font titleFont() { return Font::system(9, FontWeight::medium); }
Font textFont() { return Font::system(11, FontWeight::medium); }

// The floating panel's text and card colours, for the same look beside it.
Color primaryText() { return Color::dynamic(Color::gray(0.0, 0.85), Color::gray(1.0, 0.98)); }
// Light 0.68: the title at one pixel per point keeps 4.5:1 on the card.
Color secondaryText() { return Color::dynamic(Color::gray(0.0, 0.68), Color::gray(1.0, 0.78)); }
Color cardFill() { return Color::dynamic(Color::sRGB(0.98, 0.98, 0.98, 0.98), Color::gray(1.0, 0.13)); }

TextAttributes wrapping(const Font& font, const Color& color) {
    TextAttributes a;
    a.font = font;
    a.color = color;
    a.overflow = TextOverflow::wrap;
    return a;
}

// The message wrapped into `width`, shortened word by word with an ellipsis until it takes at
// most two lines; a single word too long for the width is cut with an ellipsis on one line.
std::pair<std::string, double> fitText(const std::string& text, double width) {
    const auto attributes = wrapping(textFont(), Color::black());
    const double limit = HIDStatusHUDView::maximumTextLines * textFont().lineHeight() + 0.5;
    double height = platform::measureText(text, attributes, width).height;
    if (height <= limit) return {text, height};
    std::string shown = text;
    while (true) {
        const auto space = shown.find_last_of(' ');
        if (space == std::string::npos || space == 0) break;
        shown.erase(space);
        const std::string candidate = shown + "…";
        height = platform::measureText(candidate, attributes, width).height;
        if (height <= limit) return {candidate, height};
    }
    const std::string cut = platform::truncateTail(shown, textFont(), width);
    return {cut, platform::measureText(cut, attributes, width).height};
}

}  // namespace

const char* HIDStatusHUDView::symbolName(HIDStatusHUDTone tone) {
    switch (tone) {
        case HIDStatusHUDTone::info: return "cable.connector.horizontal";
        case HIDStatusHUDTone::attention: return "hand.raised.fill";
        case HIDStatusHUDTone::success: return "checkmark.circle.fill";
    }
    return "cable.connector.horizontal";
}

Color HIDStatusHUDView::symbolColor(HIDStatusHUDTone tone) {
    switch (tone) {
        case HIDStatusHUDTone::info: return secondaryText();
        // Orange and green, darker on the light card and lighter on the dark one (4.5:1 on either).
        case HIDStatusHUDTone::attention: return Color::dynamic(Color::sRGB(0.65, 0.30, 0.0), Color::sRGB(1.0, 0.70, 0.25));
        case HIDStatusHUDTone::success: return Color::dynamic(Color::sRGB(0.10, 0.50, 0.20), Color::sRGB(0.30, 0.85, 0.40));
    }
    return secondaryText();
}

HIDStatusHUDView::Layout HIDStatusHUDView::layoutFor(const std::string& text) {
    Layout l;
    const Size titleSize = platform::measureText(kTitle, titleFont());
    const double oneLineWidth = std::ceil(platform::measureText(text, textFont()).width);
    const double naturalColumn = std::max(titleSize.width, oneLineWidth);
    const double cardWidth =
        std::clamp(naturalColumn + rowFixedWidth + 2 * cardPaddingX, minimumCardWidth, maximumCardWidth);
    const double columnWidth = std::min(naturalColumn, cardWidth - 2 * cardPaddingX - rowFixedWidth);
    const auto [shown, textHeight] = fitText(text, columnWidth);
    l.shownText = shown;

    const double columnHeight = titleSize.height + titleToText + textHeight;
    const double rowHeight = std::max({iconSide, columnHeight, symbolHeight});
    const double cardHeight = rowHeight + 2 * cardPaddingY;
    const double inset = outerPadding + materialPadding;
    l.size = {cardWidth + 2 * inset, cardHeight + 2 * inset};
    l.material = Rect(outerPadding, outerPadding, l.size.width - 2 * outerPadding, l.size.height - 2 * outerPadding);
    l.card = Rect(inset, inset, cardWidth, cardHeight);

    const double rowX = l.card.minX() + cardPaddingX;
    const double rowY = l.card.minY() + cardPaddingY;
    const auto centred = [&](double height) { return rowY + (rowHeight - height) / 2; };
    l.icon = Rect(rowX, centred(iconSide), iconSide, iconSide);
    const double columnX = rowX + iconSide + rowSpacing;
    const double columnY = centred(columnHeight);
    l.title = Rect(columnX, columnY, columnWidth, titleSize.height);
    l.text = Rect(columnX, columnY + titleSize.height + titleToText, columnWidth, textHeight);
    l.symbol = Rect(l.card.maxX() - cardPaddingX - symbolWidth, centred(symbolHeight), symbolWidth, symbolHeight);
    return l;
}

HIDStatusHUDView::HIDStatusHUDView(HIDStatusHUDModel& model) : model_(model) { refresh(); }

Size HIDStatusHUDView::sizeThatFits(Size) const { return layoutFor(model_.text.get()).size; }

void HIDStatusHUDView::update() {
    // Read what draw() shows, so that every change of the model brings another pass.
    (void)model_.text.get();
    (void)model_.tone.get();
    setNeedsDisplay();
}

void HIDStatusHUDView::draw(const Rect&) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    const HIDStatusHUDTone tone = model_.tone.get();
    const Layout l = layoutFor(model_.text.get());

    context->setFillColor(Color::regularMaterial());
    context->fillPath(BezierPath::withRoundedRect(l.material, CornerRadii::all(materialRadius), CornerCurve::continuous));
    context->setFillColor(cardFill());
    context->fillPath(BezierPath::withRoundedRect(l.card, CornerRadii::all(cardRadius), CornerCurve::continuous));

    // The program's icon keeps its own colours.
    if (auto icon = platform::Image::systemSymbol("AppIcon", iconSide)) {
        icon->setTemplate(false);
        icon->drawInRect(l.icon);
    }
    context->drawText(kTitle, l.title, wrapping(titleFont(), secondaryText()));
    context->drawText(l.shownText, l.text, wrapping(textFont(), primaryText()));
    if (auto symbol = platform::Image::systemSymbol(symbolName(tone), 11, FontWeight::medium)) {
        const Size s = symbol->size();
        const Rect at(l.symbol.midX() - s.width / 2, l.symbol.midY() - s.height / 2, s.width, s.height);
        symbol->drawInRect(at, 1.0, symbolColor(tone));
    }
}

}  // namespace nw
