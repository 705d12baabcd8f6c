#include "preferences/PrefsLayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace nw::prefs {

using platform::Color;
using platform::Font;
using platform::FontWeight;
using platform::TextAttributes;
using platform::TextOverflow;

// ---- Text -----------------------------------------------------------------------------------

Text::Text(std::string text, TextAttributes attributes, double fixedWidth)
    : View(Rect::zero()), text_(std::move(text)), attributes_(attributes), fixedWidth_(fixedWidth) {}

void Text::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    invalidateFittingSize();
    setNeedsDisplay();
}

void Text::setColor(const Color& color) {
    attributes_.color = color;
    setNeedsDisplay();
}

void Text::setAlignment(platform::TextAlignment alignment) {
    attributes_.alignment = alignment;
    setNeedsDisplay();
}

Size Text::sizeThatFits(Size proposal) const {
    const Size natural = platform::measureText(text_, attributes_.font);
    double width = natural.width;
    if (fixedWidth_ > 0)
        width = fixedWidth_;
    else if (attributes_.overflow == TextOverflow::wrap && proposal.width > 0)
        width = std::min(natural.width, proposal.width);
    if (attributes_.overflow != TextOverflow::wrap) return {std::ceil(width), std::ceil(natural.height)};
    return {std::ceil(width), std::ceil(platform::measureText(text_, attributes_, width).height)};
}

void Text::draw(const Rect&) {
    if (auto* context = platform::GraphicsContext::current()) context->drawText(text_, bounds(), attributes_);
}

// ---- FixedSizeView, Divider -----------------------------------------------------------------

FixedSizeView::FixedSizeView(Size size, QWidget* hosted) : View(Rect{{0, 0}, size}) {
    if (hosted) hostQtWidget(hosted);
}

SymbolView::SymbolView(const std::string& name, double side, const Color& tint)
    : FixedSizeView({side, side}), name_(name), tint_(tint) {}

void SymbolView::draw(const Rect&) {
    if (auto image = platform::Image::systemSymbol(name_, bounds().width())) image->drawInRect(bounds(), 1.0, tint_);
}

Divider::Divider(bool vertical) : View(Rect{0, 0, 1, 1}), vertical_(vertical) {
    setBackgroundColor(Color::separatorColor());
}

Size Divider::sizeThatFits(Size proposal) const {
    return vertical_ ? Size{1, proposal.height} : Size{proposal.width, 1};
}

// ---- Columns --------------------------------------------------------------------------------

Columns::Columns(std::shared_ptr<View> left, std::shared_ptr<View> right, double spacing, double padding, bool divider)
    : View(Rect::zero()), left_(std::move(left)), right_(std::move(right)), spacing_(spacing), padding_(padding) {
    addSubview(left_);
    if (divider) {
        divider_ = std::make_shared<Divider>(true);
        addSubview(divider_);
    }
    addSubview(right_);
}

double Columns::columnWidth(double width) const {
    const double between = divider_ ? 2 * spacing_ + 1 : spacing_;
    return std::max(0.0, (width - 2 * padding_ - between) / 2);
}

Size Columns::sizeThatFits(Size proposal) const {
    const double column = columnWidth(proposal.width);
    const double height = std::max(platform::fittingSize(*left_, {column, 0}).height,
                                   platform::fittingSize(*right_, {column, 0}).height);
    return {proposal.width, height + 2 * padding_};
}

void Columns::layout() {
    const double width = bounds().size.width;
    const double column = columnWidth(width);
    const double height = bounds().size.height - 2 * padding_;
    left_->setFrame({padding_, padding_, column, platform::fittingSize(*left_, {column, 0}).height});
    double x = padding_ + column + spacing_;
    if (divider_) {
        divider_->setFrame({x, padding_, 1, height});
        x += 1 + spacing_;
    }
    right_->setFrame({x, padding_, column, platform::fittingSize(*right_, {column, 0}).height});
}

// ---- TabView --------------------------------------------------------------------------------

Size TabView::sizeThatFits(Size proposal) const {
    return body_ ? platform::fittingSize(*body_, proposal) : Size{proposal.width, 0};
}

void TabView::layout() {
    if (body_) body_->setFrame(bounds());
}

void TabView::setBody(std::shared_ptr<View> body) {
    body_ = std::move(body);
    addSubview(body_);
}

// ---- stacks and styles ----------------------------------------------------------------------

std::shared_ptr<StackView> vstack(double spacing, std::vector<std::shared_ptr<View>> views) {
    auto stack = std::make_shared<StackView>(StackView::Axis::vertical, spacing);
    stack->setAlignment(StackView::Alignment::leading);
    for (auto& v : views) stack->addArrangedSubview(std::move(v));
    return stack;
}

std::shared_ptr<StackView> line(std::vector<std::shared_ptr<View>> views, double spacing) {
    auto stack = std::make_shared<StackView>(StackView::Axis::horizontal, spacing);
    stack->setAlignment(StackView::Alignment::center);
    for (auto& v : views) stack->addArrangedSubview(std::move(v));
    return stack;
}

Font headlineFont() { return Font::system(13, FontWeight::semibold); }
Font calloutFont() { return Font::system(12); }
Font captionFont() { return Font::system(10); }
Font subheadlineFont(FontWeight weight) { return Font::system(11, weight); }

std::shared_ptr<Text> text(const std::string& s, const Font& font, const Color& color, bool wraps, double fixedWidth) {
    TextAttributes attributes;
    attributes.font = font;
    attributes.color = color;
    attributes.overflow = wraps ? TextOverflow::wrap : TextOverflow::clip;
    return std::make_shared<Text>(s, attributes, fixedWidth);
}

std::shared_ptr<Text> heading(const std::string& s) { return text(s, headlineFont(), Color::labelColor()); }

std::shared_ptr<Text> caption(const std::string& s, double fixedWidth) {
    return text(s, Font::system(10), Color::secondaryLabelColor(), true, fixedWidth);
}

std::shared_ptr<Text> lineLabel(const std::string& s, double width) {
    return text(s, Font::system(11), Color::secondaryLabelColor(), false, width);
}

std::shared_ptr<View> gap(double height) { return std::make_shared<FixedSizeView>(Size{1, height}); }

void styleAsCard(StackView& stack, double inset) {
    stack.setPadding({inset, inset, inset, inset});
    stack.setBackgroundColor(Color::dynamic(Color::gray(0, 0.04), Color::gray(1, 0.04)));
    stack.setCornerRadius(10);
    stack.setCornerCurve(platform::CornerCurve::continuous);
}

}  // namespace nw::prefs
