#pragma once
// Every user-facing text of the virtual-device model, in one place: what each step publishes
// (status, phase, hint, header hint, warning, status-window duration) and the health monitor's
// "Pen ready" hints. A tablet's name, as the device gives it, is set apart from the sentence
// that quotes it.
#include <optional>
#include <string>

#include "hid/CoreHIDProxy.h"
#include "platform/input/InputDeviceAccess.h"
#include "platform/ui/PlainText.h"

namespace nw::statusTexts {

using Status = CoreHIDProxy::Status;
using Phase = HIDVirtualDevicePhase;

inline Status fallback(std::string status, std::string hint, std::string header, bool warning = true) {
    return {std::move(status), Phase::fallback, std::move(hint), std::move(header), warning, false, std::nullopt};
}
inline Status connecting(std::string status, std::string hint, std::string header) {
    return {std::move(status), Phase::connecting, std::move(hint), std::move(header), true, false, std::nullopt};
}

inline Status noTabletFound() {
    return fallback("Inactive: no Wacom tablet found; EventTap model active", "Standard mode: no Wacom tablet found",
                    "No tablet, standard mode", false);
}
// No HID device reaches the program because the tablet runs on the evdev road: the start named
// it (--input or NW_INPUT, which win over the preference), or the hidraw road was refused
// (`refusal`).
inline Status evdevRoad(const std::string& refusal) {
    if (refusal.empty())
        return fallback("Inactive: the tablet is read through evdev, as --input or NW_INPUT named at start; EventTap "
                        "model active",
                        "Standard mode: started with another input than hidraw", "evdev input, standard mode",
                        false);
    return fallback("Inactive: the hidraw input was refused (" + refusal +
                        "), the tablet is read through evdev; EventTap model active",
                    "Standard mode: " + refusal, "HID device unavailable");
}
// No HID device reaches the program because the start named the simulated tablet (or it runs
// because the input named could not be used: `refusal`).
inline Status simulatedRoad(const std::string& refusal) {
    if (refusal.empty())
        return fallback("Inactive: the simulated tablet is in use, as --input or NW_INPUT named at start; EventTap "
                        "model active",
                        "Standard mode: started with the simulated tablet", "Simulated tablet, standard mode", false);
    return fallback("Inactive: the input named at start could not be used (" + refusal +
                        "), the simulated tablet is in use; EventTap model active",
                    "Standard mode: " + refusal, "Simulated tablet, standard mode");
}
inline Status bluetoothOnly() {
    return fallback("Inactive: Bluetooth tablets are not supported yet (connect via USB); EventTap model active",
                    "Standard mode: tablet not supported by the HID device yet", "Tablet unsupported, standard mode");
}
// A pen interface off USB: Bluetooth (or a bus nobody named) as the Bluetooth text says; a pen
// built into the machine (I2C, SPI) is told as what it is, since it cannot be connected via USB.
inline Status notOnUSB(const std::optional<std::string>& transport) {
    if (!transport || *transport == "Bluetooth" || transport->rfind("Bus ", 0) == 0) return bluetoothOnly();
    return fallback("Inactive: " + *transport + " tablets (built into the computer) are not supported by the HID "
                        "device; EventTap model active",
                    "Standard mode: built-in tablet not supported by the HID device", "Tablet unsupported, standard mode");
}
inline Status noPenInterface(int interfaces) {
    return fallback("Inactive: no Wacom pen interface recognized (" + std::to_string(interfaces) +
                        " interfaces); EventTap model active",
                    "Standard mode: tablet not supported by the HID device yet", "Tablet unsupported, standard mode");
}
inline Status noClone(const std::optional<std::string>& product) {
    return fallback("Inactive: could not derive a clone from " +
                        (product ? platform::isolatedName(*product) : std::string("the tablet")) + "; EventTap model active",
                    "Standard mode: could not read the tablet", "Tablet not readable, standard mode");
}
// A pen display whose reports the program cannot move onto its screen while the desktop maps
// the clone's pen over the whole desktop.
inline Status cannotPlace(const std::string& name) {
    return fallback("Inactive: the pen of " + platform::isolatedName(name) + " cannot be placed on its screen (report layout not known, no "
                        "/dev/uinput for a virtual pen); EventTap model active",
                    "Standard mode: the pen display's reports cannot be placed", "Pen display not placeable, standard mode");
}
inline Status penNotCreated() {
    return fallback("Inactive: virtual HID device could not be created (see log); EventTap model active",
                    "Standard mode: HID device unavailable", "HID device unavailable");
}
// The counterpart of the Input Monitoring permission on this desktop: the rights to the device
// nodes, from the udev rules; no settings pane to send the user to. The input group gives none of
// the nodes this model needs (hidraw, uhid).
inline Status inputMonitoringMissing() {
    return fallback("Inactive: no access to the tablet's device nodes (udev rules in " +
                        std::string(platform::InputDeviceAccess::kRulesFile) + ", see the README); EventTap model active",
                    "Standard mode: add the udev rules (70-nibwise.rules)", "udev rules needed");
}
inline Status restartingDriver() {
    return connecting("Connecting: restarting the Wacom driver…", "Connecting to the tablet…", "Connecting tablet…");
}
inline Status seizeFailed() {
    return fallback("Inactive: could not seize the tablet (see log); EventTap model active",
                    "Standard mode: could not take over the tablet", "Tablet busy, standard mode");
}
inline Status liftPen() {
    return connecting("Connecting: lift the pen off the tablet for a moment…",
                      "Lift the pen off the tablet for a moment…", "Lift the pen off the tablet…");
}
inline Status pickUp() {
    return connecting("Connecting: waiting for the Wacom driver to pick up the pen…", "Connecting to the tablet…",
                      "Connecting tablet…");
}
inline Status active(bool filters) {
    return {filters ? "Active: pen runs through the virtual HID device (filters in proxy). The pen becomes live a few "
                      "seconds after connecting."
                    : "Active: passthrough (filters disabled by dev override). The pen becomes live a few seconds "
                      "after connecting.",
            Phase::active, "Pen connected. Ready in a few seconds…", "HID device active", true, false, 9.0};
}
inline Status activePassthroughOnly(const std::string& product) {
    return {"Active: passthrough only (filters not available for " + platform::isolatedName(product) +
                " yet). The pen becomes live a few seconds after connecting.",
            Phase::active, "Pen connected, passthrough only. Ready in a few seconds…", "HID device active", true, false,
            9.0};
}
inline Status reattaching(int n) {
    const std::string of = std::to_string(n) + "/3)…";
    return connecting("Re-attaching virtual device (" + of, "Reconnecting the tablet (" + of, "Reconnecting (" + of);
}
inline Status aborted(const std::string& reason) {
    return fallback("Inactive: " + reason + "; EventTap model active", "Standard mode: HID device unavailable",
                    "HID device off, standard mode");
}

// The health monitor's hint once the first events of the clone reach the tap.
inline const char* penReadyHint(bool layoutKnown) {
    return layoutKnown ? "Pen ready, HID device active" : "Pen ready, passthrough only for this tablet";
}
inline constexpr const char* penReadyWindowText = "Pen ready";

}  // namespace nw::statusTexts
