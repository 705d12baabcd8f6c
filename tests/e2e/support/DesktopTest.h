#pragma once
// The fixture of the end-to-end cases: a fresh desktop per case, the real program in it, other
// programs' windows, and a screenshot of the whole screen when the case ends
// (<build>/e2e-screenshots/<Suite>.<Case>.png; look at them). A case reads:
//
//     TEST_F(DesktopTest, PanelShows) {
//         startDesktop();                                   // Xvfb + window manager + picom
//         auto& nw = startNibwise();                        // waits until it has launched
//         auto panel = nw.waitForWindowOfClass("V4PanelWindow");
//         ASSERT_TRUE(panel);
//         const QImage shot = waitForScreen([&](const QImage& s) { return image::spread(s, panel->geometry) > 60; });
//         EXPECT_LT(image::blackShare(shot, panel->geometry), 0.2);
//     }
//
// The case is skipped (not failed) where Xvfb, the window manager or picom is not installed.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/DesktopSession.h"
#include "e2e/support/NibwiseProcess.h"
#include "e2e/support/XClient.h"

namespace nw::e2e {

/// Whether `window` lies in the program's desktop backdrop (its parent), not on the desktop itself.
bool heldInBackdrop(XClient& x, XWindowId window);

/// Another program: a plain window of a known colour that records the keys and clicks it gets.
class OtherProgram {
public:
    OtherProgram(DesktopSession& session, const std::string& title, QRgb colour, const QRect& geometry);
    bool started() const { return window_ != 0; }
    XWindowId window() const { return window_; }
    QRgb colour() const { return colour_; }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(process_.pid()); }
    /// The keys received so far, as text (named keys as "<Return>" and the like).
    std::string typedText() const;
    int clickCount() const;
    /// The texts dropped on the window through the X drag-and-drop protocol, in order.
    std::vector<std::string> droppedTexts() const { return records("drop"); }

private:
    std::vector<std::string> records(const std::string& kind) const;
    std::string recordFile_;
    QRgb colour_;
    ChildProcess process_;
    XWindowId window_ = 0;
};

class DesktopTest : public ::testing::Test {
protected:
    void TearDown() override;

    /// Starts the case's desktop; skips the case where a program is missing, fails it where the
    /// desktop does not come up.
    void startDesktop(const SessionOptions& options = {});
    /// Starts nibwise and waits until it has launched (fails the case otherwise).
    NibwiseProcess& startNibwise(const NibwiseOptions& options = {});
    /// Starts nibwise and waits until its panel stands still and shows drawn: the panel's place
    /// (an empty rectangle, and the case failed, where no panel came).
    QRect startWithPanelDrawn(const NibwiseOptions& options);
    /// Starts another program with a window of `colour` at `geometry` and waits until it shows.
    OtherProgram& startOtherProgram(const std::string& title, QRgb colour, const QRect& geometry);

    /// The virtual-device model's status window once nibwise shows it: a small window of the
    /// program's, centred on the screen near its top (its sizes in points, at the scale the
    /// program was started with).
    std::optional<XWindowInfo> waitForStatusWindow(std::chrono::milliseconds timeout = 15s);

    /// The program's alert that holds the keyboard: a titled window of its own, neither the overlay
    /// nor a pop-up, with the X input focus inside it.
    std::optional<XWindowInfo> waitForAlertWithTheKeyboard(std::chrono::milliseconds timeout = 15s);

    /// A pop-up of the program (a menu, a tool-tip, a list): one of its windows that no window
    /// manager handles, other than the overlay's, which cover the screen.
    bool isPopUp(const XWindowInfo& w) { return w.overrideRedirect && w.geometry.size() != x().screenSize(); }

    /// Chooses an item of the program's open menu `menu` with the keyboard, as a hand does: Down
    /// once the menu shows drawn, and once the first item shows chosen `index` more, then Return.
    /// A Down that came before the menu took the keyboard went elsewhere: when the program has read
    /// it and rests with nothing chosen, Down is pressed again. False when no item showed chosen.
    bool chooseMenuItem(const XWindowInfo& menu, int index = 0);
    /// `upper` (a window of the program's) lies above `lower` and nothing covers the middle of
    /// its frame, where a hand reaches it; `what` names it in the failures.
    void expectShownAbove(XWindowId upper, XWindowId lower, const std::string& what);

    DesktopSession& session() { return *session_; }
    XClient& x() { return session_->x(); }
    NibwiseProcess& nibwise() { return *nibwise_; }
    /// The whole screen now; also kept as <build>/e2e-screenshots/<Suite>.<Case>[-label].png.
    QImage screenshot(const std::string& label = {});
    /// Screenshots until `shows` holds for one (the screen is drawn by other processes: a window
    /// mapped is not yet a window painted), at most `timeout`; returns the last one, kept like
    /// screenshot(label).
    QImage waitForScreen(const std::function<bool(const QImage&)>& shows, std::chrono::milliseconds timeout = 10s,
                         const std::string& label = {});
    /// Screenshots until `region` of the screen (all of it when empty) has stayed the same for
    /// `still` and `shows` (when given) holds: what a window manager, a compositing manager's fade
    /// or the program's refreshes were drawing is drawn. The last screenshot, kept like
    /// screenshot(label), also when `timeout` passed first.
    QImage waitForStillScreen(const QRect& region = {}, std::chrono::milliseconds still = 300ms,
                              std::chrono::milliseconds timeout = 15s, const std::string& label = {},
                              const std::function<bool(const QImage&)>& shows = {});
    /// Waits until nibwise (and with `server`, the X server too) has used at most a clock tick of
    /// processor time in `window`: what a click, a drag or a change set going (a fade, a reshape,
    /// the server's drawing) has been done. False when that did not happen within `timeout`.
    enum class Idle { program, programAndServer };
    bool waitUntilIdle(Idle what = Idle::program, std::chrono::milliseconds window = 300ms,
                       std::chrono::milliseconds timeout = 15s);
    /// Runs xrandr on the case's display (its output in <case folder>/xrandr.log); true when it
    /// ended with status 0.
    bool xrandr(const std::vector<std::string>& arguments);
    /// Options that have the program note the places of what its windows draw, one file per window
    /// (NW_INK_MARKS_DIR, in the case's folder), and the file of a window.
    NibwiseOptions withInkMarks(NibwiseOptions options);
    std::string inkMarksFile(const XWindowInfo& window);
    /// Where a window's last picture drew the text `what`, on the screen: read from the places the
    /// program notes in `marksFile` (NW_INK_MARKS_DIR/<window id>.json) for the window at `window`.
    static std::optional<QRect> textOnScreen(const std::string& marksFile, const QRect& window, const QString& what);
    /// Saves an image (e.g. a crop) next to the screenshots under the case's name and a label.
    void keep(const QImage& image, const std::string& label);

    /// The processor time nibwise used while the desktop was left alone for `duration`, and the
    /// wall time that took; both are recorded as properties of the case.
    struct CpuUse {
        double cpuSeconds = 0;
        double wallSeconds = 0;
    };
    CpuUse cpuUseAtRest(std::chrono::seconds duration);

    std::unique_ptr<DesktopSession> session_;
    std::unique_ptr<NibwiseProcess> nibwise_;
    double nibwiseScale_ = 1;  // QT_SCALE_FACTOR of the last start
    std::vector<std::unique_ptr<OtherProgram>> others_;
    bool kept_ = false;  // the case kept a screenshot under its own name
};

/// The name of the running case, "<Suite>.<Case>" (parameters and slashes made file-safe).
std::string currentCaseName();

}  // namespace nw::e2e
