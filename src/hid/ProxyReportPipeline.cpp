#include "hid/ProxyReportPipeline.h"

#include <linux/input.h>

#include <algorithm>
#include <cmath>

#include "engine/ProxyGateState.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/LogFormat.h"
#include "platform/Log.h"
#include "platform/input/TabletScreenMapping.h"
#include "platform/ui/Screen.h"

namespace nw {

using Lock = std::lock_guard<std::mutex>;

ProxyReportPipeline::Gates ProxyReportPipeline::gatesOver(ProxyGateState& state) {
    return Gates{
        [&state](double x, double y) { return state.strokeGate(x, y); },
        [&state] { return state.positionGate(); },
        [&state] { return state.activeGate(); },
        [&state] { return state.strokeBypassGate(); },
    };
}

ProxyReportPipeline::ProxyReportPipeline(PenReportFiltering& chain, bool ignoresEraser, TabletDisplayMapping mapping)
    : chain_(chain), mapping_(mapping), ignoresEraser_(ignoresEraser), referenceMapping_(mapping) {}

void ProxyReportPipeline::installGates(Gates gates) {
    Lock lock(lock_);
    gates_ = std::move(gates);
}

std::span<const std::uint8_t> ProxyReportPipeline::process(std::span<const std::uint8_t> report, double t) {
    Lock lock(lock_);
    if (!WacomPenReport::isPenReport(report)) {
        ++stats_.passthrough;
        if (!report.empty() && report[0] == WacomPenReport::reportID) noteMalformedPenReport(report.size());
        return report;
    }
    auto decoded = WacomPenReport::decode(report);
    if (!decoded) {
        ++stats_.undecodable;
        ++stats_.passthrough;
        return report;
    }
    WacomPenReport& p = *decoded;
    noteSwitchByte(p.switches);
    const double ux = p.unitX();
    const double uy = p.unitY();
    const bool contact = p.hasContact();

    if (p.isEraserInUse() && ignoresEraser_) return passUnchanged(report, p, ux, uy, t);
    // A hovering pen is never changed, and nothing is filtered while every stage is off.
    if (!contact && !previousContact_) return passUnchanged(report, p, ux, uy, t);
    const bool positionActive = chain_.isPositionStageActive();
    const bool pressureActive = chain_.isPressureStageActive();
    const bool tiltActive = chain_.isTiltStageActive();
    if (!positionActive && !pressureActive && !tiltActive) return passUnchanged(report, p, ux, uy, t);

    const platform::Point screen = mapping_.screenPoint(ux, uy);
    if (contact && !previousContact_) {
        // First contact: the gates decide for the whole stroke.
        if (gates_.activeGate && !gates_.activeGate()) {
            strokeBypassed_ = true;
            ++stats_.bypassedStrokes;
            return passUnchanged(report, p, ux, uy, t);
        }
        strokeBypassed_ = gates_.strokeGate && !gates_.strokeGate(screen.x, screen.y);
        if (strokeBypassed_) {
            ++stats_.bypassedStrokes;
            return passUnchanged(report, p, ux, uy, t);
        }
        chain_.reset();
        chain_.beginStroke();
        mappingMovedInStroke_ = false;
        ++stats_.resets;
        ++stats_.strokes;
        // The filters see the starting point; the report keeps the tablet's position and tilt,
        // and touches down with no pressure so the stroke cannot start with a blot.
        if (positionActive) chain_.processPosition(t, screen.x, screen.y);
        if (pressureActive) p.pressure = 0;
        return sendFiltered(p, ux, uy, t);
    }
    if (strokeBypassed_) return passUnchanged(report, p, ux, uy, t);
    if (contact && gates_.strokeBypassGate && !gates_.strokeBypassGate()) {
        // The tap learned late that the stroke began over an indicator: the rest passes.
        strokeBypassed_ = true;
        chain_.reset();
        ++stats_.resets;
        ++stats_.bypassedStrokes;
        return passUnchanged(report, p, ux, uy, t);
    }
    if (mappingMovedInStroke_) {
        // The screens changed under the stroke: the filters' history lies in the old arrangement's
        // points, and would hold the pen away from the nib (past the tablet's edge) until they
        // caught up. They start again from where the nib is on the new one; the stroke goes on.
        mappingMovedInStroke_ = false;
        chain_.reset();
        ++stats_.resets;
    }
    filter(p, screen.x, screen.y, t, positionActive, pressureActive, tiltActive);
    return sendFiltered(p, ux, uy, t);
}

std::span<const std::uint8_t> ProxyReportPipeline::passUnchanged(std::span<const std::uint8_t> report,
                                                                 const WacomPenReport& p, double ux, double uy,
                                                                 double t) {
    ++stats_.passthrough;
    finishReport(p, p.hasContact(), p.isInRange(), ux, uy, t);
    return report;
}

std::span<const std::uint8_t> ProxyReportPipeline::sendFiltered(WacomPenReport& p, double ux, double uy, double t) {
    ++stats_.filtered;
    output_ = p.encoded();
    finishReport(p, p.hasContact(), p.isInRange(), ux, uy, t);
    return output_;
}

void ProxyReportPipeline::filter(WacomPenReport& p, double sx, double sy, double t, bool positionActive,
                                 bool pressureActive, bool tiltActive) {
    const bool contact = p.hasContact();
    if (positionActive && (!gates_.positionGate || gates_.positionGate())) {
        const FilterPoint f = chain_.processPosition(t, sx, sy);
        const auto [nx, ny] = mapping_.unitPoint({f.x, f.y});
        if (const auto q = WacomPenReport::quantize(nx, WacomPenReport::maxX)) p.x = *q;
        if (const auto q = WacomPenReport::quantize(ny, WacomPenReport::maxY)) p.y = *q;
    }
    if (pressureActive) {
        // The curve and the modulation act only while the pen touches; the lift-off report may
        // carry 0.
        double pressure = chain_.processPressure(t, p.unitPressure(), contact);
        if (!std::isnan(pressure)) {
            pressure = std::min(pressure, 1.0);
            pressure = std::max(pressure, contact ? minimumContactPressure : 0.0);
            if (const auto q = WacomPenReport::quantize(pressure, WacomPenReport::maxPressure))
                p.pressure = static_cast<std::uint16_t>(*q);
        }
    }
    if (tiltActive) {
        const FilterPoint tilt =
            chain_.processTilt(t, WacomPenReport::unitTilt(p.tiltX), WacomPenReport::unitTilt(p.tiltY));
        if (const auto b = WacomPenReport::tiltByte(tilt.x)) p.tiltX = *b;
        if (const auto b = WacomPenReport::tiltByte(tilt.y)) p.tiltY = *b;
    }
}

void ProxyReportPipeline::finishReport(const WacomPenReport& sent, bool contact, bool inRange, double rawX,
                                       double rawY, double t) {
    sentRing_[sentRingHead_] = SentEntry{t, static_cast<double>(std::min(sent.x, WacomPenReport::maxX)) / WacomPenReport::maxX,
                                         static_cast<double>(std::min(sent.y, WacomPenReport::maxY)) / WacomPenReport::maxY,
                                         rawX, rawY};
    sentRingHead_ = (sentRingHead_ + 1) % sentRingSize;

    const bool lifted = previousContact_ && !contact;
    const bool leftRange = previousInRange_ && !inRange;
    if (lifted || leftRange) {
        // Every end of a stroke, and every departure of a hovering pen, clears the filters'
        // history, unless the stroke passed the chain by.
        if (!strokeBypassed_) {
            chain_.reset();
            ++stats_.resets;
            if (lifted && stats_.strokes > 0 && stats_.strokes % 25 == 0) {
                if (const auto interval = chain_.sampleIntervalEstimate())
                    HIDDiagnosticsLog::shared().log(
                        logFormat("[ProxyPipeline] Geräterate-Uhr ≈ %.2f ms (%.0f Hz) nach %lld Strichen",
                                  1000.0 * *interval, 1.0 / *interval, static_cast<long long>(stats_.strokes)),
                        true);
            }
        }
        strokeBypassed_ = false;
        mappingMovedInStroke_ = false;
    }
    previousContact_ = contact;
    previousInRange_ = inRange;
}

void ProxyReportPipeline::noteSwitchByte(std::uint8_t s) {
    if (seenSwitchByteCount_ >= switchBytesLogged || seenSwitchBytes_.test(s)) return;
    seenSwitchBytes_.set(s);
    ++seenSwitchByteCount_;
    const auto bit = [s](int i) { return (s >> i) & 1; };
    HIDDiagnosticsLog::shared().log(
        logFormat("[ProxyPipeline] switches=0x%02x tip=%d barrel=%d barrel2=%d eraser=%d invert=%d inRange=%d "
                  "u36=%d pad=%d",
                  s, bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7)),
        true);
}

