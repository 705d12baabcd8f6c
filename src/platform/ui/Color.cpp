#include "platform/ui/Color.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/Workspace.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ViewWidget.h"

namespace nw::platform {

struct Color::Pair {
  Color light;
  Color dark;
};

namespace {
// -1: follow the workspace; 0: light; 1: dark.
std::atomic<int> gAppearance{-1};

std::mutex& namedMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, Color>& namedTable() {
  static std::map<std::string, Color> t;
  return t;
}
}  // namespace

Color Color::calibratedRGB(double r, double g, double b, double a) { return Color(ColorSpace::calibratedRGB, r, g, b, a); }
Color Color::sRGB(double r, double g, double b, double a) { return Color(ColorSpace::sRGB, r, g, b, a); }
Color Color::deviceRGB(double r, double g, double b, double a) { return Color(ColorSpace::deviceRGB, r, g, b, a); }
Color Color::gray(double white, double a) { return Color(ColorSpace::genericGray, white, white, white, a); }
Color Color::patternPlaceholder() { return Color(ColorSpace::pattern, 0, 0, 0, 1); }

Color Color::dynamic(const Color& light, const Color& dark, std::string name) {
  Color c = light.resolved();
  c.dynamic_ = true;
  c.name_ = std::move(name);
  c.pair_ = std::make_shared<const Pair>(Pair{light.resolved(), dark.resolved()});
  return c;
}

Color Color::clear() { return gray(0, 0); }
Color Color::black() { return gray(0, 1); }
Color Color::white() { return gray(1, 1); }
Color Color::red() { return sRGB(1, 0, 0, 1); }
// Deep enough in the light appearance and light enough in the dark one that a menu's "Delete" keeps
// 4.5:1 on the menu's background (the usual system reds read 3.6:1 on a white menu).
Color Color::systemRed() {
  return dynamic(sRGB(0.80, 0.0, 0.08), sRGB(1.0, 0.43, 0.39), "systemRed");
}
Color Color::systemBlue() {
  return dynamic(sRGB(0.0, 0.478, 1.0), sRGB(0.039, 0.518, 1.0), "systemBlue");
}
Color Color::systemGray() { return dynamic(sRGB(0.557, 0.557, 0.576), sRGB(0.557, 0.557, 0.576), "systemGray"); }
Color Color::labelColor() { return dynamic(gray(0, 0.85), gray(1, 0.85), "labelColor"); }
// Dark enough that small secondary text keeps 4.5:1 on the light and dark window and field
// backgrounds of this system.
// Light 0.72: small secondary text (10 pt captions, list bullets) keeps 4.5:1 at one pixel per point,
// where smoothing leaves few pixels of a stroke at its full colour (0.62 read 3.7:1 to 4.4:1).
Color Color::secondaryLabelColor() { return dynamic(gray(0, 0.72), gray(1, 0.75), "secondaryLabelColor"); }
Color Color::tertiaryLabelColor() { return dynamic(gray(0, 0.26), gray(1, 0.25), "tertiaryLabelColor"); }
Color Color::separatorColor() { return dynamic(gray(0, 0.1), gray(1, 0.1), "separatorColor"); }
Color Color::windowBackgroundColor() {
  return dynamic(sRGB(0.925, 0.925, 0.925), sRGB(0.196, 0.196, 0.196), "windowBackgroundColor");
}
Color Color::textBackgroundColor() {
  return dynamic(gray(1, 1), sRGB(0.118, 0.118, 0.118), "textBackgroundColor");
}
// A blue on which white text and symbols keep 4.5:1 in both appearances (the system blue is too
// light for that): the fill of everything switched on.
Color Color::controlAccentColor() {
  return dynamic(sRGB(0.0, 0.40, 0.85), sRGB(0.04, 0.42, 0.90), "controlAccentColor");
}
// A ring stands out from the window and from a field by 3:1 and more in both appearances (the
// accent above reaches 2.6:1 on the dark window).
Color Color::keyboardFocusIndicatorColor() {
  return dynamic(sRGB(0.0, 0.40, 0.85), sRGB(0.25, 0.58, 1.0), "keyboardFocusIndicatorColor");
}
Color Color::regularMaterial() {
  return dynamic(sRGB(0.96, 0.96, 0.96, 0.92), sRGB(0.16, 0.16, 0.17, 0.92), "regularMaterial");
}

std::optional<Color> Color::named(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(namedMutex());
    auto it = namedTable().find(name);
    if (it != namedTable().end()) return it->second;
  }
  // Each name gives what its accessor gives, in both appearances.
  static const std::map<std::string, Color (*)()> standard = {
      {"clear", &Color::clear},
      {"black", &Color::black},
      {"white", &Color::white},
      {"systemRed", &Color::systemRed},
      {"systemBlue", &Color::systemBlue},
      {"systemGray", &Color::systemGray},
      {"labelColor", &Color::labelColor},
      {"secondaryLabelColor", &Color::secondaryLabelColor},
      {"tertiaryLabelColor", &Color::tertiaryLabelColor},
      {"separatorColor", &Color::separatorColor},
      {"windowBackgroundColor", &Color::windowBackgroundColor},
      {"textBackgroundColor", &Color::textBackgroundColor},
      {"controlAccentColor", &Color::controlAccentColor},
      {"keyboardFocusIndicatorColor", &Color::keyboardFocusIndicatorColor},
      {"regularMaterial", &Color::regularMaterial},
  };
  auto it = standard.find(name);
  if (it == standard.end()) return std::nullopt;
  return it->second();
}

