#pragma once
// The desktop's light or dark preference, from the XDG desktop portal's Settings interface
// (org.freedesktop.portal.Settings on the session bus, version 1: Read and SettingChanged):
// namespace "org.freedesktop.appearance", key "color-scheme", 1 = prefers dark, 0 (no
// preference) and 2 (prefers light) = light. Without a portal that answers the desktop is light.
//
// Only signals that the portal's bus name sends are heard; a value of another type or out of
// range counts as no preference.
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDBusMessage;

namespace nw::platform {

enum class Appearance;

class DesktopColorScheme {
public:
    using Handler = std::function<void(Appearance)>;

    // Connects to the session bus (or the bus at `busAddress`), reads the preference once and
    // hands it to `handler`, then hands on every change the portal announces. The handler runs
    // on the thread of the Qt event loop (the main thread).
    explicit DesktopColorScheme(Handler handler, std::optional<std::string> busAddress = std::nullopt);
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

    // What the portal said last; none when no portal answered.
    std::optional<Appearance> lastKnown() const;

    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* kColorSchemeKey = "color-scheme";

    // The appearance a Settings.Read reply ("v") or a SettingChanged signal ("ssv", of the
    // colour scheme's namespace and key) tells; none for any other message (a wrong signature is
    // logged).
    static std::optional<Appearance> appearanceFromReadReply(const QDBusMessage& reply);
    static std::optional<Appearance> appearanceFromSettingChanged(const QDBusMessage& signal);

private:
    class Listener;
    std::unique_ptr<Listener> listener_;
};

}  // namespace nw::platform
