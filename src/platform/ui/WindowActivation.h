#pragma once
// Who has the keyboard, and handing it to a window: one of another program (the window the user
// was working in) or one of this program's (a panel taking the keys of a field being edited).
//
// On X11 the window manager decides which window is active; a client asks it to activate a
// window with a _NET_ACTIVE_WINDOW client message to the root window, and learns of every change
// from the root window's _NET_ACTIVE_WINDOW property. While connected, this service follows that
// property and keeps the last active window that is not one of this program's (its _NET_WM_PID
// is another process, or it names none), so that a tool window that took the focus can give it
// back to the window the user was working in. Without a window manager the keyboard is the X
// input focus, set directly.
//
// Without an X display (offscreen, Wayland) nothing is connected: there is no window to give the
// focus to, and activate() says so. Tests install a backend of their own. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>

namespace nw::platform {

class WindowActivation {
public:
    using WindowId = std::uint32_t;

    enum class Result {
        requested,        // the window manager was asked to activate the window
        noDisplay,        // no window system that activates windows of other programs
        noWindowManager,  // no window manager that takes activation requests
        windowGone,       // the window is no longer mapped
        ownWindow,        // the window is one of this program's
    };

    // What the service needs of the window system; the X11 one is installed on first use when the
    // program runs on an X display.
    class Backend {
    public:
        virtual ~Backend() = default;
        // The last active window of another program, as the window manager last announced it.
        virtual std::optional<WindowId> lastForeignActiveWindow() = 0;
        // A window manager runs that handles _NET_ACTIVE_WINDOW requests.
        virtual bool windowManagerActivates() = 0;
        // The window still exists and is mapped.
        virtual bool isViewable(WindowId window) = 0;
        // The window is one of this process's.
        virtual bool belongsToThisProgram(WindowId window) = 0;
        virtual void requestActivation(WindowId window) = 0;
        // The window manager's active window; 0 when it names none.
        virtual WindowId activeWindow() = 0;
        // The X input focus; 0 when it is on no window (None, PointerRoot).
        virtual WindowId inputFocus() = 0;
        virtual void setInputFocus(WindowId window) = 0;
    };

    static WindowActivation& shared();

    std::optional<WindowId> lastForeignActiveWindow();
    // Asks the window manager to make `window` active, after checking that it can.
    Result activate(WindowId window);
    static const char* describe(Result result);

    // The window that has the keyboard, of any program: the window manager's active window, else
    // the input focus; 0 when there is none or no display.
    WindowId keyboardWindow();
    // Gives the keyboard to a window of any program, this one's too: through the window manager
    // where one takes activation requests, else as the input focus. Nothing when the window is
    // gone or hidden meanwhile (the window manager chooses).
    void giveKeyboardTo(WindowId window);

    // Replaces the backend (tests); none disconnects.
    void setBackend(std::unique_ptr<Backend> backend);

private:
    WindowActivation();
    Backend* backend();

    std::unique_ptr<Backend> backend_;
    bool triedConnecting_ = false;
};

}  // namespace nw::platform
