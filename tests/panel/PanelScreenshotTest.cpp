// Screenshots of the panel as it stands on the screen, written into the build folder:
// panel-floating.png (two sections expanded), panel-docked.png (docked right) and
// panel-notch.png (collapsed to its handle, the screen's right edge enlarged); the panel read in
// both appearances, after a switch each way while it is shown, with the power off and suspended.
#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>
#include <fstream>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "panel/main/PanelSectionViews.h"
#include "panel/main/RecordingSectionView.h"
#include "platform/Semaphore.h"
#include "panel/main/V4NotchView.h"
#include "panel/presets/PresetsSectionView.h"
#include "panel/sections/SectionRegistration.h"
#include "panel/sections/ToolTile.h"
#include "panel/main/V4PanelWindow.h"
#include "platform/Workspace.h"
#include "platform/ui/Image.h"
#include "platform/ui/InkMarks.h"
#include "support/ContrastCheck.h"
#include "support/PanelFixture.h"
#include "support/UIActions.h"

namespace nw {
namespace {

// The visible windows painted at their frames on a screen-sized canvas (y up -> y down).
QImage screenImage(const std::vector<platform::Window*>& windows) {
    QImage canvas(1440, 900, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(58, 72, 96));
    QPainter p(&canvas);
    for (auto* w : windows) {
        if (!w || !w->isVisible()) continue;
        const auto f = w->frame();
        p.drawImage(QPointF(f.minX(), 900 - f.maxY()), w->grabImage(1.0));
    }
    return canvas;
}

class PanelScreenshotTest : public test::PanelFixture {
protected:
    ~PanelScreenshotTest() override {
        platform::Color::setDarkAppearance(std::nullopt);
        for (auto s : allFeatureSections)
            if (s != FeatureSection::recordingPlayback && s != FeatureSection::grids) PanelSectionViews::setBuilder(s, {});
    }

