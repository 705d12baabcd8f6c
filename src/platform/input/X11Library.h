#pragma once
// libX11, libXi and XKB's calls, loaded at run time by the desktop's keyboard and pointer monitors:
// where a library is missing the program runs without what they watch. Include after the
// program's own headers: Xlib's macros (None, Bool, Status, KeyPress) clash with its names.
#include <dlfcn.h>

#include <type_traits>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace nw::platform {

struct X11Library {
    void* x11 = nullptr;
    void* xi = nullptr;
#define NW_X(name) decltype(&::name) name = nullptr
    NW_X(XOpenDisplay);
    NW_X(XCloseDisplay);
    NW_X(XConnectionNumber);
    NW_X(XDefaultRootWindow);
    NW_X(XQueryExtension);
    NW_X(XPending);
    NW_X(XEventsQueued);
    NW_X(XNextEvent);
    NW_X(XCheckIfEvent);
    NW_X(XNextRequest);
    NW_X(XGetEventData);
    NW_X(XFreeEventData);
    NW_X(XFlush);
    NW_X(XSync);
    NW_X(XQueryKeymap);
    NW_X(XSetErrorHandler);
    NW_X(XkbQueryExtension);
    NW_X(XkbSelectEventDetails);
    NW_X(XkbSelectEvents);
    NW_X(XkbGetState);
    NW_X(XkbKeycodeToKeysym);
    NW_X(XkbRefreshKeyboardMapping);
    NW_X(XIQueryVersion);
    NW_X(XISelectEvents);
    NW_X(XQueryPointer);
    NW_X(XInternAtom);
    NW_X(XFree);
    NW_X(XIQueryDevice);
    NW_X(XIFreeDeviceInfo);
    NW_X(XIGetProperty);
#undef NW_X

    bool load() {
        x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xi = dlopen("libXi.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !xi) return false;
        bool ok = true;
        auto sym = [&](void* lib, auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn != nullptr;
        };
        sym(x11, XOpenDisplay, "XOpenDisplay");
        sym(x11, XCloseDisplay, "XCloseDisplay");
        sym(x11, XConnectionNumber, "XConnectionNumber");
        sym(x11, XDefaultRootWindow, "XDefaultRootWindow");
        sym(x11, XQueryExtension, "XQueryExtension");
        sym(x11, XPending, "XPending");
        sym(x11, XEventsQueued, "XEventsQueued");
        sym(x11, XNextEvent, "XNextEvent");
        sym(x11, XCheckIfEvent, "XCheckIfEvent");
        sym(x11, XNextRequest, "XNextRequest");
        sym(x11, XGetEventData, "XGetEventData");
        sym(x11, XFreeEventData, "XFreeEventData");
        sym(x11, XFlush, "XFlush");
        sym(x11, XSync, "XSync");
        sym(x11, XQueryKeymap, "XQueryKeymap");
        sym(x11, XSetErrorHandler, "XSetErrorHandler");
        sym(x11, XkbQueryExtension, "XkbQueryExtension");
        sym(x11, XkbSelectEventDetails, "XkbSelectEventDetails");
        sym(x11, XkbSelectEvents, "XkbSelectEvents");
        sym(x11, XkbGetState, "XkbGetState");
        sym(x11, XkbKeycodeToKeysym, "XkbKeycodeToKeysym");
        sym(x11, XkbRefreshKeyboardMapping, "XkbRefreshKeyboardMapping");
        sym(x11, XQueryPointer, "XQueryPointer");
        sym(x11, XInternAtom, "XInternAtom");
        sym(x11, XFree, "XFree");
        sym(xi, XIQueryVersion, "XIQueryVersion");
        sym(xi, XISelectEvents, "XISelectEvents");
        sym(xi, XIQueryDevice, "XIQueryDevice");
        sym(xi, XIFreeDeviceInfo, "XIFreeDeviceInfo");
        sym(xi, XIGetProperty, "XIGetProperty");
        return ok;
    }
    // The libraries stay loaded: libX11 does not come back whole from being unloaded.
};

// Errors of a monitor's own setup requests are answered by their replies; Xlib's default handler
// would end the program for them.
inline int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace nw::platform