void Color::registerNamed(const std::string& name, const Color& light, const Color& dark) {
  std::lock_guard<std::mutex> lock(namedMutex());
  namedTable().insert_or_assign(name, dynamic(light, dark, name));
}

Color Color::resolved() const {
  if (!dynamic_ || !pair_) return *this;
  return isDarkAppearance() ? pair_->dark : pair_->light;
}

Color Color::withAlphaComponent(double alpha) const {
  Color c = resolved();
  c.a_ = alpha;
  return c;
}

Color Color::withDynamicAlpha(double alpha) const {
  if (!dynamic_ || !pair_) return withAlphaComponent(alpha);
  return dynamic(pair_->light.withAlphaComponent(alpha), pair_->dark.withAlphaComponent(alpha), name_);
}

std::optional<Color> Color::usingColorSpace(ColorSpace target) const {
  Color c = resolved();
  if (c.space_ == ColorSpace::pattern || target == ColorSpace::pattern) return std::nullopt;
  if (target == ColorSpace::genericGray && c.space_ != ColorSpace::genericGray) {
    // Rec. 709 luma, the usual RGB-to-grey rule.
    double w = 0.2126 * c.r_ + 0.7152 * c.g_ + 0.0722 * c.b_;
    return Color(ColorSpace::genericGray, w, w, w, c.a_);
  }
  c.space_ = target;
  return c;
}

QColor Color::toQColor() const {
  Color c = resolved();
  auto clamp = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
  return QColor::fromRgbF(float(clamp(c.r_)), float(clamp(c.g_)), float(clamp(c.b_)), float(clamp(c.a_)));
}

void Color::set() const {
  if (auto* ctx = GraphicsContext::current()) {
    ctx->setFillColor(*this);
    ctx->setStrokeColor(*this);
  }
}
void Color::setFill() const {
  if (auto* ctx = GraphicsContext::current()) ctx->setFillColor(*this);
}
void Color::setStroke() const {
  if (auto* ctx = GraphicsContext::current()) ctx->setStrokeColor(*this);
}

bool Color::operator==(const Color& o) const {
  if (dynamic_ != o.dynamic_) return false;
  if (dynamic_) {
    return name_ == o.name_ && pair_ && o.pair_ &&
           pair_->light.space_ == o.pair_->light.space_ && pair_->dark.space_ == o.pair_->dark.space_ &&
           pair_->light == o.pair_->light && pair_->dark == o.pair_->dark;
  }
  return space_ == o.space_ && r_ == o.r_ && g_ == o.g_ && b_ == o.b_ && a_ == o.a_;
}

bool Color::isDarkAppearance() {
  int fixed = gAppearance.load();
  if (fixed >= 0) return fixed == 1;
  return Workspace::shared().effectiveAppearance() == Appearance::Dark;
}

void Color::setDarkAppearance(std::optional<bool> dark) {
  bool before = isDarkAppearance();
  gAppearance.store(dark ? (*dark ? 1 : 0) : -1);
  if (isDarkAppearance() != before) detail::appearanceDidChange();
}

}  // namespace nw::platform