    // The panel with something in every kind of row: the preset browser's buttons, recording,
    // tiles, a curve card, sliders, fields and the Grids section's cards.
    void makeFullPanel() {
        registerEditingSections();
        PanelSectionViews::setBuilder(FeatureSection::presets,
                                      [](bool, SettingsStore&) -> QWidget* { return new PresetsSectionView(); });
        settings->setPowerEnabled(true);
        settings->setPressureMapEnabled(true);
        settings->setRulersEnabled(true);
        // The Grids section with both its cards: the frame's fields carry box glyphs.
        settings->setFrameEnabled(true);
        settings->setGridEnabled(true);
        settings->setV4ExpandedSectionsRaw(
            {"presets", "recordingPlayback", "smoothing", "pressureMapping", "rulers", "grids"});
        make();
    }
    test::WindowPicture read(const std::string& name) {
        settle();
        auto picture = test::readWindow(window());
        test::writeScreenshot(picture.image, name);
        return picture;
    }
};

const char* appearanceName(bool dark) { return dark ? "dark" : "light"; }

TEST_F(PanelScreenshotTest, FloatingDockedAndNotch) {
    settings->setPowerEnabled(true);
    settings->setV4ExpandedSectionsRaw({"recordingPlayback", "smoothing"});
    make();
    const QImage floating = screenImage({&window()});
    EXPECT_TRUE(floating.save(QString(NW_BINARY_DIR) + "/panel-floating.png"));

    controller->setPanelState(PanelState::dockedRight);
    settle();
    const QImage docked = screenImage({&window()});
    EXPECT_TRUE(docked.save(QString(NW_BINARY_DIR) + "/panel-docked.png"));
    // The docked panel sits at the right edge, its content centred on the visible height.
    EXPECT_NE(docked.pixelColor(1439, 25 + 875 / 2), QColor(58, 72, 96));
    EXPECT_EQ(docked.pixelColor(1439, 30), QColor(58, 72, 96));

    controller->setPanelState(PanelState::collapsed);
    settle();
    ASSERT_NE(controller->notchWindow(), nullptr);
    const QImage collapsed = screenImage({controller->notchWindow()});
    const QImage edge = collapsed.copy(1340, 340, 100, 220).scaled(400, 880);
    EXPECT_TRUE(edge.save(QString(NW_BINARY_DIR) + "/panel-notch.png"));
    // The bar (1425, 418 ... 458 in screen coordinates) is drawn in the accent colour.
    EXPECT_NE(collapsed.pixelColor(1427, 900 - 438), QColor(58, 72, 96));
}

// The notch follows the desktop's own appearance, also when the desktop switches while it is
// shown: the idle handle is dark on a light desktop and light on a dark one. Its translucent bar
// with the contrasting ring shows on light, dark and coloured desktops alike.
TEST_F(PanelScreenshotTest, TheNotchHandleFollowsTheDesktopsAppearance) {
    settings->setPowerEnabled(false);
    make();
    controller->setPanelState(PanelState::collapsed);
    settle();
    ASSERT_NE(controller->notchWindow(), nullptr);
    for (bool dark : {true, false}) {
        platform::Workspace::shared().noteSystemAppearance(dark ? platform::Appearance::Dark : platform::Appearance::Light);
        settle();
        for (const QColor& desktop : {QColor(40, 40, 44), QColor(236, 236, 240), test::kDesktopColor}) {
            const auto picture = test::readWindow(*controller->notchWindow(), 2.0, desktop);
            EXPECT_TRUE(test::hasInk(picture)) << appearanceName(dark) << " " << desktop.name().toStdString();
            test::writeScreenshot(picture.image, std::string("panel-notch-") + appearanceName(dark) + "-on-" +
                                                     desktop.name().mid(1).toStdString());
        }
        const QImage handle = controller->notchWindow()->grabImage(1.0);
        const QRgb middle = handle.pixel(handle.width() - 13, handle.height() / 2);
        EXPECT_EQ(qGray(middle) > 0 && qAlpha(middle) > 0 && qRed(middle) * 255 / qAlpha(middle) > 128, dark)
            << appearanceName(dark) << ": " << QColor::fromRgba(middle).name(QColor::HexArgb).toStdString();
    }
    platform::Workspace::shared().noteSystemAppearance(platform::Appearance::Light);
}

TEST_F(PanelScreenshotTest, EveryLabelReadsInEitherAppearanceAndAfterASwitchEachWay) {
    for (bool startDark : {false, true}) {
        SCOPED_TRACE(std::string("started ") + appearanceName(startDark));
        platform::Color::setDarkAppearance(startDark);
        makeFullPanel();
        const std::string prefix = std::string("panel-started-") + appearanceName(startDark);
        EXPECT_TRUE(test::isReadable(read(prefix)));
        // At one pixel per point, the size most screens show it at, every symbol still draws
        // (the preset browser's 9 pt plus among them).
        const auto small = test::readWindow(window(), 1.0);
        EXPECT_TRUE(test::hasInk(small));
        EXPECT_NE(test::findReading(small, "plus"), nullptr);
        // Built once: nothing of it may keep the colours of the appearance it was built in.
        platform::Color::setDarkAppearance(!startDark);
        EXPECT_TRUE(test::isReadable(read(prefix + "-switched")));
        platform::Color::setDarkAppearance(startDark);
        EXPECT_TRUE(test::isReadable(read(prefix + "-switched-back")));
        controller.reset();
        settle();
    }
}

// While the recordings are read (a large file) the recording section says so beside its replay
// button, readable in either appearance.
TEST_F(PanelScreenshotTest, TheRecordingSectionShowsThatItIsLoading) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(appearanceName(dark));
        test::ScopedAppearance appearance(dark);
        makeFullPanel();
        platform::Semaphore gate;
        RecordingEngine::readerQueue().async([&] { gate.wait(); });
        platform::NotificationCenter::shared().post(RecordingEngine::didChangeNotification);
        platform::MainQueue::drain();
        time.advance(RecordingSectionView::kLoadingIndicatorDelay);
        platform::MainQueue::drain();
        const auto picture = test::readWindow(window());
        test::writeScreenshot(picture.image, std::string("panel-recordings-loading-") + appearanceName(dark));
        EXPECT_TRUE(test::isReadable(picture));
        EXPECT_NE(test::findReading(picture, "Loading recordings"), nullptr);
        gate.signal();
        settle();
        const auto loaded = test::readWindow(window());
        EXPECT_EQ(test::findReading(loaded, "Loading recordings"), nullptr);
        controller.reset();
        settle();
    }
}

