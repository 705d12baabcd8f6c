#pragma once
// A key window on one fake 1440 x 900 screen (visible frame 0, 0, 1440, 875) with temporary user
// defaults, for the widgets of the older menu-bar interface; and test images that tell themselves
// apart by their width.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "legacy/MenuButton.h"
#include "legacy/MenuContainerWindow.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/Window.h"
#include "support/ContrastCheck.h"
#include "support/TempDefaults.h"
#include "support/UIActions.h"

namespace nw::test {

// An image whose width names it.
inline platform::Image markImage(double width, platform::Color color = platform::Color::gray(0.5)) {
    return platform::Image::drawn(platform::Size{width, 8}, false, [color](platform::GraphicsContext& g) {
        g.setFillColor(color);
        g.fillRect(platform::Rect{0, 0, 100, 8});
    });
}

// Widths 10 (none on), 11 (none off), 12 (hover on), 13 (hover off), 14 (pressed on), 15 (pressed off),
// shifted by `base`.
inline MenuButtonImageSet markedImageSet(double base = 0) {
    MenuButtonImageSet set;
    set.none_on = markImage(base + 10);
    set.none_off = markImage(base + 11);
    set.hover_on = markImage(base + 12);
    set.hover_off = markImage(base + 13);
    set.pressed_on = markImage(base + 14);
    set.pressed_off = markImage(base + 15);
    return set;
}

// Writes <name>.png into the build folder (a Qt string: gcc 12 misreads the std::string chain).
inline bool saveScreenshot(const QImage& image, const char* name) {
    return image.save(QString(NW_BINARY_DIR) + "/" + QString(name) + ".png");
}
// The window's picture, saved; true when it was written and every glyph and label in it reads
// against its background (the failures are printed), in the appearance it is shown in and after a
// switch to the other one while it is shown (saved as <name>-switched).
inline bool saveScreenshot(platform::Window& window, const char* name) {
    const auto picture = readWindow(window);
    const auto readable = isReadable(picture);
    EXPECT_TRUE(readable) << name;
    const bool wasDark = platform::Color::isDarkAppearance();
    platform::Color::setDarkAppearance(!wasDark);
    const auto switched = readWindow(window);
    const auto switchedReadable = isReadable(switched);
    EXPECT_TRUE(switchedReadable) << name << " switched to the " << (wasDark ? "light" : "dark") << " appearance";
    platform::Color::setDarkAppearance(std::nullopt);
    if (platform::Color::isDarkAppearance() != wasDark) platform::Color::setDarkAppearance(wasDark);
    const bool saved = saveScreenshot(switched.image, (std::string(name) + "-switched").c_str());
    return saveScreenshot(picture.image, name) && saved && readable && switchedReadable;
}

// Pixels of a picture that are close to white (white titles on the blue buttons).
inline int whitePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230 && c.alpha() > 200) ++n;
        }
    return n;
}

inline double shownWidth(const MenuButton& button) {
    return button.shownImage() ? button.shownImage()->size().width : -1;
}

// Counts the clicks and hovers a button reports, with the state the button had at that moment.
struct RecordingButtonDelegate : MenuButtonDelegate {
    int presses = 0, enters = 0, exits = 0;
    double widthAtLastPress = -1;
    void didPressMenuButton(MenuButton& sender) override {
        ++presses;
        widthAtLastPress = shownWidth(sender);
    }
    void didEnterMenuButton(MenuButton&) override { ++enters; }
    void didExitMenuButton(MenuButton&) override { ++exits; }
};

class LegacyWidgetFixture : public ::testing::Test {
protected:
    LegacyWidgetFixture() {
        ensureQtApplication();
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"}});
        platform::UIEvent::simulateMouseLocation(platform::Point{1000, 800});
        platform::UIEvent::simulatePressedMouseButtons(0u);
        window = std::make_shared<MenuContainerWindow>(platform::Rect{100, 100, 400, 300}, platform::WindowStyle::borderless);
        content = std::make_shared<platform::View>(platform::Rect{0, 0, 400, 300});
        window->setContentView(content);
        window->makeKeyAndOrderFront();
    }
    ~LegacyWidgetFixture() override {
        if (window) window->close();
        window.reset();
        platform::MainQueue::drain();
        platform::UIEvent::simulateMouseLocation(std::nullopt);
        platform::UIEvent::simulatePressedMouseButtons(std::nullopt);
        platform::FakeScreens::uninstall();
    }

    template <class T, class... Args>
    std::shared_ptr<T> place(Args&&... args) {
        auto view = std::make_shared<T>(std::forward<Args>(args)...);
        content->addSubview(view);
        return view;
    }

    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    TempDefaults temp;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::View> content;
};

}  // namespace nw::test
