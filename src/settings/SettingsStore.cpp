#include "settings/SettingsStore.h"

#include <algorithm>
#include <cmath>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace nw {

namespace {

// max(min(value, upper), lower), where a value that is not a number takes the upper bound.
double clampToRange(double value, double lower, double upper) {
    const double capped = value < upper ? value : upper;
    return capped > lower ? capped : lower;
}

std::int64_t clampToRange(std::int64_t value, std::int64_t lower, std::int64_t upper) {
    return std::max(std::min(value, upper), lower);
}

// A frame side: 50 ... 32767, the largest extent of an X screen (nothing larger can lie on the
// displays); a side that is not a finite number becomes 50.
double raisedFrameSide(double side) {
    if (!std::isfinite(side)) return 50;
    return clampToRange(side, 50, SettingsStore::maximumFrameSide);
}

}  // namespace

std::pair<double, double> clampPaddingPair(double first, double second, double extent) {
    const double available = extent - 10;
    if (!(available >= 0)) return {0, 0};
    first = first > 0 ? first : 0;
    second = second > 0 ? second : 0;
    const double sum = first + second;
    if (sum <= available) return {first, second};
    const double scaledFirst = std::round(first * available / sum);
    return {scaledFirst, available - scaledFirst};
}

SettingsStore& SettingsStore::shared() {
    static SettingsStore* instance = new SettingsStore();
    return *instance;
}

SettingsStore::SettingsStore(platform::UserDefaults* defaults)
    : defaults_(defaults ? defaults : &platform::UserDefaults::standard()) {
    installChangeHandlers();
}

namespace {

// Clamps a property to its range after every assignment; the handler's own assignment stores
// the bound.
template <class T>
void clampOnAssignment(platform::Observable<T>& property, T lower, T upper) {
    property.setDidSet([&property, lower, upper](const T&) {
        const T value = property.peek();
        const T clamped = clampToRange(value, lower, upper);
        if (!(clamped == value)) property.set(clamped);
    });
}

}  // namespace

void SettingsStore::installChangeHandlers() {
    clampOnAssignment(gridSize_, 1.0, 1000.0);
    clampOnAssignment<std::int64_t>(gridDivisionsX_, 1, 64);
    clampOnAssignment<std::int64_t>(gridDivisionsY_, 1, 64);
    clampOnAssignment(gridOpacity_, 0.1, 1.0);
    clampOnAssignment<std::int64_t>(subGridDivisions_, 1, 10);
    clampOnAssignment(frameColorR_, 0.0, 1.0);
    clampOnAssignment(frameColorG_, 0.0, 1.0);
    clampOnAssignment(frameColorB_, 0.0, 1.0);
    clampOnAssignment(gridColorR_, 0.0, 1.0);
    clampOnAssignment(gridColorG_, 0.0, 1.0);
    clampOnAssignment(gridColorB_, 0.0, 1.0);
    clampOnAssignment(frameAlpha_, 0.1, 1.0);
    clampOnAssignment(v4HoverExpandDelay_, 0.2, 1.5);
    // Strengths and opacities are fractions: the sliders offer 0 ... 1, and what takes them (the
    // older bar's stages and pull radius, the guides' magnets) runs away or throws the pen past the
    // guide with a value beyond (a hand-edited file, an old preset). A value that is not a number is
    // the weakest, as a slot's strength is to the filters.
    for (platform::Observable<double>* fraction :
         {&positionPullSlider_, &positionStringSlider_, &positionGravitySlider_, &positionAverageSlider_,
          &pressureBufferSlider_, &pressureAverageSlider_, &rotationSmoothSlider_, &tiltSmoothSlider_,
          &rulersMagnetSlider_, &perspectiveMagnetSlider_, &indicatorAlpha_}) {
        fraction->setDidSet([fraction](const double&) {
            const double value = fraction->peek();
            const double held = std::isnan(value) ? 0 : clampToRange(value, 0.0, 1.0);
            if (!(held == value)) fraction->set(held);
        });
    }

    appChooserMode_.setDidSet([this](const std::int64_t&) {
        const std::int64_t normalised = appChooserMode_.peek() > 0 ? 1 : 0;
        if (normalised != appChooserMode_.peek()) appChooserMode_.set(normalised);
    });

    frameBoundsSize_.setDidSet([this](const platform::Size&) {
        const platform::Size size = frameBoundsSize_.peek();
        const platform::Size raised(raisedFrameSide(size.width), raisedFrameSide(size.height));
        if (!(raised == size)) frameBoundsSize_.set(raised);
        clampPadding();  // once, on the final size
    });

    // One padding against the frame's extent and the opposite padding; skipped while
    // clampPadding() fits both. A padding that is not a number becomes 0.
    const auto clampSide = [this](platform::Observable<double>& side, const platform::Observable<double>& opposite,
                                  bool vertical) {
        side.setDidSet([this, &side, &opposite, vertical](const double&) {
            if (isClampingPadding_) return;
            const platform::Size frame = frameBoundsSize_.peek();
            const double extent = vertical ? frame.height : frame.width;
            const double upper = std::max(extent - opposite.peek() - 10, 0.0);
            const double value = side.peek();
            const double clamped = std::isnan(value) ? 0 : clampToRange(value, 0, upper);
            if (!(clamped == value)) side.set(clamped);
        });
    };
    clampSide(framePaddingTop_, framePaddingBottom_, true);
    clampSide(framePaddingBottom_, framePaddingTop_, true);
    clampSide(framePaddingLeft_, framePaddingRight_, false);
    clampSide(framePaddingRight_, framePaddingLeft_, false);

    v4AppSuspended_.setDidSet([this](const bool&) { updateActiveState(); });
    powerEnabled_.setDidSet([this](const bool&) {
        if (hooks_.updateAppSuspension) hooks_.updateAppSuspension();
        updateActiveState();
    });
}