// A recording that could not be saved: the section says why in both appearances, readable and
// whole (a message of several lines was cut to fewer, its first and last line halved).
TEST_F(PanelScreenshotTest, TheRecordingSectionSaysWhyARecordingWasNotSaved) {
    auto& recorder = RecordingEngine::shared();
    std::filesystem::create_directories(data.path() / "Nibwise");
    std::filesystem::remove_all(data.recordings());
    std::ofstream(data.recordings()) << "not a folder";
    recorder.startRecording(RecordMode::session);
    recorder.beginStroke(1e9);
    recorder.appendSample(RecordedSample{10, 10, 10, 10, 0.5, 0, 0, 0}, 1e9);
    recorder.endStroke();
    recorder.stopRecordingAndSave();
    ASSERT_FALSE(recorder.saveFailure().empty());
    for (bool dark : {false, true}) {
        SCOPED_TRACE(appearanceName(dark));
        test::ScopedAppearance appearance(dark);
        makeFullPanel();
        // The label's height follows its width once laid out: the layouts take that on their turn.
        for (int turn = 0; turn < 3; ++turn) {
            settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        const auto picture = read(std::string("panel-recording-not-saved-") + appearanceName(dark));
        EXPECT_TRUE(test::isReadable(picture));
        const auto* last = test::findReading(picture, "The strokes are kept.");
        ASSERT_NE(last, nullptr) << "the message's last line does not show";
        auto* failure = window().qtWindow()->findChild<QLabel*>("failure");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->height(), test::wrappedTextHeight(*failure)) << "the message is cut off or padded";
        controller.reset();
        settle();
    }
    std::filesystem::remove(data.recordings());
    EXPECT_EQ(recorder.saveUnsavedSessions(), 0u);
}

// The check itself: it fails where a symbol the panel draws is missing from the picture, and where
// a glyph is faint but for three bright pixels (which a reading of the few most distinct pixels
// alone would take for a readable glyph).
TEST_F(PanelScreenshotTest, TheCheckFailsOnAMissingSymbolAndOnAFaintGlyph) {
    makeFullPanel();
    settle();
    const auto picture = test::readWindow(window());
    ASSERT_TRUE(test::isReadable(picture));
    const test::InkReading* gear = test::findReading(picture, "NWV4_GearshapeFillSmall");
    ASSERT_NE(gear, nullptr);

    QImage removed = picture.image.copy();
    {
        QPainter p(&removed);
        p.fillRect(gear->rect.adjusted(1, 1, -1, -1), gear->background);
    }
    EXPECT_FALSE(test::isReadable(test::readAgain(picture, removed))) << "the gear erased";

    // Every pixel of the glyph moved nine tenths of the way to its background, but three.
    QImage faint = picture.image.copy();
    int kept = 0;
    const QRect r = gear->rect.adjusted(1, 1, -1, -1);
    const QColor bg = gear->background;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = faint.pixelColor(x, y);
            if (test::contrastRatio(c, bg) > 2.5 && kept < 3) {
                ++kept;
                continue;
            }
            auto toward = [](int from, int to) { return from + (to - from) * 9 / 10; };
            faint.setPixelColor(x, y, QColor(toward(c.red(), bg.red()), toward(c.green(), bg.green()),
                                             toward(c.blue(), bg.blue())));
        }
    ASSERT_EQ(kept, 3);
    const auto faintPicture = test::readAgain(picture, faint);
    EXPECT_TRUE(test::hasInk(faintPicture)) << "the faint gear still shows";
    EXPECT_FALSE(test::isReadable(faintPicture)) << "a faint gear carried by three bright pixels";

    // A symbol drawn by a name the platform has no icon for: absent, never readable.
    auto withAbsent = picture;
    platform::InkMarks::startRecording();
    (void)platform::Image::systemSymbol("no.such.symbol", 11);
    for (const auto& mark : platform::InkMarks::stopRecording()) {
        test::InkReading absent;
        absent.role = mark.role;
        absent.what = mark.what;
        withAbsent.readings.push_back(absent);
    }
    ASSERT_EQ(withAbsent.readings.size(), picture.readings.size() + 1);
    EXPECT_EQ(withAbsent.readings.back().role, platform::InkRole::absent);
    EXPECT_FALSE(test::isReadable(withAbsent));
    EXPECT_FALSE(test::hasInk(withAbsent));
}

