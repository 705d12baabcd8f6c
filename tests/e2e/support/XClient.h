#pragma once
// The test's own connection to the X server of a case: it reads what the server knows (windows,
// their depth, place, properties and stacking, the window under a point, the screen's pixels)
// and drives input through XTEST as a user would. Waits are bounded and end on the server's
// answer: the predicate is tried again on every event the server sends (window created, mapped,
// property changed on the root or a watched window) and at least every 50 ms.
#include <QImage>
#include <QRect>
#include <QRegion>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using XDisplayHandle = struct _XDisplay;

namespace nw::e2e {

using XWindowId = std::uint32_t;
using namespace std::chrono_literals;

/// What the server says about one window.
struct XWindowInfo {
    XWindowId id = 0;
    XWindowId topLevel = 0;  // its ancestor just below the root (the frame under a window manager)
    std::uint32_t pid = 0;   // _NET_WM_PID, 0 when not set
    QRect geometry;          // in root coordinates
    int depth = 0;
    bool viewable = false;
    bool overrideRedirect = false;
    std::string title;       // _NET_WM_NAME, else WM_NAME
    std::string wmClass;     // the class part of WM_CLASS
    std::string role;        // WM_WINDOW_ROLE
};

class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return display_ != nullptr; }
    XDisplayHandle* display() const { return display_; }
    XWindowId root() const { return root_; }
    /// The window's parent (0 when the window is gone).
    XWindowId parentOf(XWindowId window);
    QSize screenSize() const;
    std::uint32_t atom(const std::string& name);

    // ---- Waiting ------------------------------------------------------------------------
    /// Tries `done` until it holds or `timeout` passes; true when it held.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);
    /// Also wake on property changes of this window (for waits on a window's properties).
    void watchProperties(XWindowId window);
    /// A round trip through the program that owns `window` (one of its toolkit's windows): a
    /// _NET_WM_PING sent to the window comes back once the program's main thread has handled every
    /// event the server sent it before (a click, keys, the pointer's move). True when it came back
    /// within `timeout`.
    bool roundTripWith(XWindowId window, std::chrono::milliseconds timeout = 10s);
    /// A round trip through the window manager: it answers a _NET_REQUEST_FRAME_EXTENTS for a
    /// window of the test's own once it has handled every event the server sent it before (a
    /// press it might answer by moving the keyboard, a request to activate). True when answered.
    bool roundTripWithWindowManager(std::chrono::milliseconds timeout = 10s);

    // ---- Windows ------------------------------------------------------------------------
    /// Every window below the root (depth first) that carries _NET_WM_PID == pid.
    std::vector<XWindowInfo> windowsOf(std::uint32_t pid);
    /// The viewable windows of `pid` that match; waits until at least one does.
    std::optional<XWindowInfo> waitForWindow(std::uint32_t pid, const std::function<bool(const XWindowInfo&)>& match,
                                             std::chrono::milliseconds timeout = 15s);
    std::optional<XWindowInfo> info(XWindowId window);
    /// Root coordinates of a window's origin (x, y) and its size.
    QRect geometry(XWindowId window);
    /// The window's geometry once it has held still for `still` (a window the program fits to
    /// its content after showing it, later on a loaded machine); the last seen after `timeout`.
    QRect settledGeometry(XWindowId window, std::chrono::milliseconds still = 500ms,
                          std::chrono::milliseconds timeout = 10s);
    int depth(XWindowId window);
    bool isViewable(XWindowId window);
    /// Maps another client's window, as a window manager taking up the windows at its start does.
    void mapWindow(XWindowId window);
    /// What a window shows (bounding) or where it takes the pointer (input), in root
    /// coordinates: all of it when it has no shape of that kind.
    enum class ShapeKind { bounding, input };
    QRegion shape(XWindowId window, ShapeKind kind);

    // ---- Properties ---------------------------------------------------------------------
    std::vector<std::uint32_t> cardinals(XWindowId window, const std::string& property);
    std::vector<std::uint32_t> atoms(XWindowId window, const std::string& property);
    std::vector<std::string> atomNames(XWindowId window, const std::string& property);
    std::string text(XWindowId window, const std::string& property);
    bool hasNetState(XWindowId window, const std::string& state);

    // ---- Desktop ------------------------------------------------------------------------
    /// A window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root and on the
    /// window it names).
    bool windowManagerRunning();
    /// The window manager takes new windows in hand: a probe window is mapped (again, where a
    /// window manager still starting up drops the request) until the manager reparents it.
    bool waitForWindowManagerToManage(std::chrono::milliseconds timeout = 15s);
    /// The owner of _NET_WM_CM_S0 (a compositing manager runs), 0 when none.
    XWindowId compositorOwner();
    /// Top-level windows bottom to top (XQueryTree of the root).
    std::vector<XWindowId> stackingBottomToTop();
    /// _NET_CLIENT_LIST_STACKING of the window manager, bottom to top.
    std::vector<XWindowId> clientStacking();
    /// True when `upper`'s top-level window is stacked above `lower`'s.
    bool isAbove(XWindowId upper, XWindowId lower);
    /// Gives the root window a plain colour, as a wallpaper setter does (also for compositing
    /// managers, through _XROOTPMAP_ID): where no window is, the screen shows this colour.
    void paintDesktop(QRgb colour);
    /// The window manager's active window (_NET_ACTIVE_WINDOW), 0 when none.
    XWindowId activeWindow();
    /// The window that has the X input focus (where typed keys go), 0 when none.
    XWindowId inputFocus();
    /// Asks the window manager to activate (raise and focus) a window, as a pager does.
    void activate(XWindowId window);
    /// Asks the window manager to minimise a window (ICCCM WM_CHANGE_STATE to IconicState), as
    /// its minimise button does.
    void minimise(XWindowId window);

    // ---- Input (XTEST) ------------------------------------------------------------------
    void movePointer(QPoint to);
    /// Moves the pointer to `at`, then asks the server which window is under it: the deepest
    /// window that takes input there (input shapes count).
    XWindowId windowUnderPoint(QPoint at);
    /// Whether `window` is `ancestor` or lies inside it.
    bool isInside(XWindowId window, XWindowId ancestor);
    void click(QPoint at, int button = 1);
    void drag(QPoint from, QPoint to, int steps = 10);
    /// A button held down or let go where the pointer is, for drags paced by the case.
    void pressButton(int button = 1);
    void releaseButton(int button = 1);
    /// Types text with key presses (letters, digits, punctuation, space, "\n" as Return),
    /// `interval` apart.
    void typeText(const std::string& text, std::chrono::milliseconds interval = 20ms);
    /// Presses a key combination such as "ctrl+w", "Escape", "Return", "ctrl+super+#94" (a key
    /// by its X key code: its place, whatever the layout gives there).
    void pressKeys(const std::string& combination);
    /// Holds the keys of a combination down (in order), or lets them go (in reverse order).
    void holdKeys(const std::string& combination, bool down);
    /// Presses and releases Shift, Control, A and B in turn, `perSecond` key events a second
    /// for `duration` (a client flooding the server with keys); answers how many were sent.
    long floodKeys(std::chrono::milliseconds duration, int perSecond);
    /// Makes a group of the keymap the active one (0 to 3: the first to fourth layout of
    /// "setxkbmap us,ru,de"), as a layout switch of the desktop does.
    void lockKeyboardGroup(int group);
    /// Waits until the server has handled every request sent so far.
    void sync();

    // ---- Pixels -------------------------------------------------------------------------
    /// The root window's pixels: what the screen shows (with a compositor, its composed image).
    QImage screenshot();