void SettingsStore::clampPadding() {
    if (isClampingPadding_) return;
    isClampingPadding_ = true;
    const platform::Size frame = frameBoundsSize_.peek();
    const auto [left, right] = clampPaddingPair(framePaddingLeft_.peek(), framePaddingRight_.peek(), frame.width);
    if (!(left == framePaddingLeft_.peek())) framePaddingLeft_.set(left);
    if (!(right == framePaddingRight_.peek())) framePaddingRight_.set(right);
    const auto [top, bottom] = clampPaddingPair(framePaddingTop_.peek(), framePaddingBottom_.peek(), frame.height);
    if (!(top == framePaddingTop_.peek())) framePaddingTop_.set(top);
    if (!(bottom == framePaddingBottom_.peek())) framePaddingBottom_.set(bottom);
    isClampingPadding_ = false;
}

void SettingsStore::setFramePaddingPair(PaddingAxis axis, double first, double second) {
    const bool horizontal = axis == PaddingAxis::horizontal;
    const platform::Size frame = frameBoundsSize_.peek();
    const auto [a, b] = clampPaddingPair(first, second, horizontal ? frame.width : frame.height);
    auto& firstSide = horizontal ? framePaddingLeft_ : framePaddingTop_;
    auto& secondSide = horizontal ? framePaddingRight_ : framePaddingBottom_;
    // The single-side clamps stay off while the fitted pair is written.
    const bool outer = isClampingPadding_;
    isClampingPadding_ = true;
    firstSide.set(a);
    secondSide.set(b);
    isClampingPadding_ = outer;
}

void SettingsStore::updateActiveState() {
    const bool active = powerEnabled_.peek() && !v4AppSuspended_.peek();
    if (lastReportedActiveState_ && *lastReportedActiveState_ == active) return;
    lastReportedActiveState_ = active;
    platform::NotificationCenter::shared().post(activeStateDidChangeNotification);
}

FrameGuideTransform SettingsStore::frameGuideTransform() const {
    return {frameGuideFlipH(), frameGuideFlipV(), frameGuideRotation()};
}

CalibratedRGBA SettingsStore::frameColor() const {
    return {frameColorR(), frameColorG(), frameColorB(), frameAlpha()};
}

CalibratedRGBA SettingsStore::gridColor() const {
    return {gridColorR(), gridColorG(), gridColorB(), gridOpacity()};
}

platform::Rect SettingsStore::frameInnerRect() const {
    const platform::Point origin = frameBoundsOrigin();
    const platform::Size size = frameBoundsSize();
    const double left = framePaddingLeft(), right = framePaddingRight();
    const double top = framePaddingTop(), bottom = framePaddingBottom();
    return {origin.x + left, origin.y + top, std::max(size.width - left - right, 0.0),
            std::max(size.height - top - bottom, 0.0)};
}

}  // namespace nw