// Power off takes the colour out of the panel: every text and glyph keeps at least 90 % of its
// contrast or what the check asks of it (greying that dims would wash the labels out), what is
// switched on still stands out from what is not, and the suspended panel's fade still shows every
// label.
TEST_F(PanelScreenshotTest, PowerOffKeepsTheContrastOfEveryLabel) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(appearanceName(dark));
        test::ScopedAppearance appearance(dark);
        makeFullPanel();
        const auto on = read(std::string("panel-power-on-") + appearanceName(dark));
        settings->setPowerEnabled(false);
        const auto off = read(std::string("panel-power-off-") + appearanceName(dark));
        EXPECT_TRUE(panel().isGreyed());
        ASSERT_EQ(off.readings.size(), on.readings.size());
        for (std::size_t i = 0; i < on.readings.size(); ++i) {
            const auto& before = on.readings[i];
            const auto& after = off.readings[i];
            ASSERT_EQ(after.what, before.what);
            // A switched-on control changes its grey with the power (light in the dark appearance);
            // it must still read as well as the check asks of it.
            const double floor = after.role == platform::InkRole::glyph ? 3.0 : 4.5;
            EXPECT_GE(after.contrast, std::min(0.9 * before.contrast, floor))
                << "\"" << before.what << "\" at " << before.rect.x() << "," << before.rect.y() << ": "
                << before.contrast << ":1 with the power on, " << after.contrast << ":1 off";
        }
        // No colour is left anywhere in the panel itself (the desktop shows through its material).
        const QImage drawn = window().grabImage(1.0);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb c = drawn.pixel(x, y);
                ASSERT_LE(std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}), 2)
                    << "colour at " << x << "," << y;
            }
        // What is switched on still stands out from what is not: the chosen tool tile's fill
        // against every other tile's, by 3:1 and more.
        QWidget* top = window().qtWindow();
        ASSERT_NE(top, nullptr);
        auto fillOf = [&](const ToolTile* t) {
            return off.image.pixelColor(t->mapTo(top, QPoint(3, t->height() / 2)));
        };
        std::vector<QColor> lit, unlit;
        for (QWidget* w : top->findChildren<QWidget*>())  // ToolTile has no meta-object of its own
            if (const auto* t = dynamic_cast<const ToolTile*>(w); t && t->isVisible())
                (t->config().isActive ? lit : unlit).push_back(fillOf(t));
        ASSERT_FALSE(lit.empty());
        ASSERT_FALSE(unlit.empty());
        for (const QColor& a : lit)
            for (const QColor& b : unlit)
                EXPECT_GE(test::contrastRatio(a, b), 3.0) << a.name().toStdString() << " against " << b.name().toStdString();
        settings->setPowerEnabled(true);
        settings->setV4AppSuspended(true);
        settings->setV4SuspendedAppName("Krita");
        const auto suspended = read(std::string("panel-suspended-") + appearanceName(dark));
        EXPECT_DOUBLE_EQ(panel().opacity(), 0.6);
        EXPECT_TRUE(test::hasInk(suspended));
        settings->setV4AppSuspended(false);
        // The virtual pen's hint under the title, in two lines at most, orange as a warning.
        settings->setHidVirtualDevicePhase(HIDVirtualDevicePhase::fallback);
        settings->setHidVirtualDeviceHintIsWarning(true);
        settings->setHidVirtualDeviceHeaderHint("Inactive: virtual HID device could not be created (see log); "
                                                "EventTap model active");
        const auto hinted = read(std::string("panel-hint-") + appearanceName(dark));
        EXPECT_TRUE(test::hasInk(hinted));
        settings->setHidVirtualDevicePhase(HIDVirtualDevicePhase::off);
        controller.reset();
        settle();
    }
}

}  // namespace
}  // namespace nw
