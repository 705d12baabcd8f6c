// The preferences window on a real desktop: what is chosen in it stays in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

bool drawsItself(const QImage& shot, const QRect& region) {
    return image::blackShare(shot, region) < 0.5 && image::spread(shot, region) > 60;
}

using Preferences = DesktopTest;

TEST_F(Preferences, Explore) {
    startDesktop();
    auto& other = startOtherProgram("Drawing", qRgb(0x99, 0x33, 0x33), QRect(700, 420, 500, 300));
    (void)other;
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    waitForScreen([&](const QImage& s) { return drawsItself(s, panel->geometry); });
    x().click(panel->geometry.topLeft() + QPoint(175, 22));
    auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    ASSERT_TRUE(prefs);
    std::printf("prefs %d,%d %dx%d panel %d,%d %dx%d\n", prefs->geometry.x(), prefs->geometry.y(), prefs->geometry.width(),
                prefs->geometry.height(), panel->geometry.x(), panel->geometry.y(), panel->geometry.width(), panel->geometry.height());
    const QImage before = waitForScreen([&](const QImage& s) { return drawsItself(s, prefs->geometry.adjusted(0, 30, 0, 0)); }, 10s, "prefs");
    x().click(prefs->geometry.topLeft() + QPoint(244, 24));
    waitForScreen([&](const QImage& s) { return image::changed(s, before, prefs->geometry) > 1000; }, 10s, "apps");
    const QImage apps = screenshot("apps2");
    x().click(prefs->geometry.topLeft() + QPoint(607, 335));
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return w.overrideRedirect && w.geometry.width() > 50; });
    ASSERT_TRUE(menu);
    std::printf("menu %d,%d %dx%d\n", menu->geometry.x(), menu->geometry.y(), menu->geometry.width(), menu->geometry.height());
    waitForScreen([&](const QImage& s) { return image::changed(s, apps, menu->geometry) > 1000; }, 10s, "menu");
    x().click(menu->geometry.topLeft() + QPoint(70, 34));
    x().waitUntil([] { return false; }, 3s);
    std::printf("prefs viewable %d panel %d,%d %dx%d\n", x().isViewable(prefs->id), x().geometry(panel->id).x(), x().geometry(panel->id).y(), x().geometry(panel->id).width(), x().geometry(panel->id).height());
    screenshot("after");
    {
        std::filesystem::create_directories(session().folder() / "data" / "applications");
        std::ofstream(session().folder() / "data" / "applications" / "org.example.Sketch.desktop")
            << "[Desktop Entry]\nType=Application\nName=Sketch\nExec=true\n";
    }
    x().click(prefs->geometry.topLeft() + QPoint(607, 335));
    const auto menu2 = nw.waitForWindow([&](const XWindowInfo& w) { return w.overrideRedirect && w.geometry.width() > 50; });
    ASSERT_TRUE(menu2);
    x().click(menu2->geometry.topLeft() + QPoint(70, 10));
    const auto dialog = nw.waitForWindow([&](const XWindowInfo& w) { return !w.overrideRedirect && w.id != prefs->id && w.id != panel->id && w.geometry.width() > 200 && w.geometry.width() < 1000; });
    ASSERT_TRUE(dialog);
    std::printf("dialog %s %d,%d %dx%d\n", dialog->role.c_str(), dialog->geometry.x(), dialog->geometry.y(), dialog->geometry.width(), dialog->geometry.height());
    waitForScreen([&](const QImage& s) { return drawsItself(s, dialog->geometry); }, 10s, "dialog");
    x().waitUntil([&] { return x().activeWindow() == dialog->id; }, 5s);
    x().typeText((session().folder() / "data" / "applications" / "org.example.Sketch.desktop").string() + "\n", 20ms);
    x().waitUntil([] { return false; }, 3s);
    std::printf("prefs viewable %d panel %d,%d %dx%d\n", x().isViewable(prefs->id), x().geometry(panel->id).x(), x().geometry(panel->id).y(), x().geometry(panel->id).width(), x().geometry(panel->id).height());
    screenshot("after2");
}

}  // namespace
}  // namespace nw::e2e