void ProxyReportPipeline::noteMalformedPenReport(std::size_t length) {
    // Once per length: a device that keeps sending them would otherwise flood the log.
    const std::size_t bucket = std::min<std::size_t>(length, loggedMalformedLengths_.size() - 1);
    if (loggedMalformedLengths_.test(bucket)) return;
    loggedMalformedLengths_.set(bucket);
    HIDDiagnosticsLog::shared().log(
        logFormat("[ProxyPipeline] Report 0x10 mit %zu statt 27 Bytes — kein Stift-Report, ungefiltert weitergereicht",
                  length),
        true);
}

const ProxyReportPipeline::SentEntry* ProxyReportPipeline::latestSent(double eventTime) const {
    const SentEntry* latest = nullptr;
    for (const auto& e : sentRing_)
        if (e.time > 0 && e.time <= eventTime && (!latest || e.time > latest->time)) latest = &e;
    if (!latest || eventTime - latest->time > eventMatchWindow) return nullptr;
    return latest;
}

std::optional<platform::Point> ProxyReportPipeline::rawLocation(double eventTime, platform::Point location) {
    Lock lock(lock_);
    const SentEntry* best = nullptr;
    double bestDistance = 0;
    for (const auto& e : sentRing_) {
        if (!(e.time > 0 && e.time <= eventTime && eventTime - e.time <= eventMatchWindow)) continue;
        const platform::Point sent = mapping_.screenPoint(e.nx, e.ny);
        const double distance = std::hypot(sent.x - location.x, sent.y - location.y);
        if (!best || distance < bestDistance || (distance == bestDistance && e.time > best->time)) {
            best = &e;
            bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    const platform::Point shift = mapping_.screenOffset(best->rawNX - best->nx, best->rawNY - best->ny);
    return platform::Point{location.x + shift.x, location.y + shift.y};
}

void ProxyReportPipeline::learnCalibration(platform::Point location, double eventTime) {
    Lock lock(lock_);
    const SentEntry* sent = latestSent(eventTime);
    if (!sent) return;
    // The fit lines each screen axis up with the tablet's axis of the same name: on a turned
    // picture they are not the same axis, and the mapping stays the one of the screen.
    if (referenceMapping_.rotation != 0) return;
    calibration_.add(sent->nx, sent->ny, location);
    const auto fitted = calibration_.fittedMapping(referenceMapping_);
    if (!fitted) return;
    if (!calibrationApplied_) {
        HIDDiagnosticsLog::shared().log(
            logFormat("[ProxyCalib] Treiber-Mapping gelernt: origin=(%.1f,%.1f) size=%.1f×%.1f (Descriptor: "
                      "(%.0f,%.0f) %.0f×%.0f, n=%d)",
                      fitted->origin.x, fitted->origin.y, fitted->size.width, fitted->size.height,
                      referenceMapping_.origin.x, referenceMapping_.origin.y, referenceMapping_.size.width,
                      referenceMapping_.size.height, calibration_.sampleCount),
            true);
        mapping_ = *fitted;
        calibrationApplied_ = true;
        return;
    }
    // Small wobbles of the fit would shift the pen back and forth; only a real move counts.
    constexpr double originTolerance = 0.5;  // points
    if (std::hypot(fitted->origin.x - mapping_.origin.x, fitted->origin.y - mapping_.origin.y) > originTolerance)
        mapping_ = *fitted;
}

namespace {
std::optional<platform::TabletModel> proxiedTablet;

struct DisplayChoice {
    platform::DesktopLayout layout;
    platform::ScreenChoice choice;
};

DisplayChoice chooseDisplay() {
    using platform::Screen;
    platform::DesktopLayout layout = Screen::desktopLayout();
    const platform::Rect desktop =
        layout.empty() ? Screen::displayBounds(Screen::mainDisplayNumber()) : layout.bounds();
    platform::ScreenChoice choice = platform::chooseTabletArea(proxiedTablet, layout.screens(), desktop);
    return {std::move(layout), std::move(choice)};
}
}  // namespace

void ProxyReportPipeline::setProxiedTablet(std::uint16_t vendor, std::uint16_t product) {
    proxiedTablet = platform::libwacomTabletModel(BUS_USB, vendor, product);
}

TabletDisplayMapping ProxyReportPipeline::computeDisplayMapping() {
    const auto [layout, choice] = chooseDisplay();
    const TabletDisplayMapping mapping{choice.area.origin, choice.area.size, choice.rotation};
    const std::string name = !choice.screen.empty() ? platform::Log::quoted(choice.screen) : layout.empty() ? "main" : "desktop";
    HIDDiagnosticsLog::shared().log(logFormat("[ProxyPipeline] Display-Mapping: %s → origin=(%.0f,%.0f) size=%.0f×%.0f (%s)",
                                              name.c_str(), mapping.origin.x, mapping.origin.y, mapping.size.width,
                                              mapping.size.height, choice.reason.c_str()),
                                    true);
    return mapping;
}

bool ProxyReportPipeline::tabletCoversWholeDesktop() {
    const auto [layout, choice] = chooseDisplay();
    if (choice.screen.empty() || layout.empty()) return true;
    return choice.rotation == 0 && layout.pixelsOf(choice.area) == layout.pixelBounds();
}

TabletDisplayMapping ProxyReportPipeline::computeDesktopMapping() {
    using platform::Screen;
    platform::Rect all = platform::Rect::null();
    for (const auto& screen : Screen::screens())
        if (const auto number = screen->displayNumber()) all = all.unionWith(Screen::displayBounds(*number));
    if (all.isNull() || all.isEmpty()) all = Screen::displayBounds(Screen::mainDisplayNumber());
    return TabletDisplayMapping{all.origin, all.size};
}

ProxyReportPipeline::Stats ProxyReportPipeline::stats() const {
    Lock lock(lock_);
    return stats_;
}

TabletDisplayMapping ProxyReportPipeline::mapping() const {
    Lock lock(lock_);
    return mapping_;
}

TabletDisplayMapping ProxyReportPipeline::referenceMapping() const {
    Lock lock(lock_);
    return referenceMapping_;
}

TabletDisplayCalibration ProxyReportPipeline::calibration() const {
    Lock lock(lock_);
    return calibration_;
}

bool ProxyReportPipeline::calibrationApplied() const {
    Lock lock(lock_);
    return calibrationApplied_;
}

void ProxyReportPipeline::setDisplayMapping(TabletDisplayMapping mapping) {
    Lock lock(lock_);
    if (previousContact_ && !strokeBypassed_ && !(mapping == referenceMapping_)) mappingMovedInStroke_ = true;
    mapping_ = mapping;
    referenceMapping_ = mapping;
    calibration_ = {};
    calibrationApplied_ = false;
}

void ProxyReportPipeline::clearStrokeState() {
    Lock lock(lock_);
    previousContact_ = false;
    previousInRange_ = false;
    strokeBypassed_ = false;
    mappingMovedInStroke_ = false;
    chain_.reset();
}

}  // namespace nw
