#pragma once
// The small floating status window of the virtual-device model: near the top of the tablet's
// screen it tells the user what the model is doing (connecting, lift the pen, ready, fallen
// back). It never takes the focus and lets clicks through, floats above everything on every
// workspace, fades in over 0.18 s, and fades out over 0.25 s by itself after a time or stays
// until the next message. Main thread only: any other thread is a programming error.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hid/HIDStatusHUDModel.h"
#include "platform/DispatchQueue.h"

namespace nw {

namespace platform {
class Animation;
class Panel;
class Screen;
}  // namespace platform

class HIDStatusHUD {
public:
    using Tone = HIDStatusHUDTone;
    static constexpr double fadeInSeconds = 0.18;
    static constexpr double fadeOutSeconds = 0.25;
    // The window's top edge lies this far below the top of the screen's visible area (points).
    static constexpr double topMargin = 14;
    // The window as it is made; its real size follows its content (points).
    static constexpr double initialWidth = 360;
    static constexpr double initialHeight = 44;

    static HIDStatusHUD& shared();
    HIDStatusHUD();
    ~HIDStatusHUD();
    HIDStatusHUD(const HIDStatusHUD&) = delete;
    HIDStatusHUD& operator=(const HIDStatusHUD&) = delete;

    // Shows the text; with a duration (seconds) it hides itself after that time unless a newer
    // message replaced it, without one it stays until the next show or hide.
    void show(const std::string& text, Tone tone, std::optional<double> duration);
    // Fades the window out and takes it off the screen.
    void hide();

    // What the window shows.
    const std::string& text() const { return model_.text.get(); }
    Tone tone() const { return model_.tone.get(); }
    const HIDStatusHUDModel& model() const { return model_; }
    bool isVisible() const;
    std::uint64_t hideGeneration() const { return hideGeneration_; }
    // The window itself (made on the first show and kept), for placement checks and screenshots.
    platform::Panel* panel() const { return panel_.get(); }

    // The screen whose frame covers the tablet's display rectangle with its horizontal centre
    // less than 2 points away; none when no screen does.
    static std::shared_ptr<platform::Screen> targetScreen();

private:
    platform::Panel& makePanelIfNeeded();
    // Centred near the top of `screen` (the main one when none).
    void positionPanel(platform::Panel& panel, std::shared_ptr<platform::Screen> screen);
    void animateAlpha(double target, double duration, std::function<void()> completion);

    std::shared_ptr<platform::Panel> panel_;
    platform::DispatchWorkItem hideWorkItem_;
    HIDStatusHUDModel model_;
    std::uint64_t hideGeneration_ = 0;
    std::shared_ptr<platform::Animation> fade_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
