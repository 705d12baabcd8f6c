#pragma once
// The building blocks the preferences tabs are laid out with, on the platform's views and stacks:
// wrapping texts, views of a fixed size (for hosted Qt controls), dividers, two equal columns and
// the shared styles (heading, caption, line, card). Sizes in points. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Declarative.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

class QWidget;

namespace nw::prefs {

using platform::Rect;
using platform::Size;
using platform::StackView;
using platform::View;

// A text drawn in the width it is given. A wrapping text takes the height of all its lines (it is
// never cut short); with a fixed width it keeps that width whatever it is offered.
class Text final : public View, public platform::Measurable {
public:
    Text(std::string text, platform::TextAttributes attributes, double fixedWidth = 0);
    const std::string& text() const { return text_; }
    void setText(std::string text);
    const platform::TextAttributes& attributes() const { return attributes_; }
    void setColor(const platform::Color& color);
    void setAlignment(platform::TextAlignment alignment);
    bool isFlipped() const override { return true; }
    Size sizeThatFits(Size proposal) const override;
    void draw(const Rect& dirtyRect) override;

private:
    std::string text_;
    platform::TextAttributes attributes_;
    double fixedWidth_;
};

// A view of one size, whatever it is offered: carries a hosted Qt control or a drawn image.
class FixedSizeView : public View, public platform::Measurable {
public:
    explicit FixedSizeView(Size size, QWidget* hosted = nullptr);
    Size sizeThatFits(Size) const override { return frame().size; }
};

// A system symbol drawn in a fixed square, tinted.
class SymbolView final : public FixedSizeView {
public:
    SymbolView(const std::string& name, double side, const platform::Color& tint);
    bool isFlipped() const override { return true; }
    void draw(const Rect& dirtyRect) override;
    const std::string& symbolName() const { return name_; }

private:
    std::string name_;
    platform::Color tint_;
};

// A one-point separator line, across the width (horizontal) or down the height offered.
class Divider final : public View, public platform::Measurable {
public:
    explicit Divider(bool vertical = false);
    Size sizeThatFits(Size proposal) const override;

private:
    bool vertical_;
};

// Two columns sharing the width equally, aligned at the top, optionally with a divider between.
class Columns final : public View, public platform::Measurable {
public:
    Columns(std::shared_ptr<View> left, std::shared_ptr<View> right, double spacing, double padding, bool divider);
    bool isFlipped() const override { return true; }
    Size sizeThatFits(Size proposal) const override;
    void layout() override;
    double columnWidth(double width) const;

private:
    std::shared_ptr<View> left_, right_;
    std::shared_ptr<Divider> divider_;
    double spacing_, padding_;
};

// A tab of the preferences: lays its body out in its bounds and wants the body's size. It updates
// from the settings it reads in update() (see ObservingView).
class TabView : public platform::ObservingView, public platform::Measurable {
public:
    TabView() : ObservingView(Rect::zero()) {}
    bool isFlipped() const override { return true; }
    Size sizeThatFits(Size proposal) const override;
    void layout() override;

protected:
    void setBody(std::shared_ptr<View> body);

private:
    std::shared_ptr<View> body_;
};

// Stacks and styles.
std::shared_ptr<StackView> vstack(double spacing, std::vector<std::shared_ptr<View>> views = {});
// A line: items centred vertically, 8 apart unless given.
std::shared_ptr<StackView> line(std::vector<std::shared_ptr<View>> views, double spacing = 8);
std::shared_ptr<Text> heading(const std::string& text);
// System font 10, secondary, wrapping.
std::shared_ptr<Text> caption(const std::string& text, double fixedWidth = 0);
// System font 11, secondary, in a frame of fixed width.
std::shared_ptr<Text> lineLabel(const std::string& text, double width);
// A plain text in the given font and colour, on one line unless it wraps.
std::shared_ptr<Text> text(const std::string& text, const platform::Font& font, const platform::Color& color,
                           bool wraps = false, double fixedWidth = 0);
// An empty space of the given height.
std::shared_ptr<View> gap(double height);
// A card: the stack padded by `inset` on a rounded rectangle of the primary colour at 4 %.
void styleAsCard(StackView& stack, double inset);

// Text styles of the platform's type scale (points).
platform::Font headlineFont();
platform::Font calloutFont();
platform::Font captionFont();
platform::Font subheadlineFont(platform::FontWeight weight = platform::FontWeight::regular);

}  // namespace nw::prefs
