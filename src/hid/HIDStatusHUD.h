#pragma once
// The small floating status window of the virtual-device model: near the top of the tablet's
// screen it tells the user what the model is doing (connecting, lift the pen, ready, fallen
// back). It never takes the focus and lets clicks through, fades in, and fades out by itself
// after a time or stays until the next message. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/DispatchQueue.h"

namespace nw {

class HIDStatusHUDPanel;

class HIDStatusHUD {
public:
    enum class Tone { info, attention, success };
    static constexpr double fadeInSeconds = 0.18;
    static constexpr double fadeOutSeconds = 0.25;

    static HIDStatusHUD& shared();
    HIDStatusHUD();
    ~HIDStatusHUD();
    HIDStatusHUD(const HIDStatusHUD&) = delete;
    HIDStatusHUD& operator=(const HIDStatusHUD&) = delete;

    // Shows the text; with a duration it hides itself after that many seconds unless a newer
    // message replaced it, without one it stays until the next show or hide.
    void show(const std::string& text, Tone tone, std::optional<double> duration);
    // Fades the window out and takes it off the screen.
    void hide();

    // What the window shows.
    const std::string& text() const { return text_; }
    Tone tone() const { return tone_; }
    bool isVisible() const;
    std::uint64_t hideGeneration() const { return hideGeneration_; }
    // The window itself (made on the first show), for placement checks and screenshots.
    HIDStatusHUDPanel* panel() const { return panel_.get(); }

private:
    std::string text_;
    Tone tone_ = Tone::info;
    std::uint64_t hideGeneration_ = 0;
    platform::DispatchWorkItem hideWorkItem_;
    std::unique_ptr<HIDStatusHUDPanel> panel_;
    bool visible_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
