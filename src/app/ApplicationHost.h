#pragma once
// What the core and the interfaces reach of the program's start-up object (the application
// delegate, which creates and wires everything above the core): the program's identifiers, the
// coordinator, the controllers that register with it, the appearance, and the window messages of
// the windows that name it as their delegate. The delegate installs itself here; everything below
// it reaches it through shared(). Main thread only.
#include <cstdint>
#include <memory>

#include "platform/ui/Window.h"

namespace nw {

class AppCoordinator;
class OverlayViewController;

class ApplicationHost : public platform::WindowDelegate {
public:
    // Bundle identifiers of the program and its login-item launcher.
    static constexpr const char* kBundleIdentifier = "com.quorvale.NibwiseV4";
    static constexpr const char* kLauncherBundleIdentifier = "com.quorvale.NWLauncherV4";
    // The product's home page, the one address every "Website" link opens (a setting of the build).
#ifdef NW_PRODUCT_WEBSITE
    static constexpr const char* kWebsiteURL = NW_PRODUCT_WEBSITE;
#else
    static constexpr const char* kWebsiteURL = "https://quorvale.com/nibwise";
#endif

    // The running program's host (installed by the main interface description); null before.
    static std::shared_ptr<ApplicationHost> shared();
    static void setShared(std::shared_ptr<ApplicationHost> host);

    explicit ApplicationHost(AppCoordinator& coordinator) : coordinator(coordinator) {}
    ~ApplicationHost() override = default;
    ApplicationHost(const ApplicationHost&) = delete;
    ApplicationHost& operator=(const ApplicationHost&) = delete;

    // 1 dark, 2 light, anything else follows the system.
    void applyAppearance(std::int64_t skinMode);

    AppCoordinator& coordinator;
    std::shared_ptr<void> menuViewController;  // the legacy bar's controller, when it registers
    // The overlay controller registers itself here when its view loads.
    std::shared_ptr<OverlayViewController> overlayViewController;
};

}  // namespace nw