private:
    /// A client message about `window` to the window manager (on the root window).
    void askWindowManager(XWindowId window, const std::string& message, long first, long second);
    void pumpEvents(std::chrono::milliseconds upTo);
    XWindowId topLevelOf(XWindowId window);
    void collect(XWindowId window, std::uint32_t pid, std::vector<XWindowInfo>& out);

    /// The screen's pixels through shared memory (MIT-SHM): the server writes them into a segment
    /// kept for the next screenshot, instead of sending them through the socket each time.
    struct SharedImage;
    bool readShared(QSize size, QImage& into);
    void dropShared();

    XDisplayHandle* display_ = nullptr;
    SharedImage* shared_ = nullptr;
    XWindowId root_ = 0;
    long pings_ = 0;         // the last ping sent (its number) and the last that came back
    long pingAnswered_ = 0;
    XWindowId frameExtentsProbe_ = 0;
};

// ---- Image checks ---------------------------------------------------------------------------
namespace image {
/// Largest difference of any channel from the region's first pixel.
int spread(const QImage& img, const QRect& region);
/// Share of pixels (0..1) within `tolerance` of `colour` in every channel.
double share(const QImage& img, const QRect& region, QRgb colour, int tolerance = 8);
/// Number of pixels that differ from `background` by more than `threshold` in some channel.
int ink(const QImage& img, const QRect& region, QRgb background, int threshold = 40);
/// Number of pixels of `region` that differ between two images of the same size (by more than
/// `threshold` in some channel).
int changed(const QImage& a, const QImage& b, const QRect& region, int threshold = 16);
/// Share of pure-black (every channel <= 8) pixels.
inline double blackShare(const QImage& img, const QRect& region) { return share(img, region, qRgb(0, 0, 0), 8); }
/// The most frequent colour of `region` other than `except` (a guide's over the desktop); `except`
/// itself when the region has no other.
QRgb mostFrequentColour(const QImage& img, const QRect& region, QRgb except);
/// Pixels of the smoothing visual's blue (whatever its blending) in `region`.
int bluePixels(const QImage& img, const QRect& region);
/// Pixels of `region` in the panel's accent blue (none while the power is off).
int accentPixels(const QImage& img, const QRect& region);
}  // namespace image

}  // namespace nw::e2e
