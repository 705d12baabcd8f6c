#include "hid/PenEntryDiagnostics.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "hid/HIDDiagnosticsLog.h"
#include "hid/LogFormat.h"
#include "hid/WacomPenReport.h"
#include "platform/Clock.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"

namespace nw {
namespace {

constexpr double entryWindow = 0.5;         // s the driver has to answer an entry
constexpr double outConfirmDelay = 0.2;     // s a proximity-in may take to pair with an out
constexpr double flowBreak = 0.1;           // s without a report that breaks the flow
constexpr double silence = 0.2;             // s of quiet that counts as a pause before an entry
constexpr double burstSpacing = 0.0005;     // s: reports closer than this arrived in a clump
constexpr int burstMinimum = 8;             // clumped reports after the first that make a burst
constexpr double lineInterval = 1.0;        // s between flow-gap lines and between burst lines
constexpr double stallQuiet = 0.3;          // s without tablet events that raise suspicion
constexpr double heartbeatLate = 0.25;      // s: the main thread itself is late
constexpr std::int64_t stallMovement = 200;  // raw tablet units the pen must move in a stall
const char* const enDash = "\u2013";

struct RingElement {
    double time = 0;
    WacomPenReport::Bytes bytes{};
};

// The last reports, oldest first, in fixed storage.
class ReportRing {
public:
    void clear() { start_ = count_ = 0; }
    void push(double time, std::span<const std::uint8_t> report) {
        std::size_t slot;
        if (count_ < elements_.size()) {
            slot = (start_ + count_++) % elements_.size();
        } else {
            slot = start_;
            start_ = (start_ + 1) % elements_.size();
        }
        elements_[slot].time = time;
        std::copy(report.begin(), report.end(), elements_[slot].bytes.begin());
    }
    std::size_t size() const { return count_; }
    const RingElement& at(std::size_t i) const { return elements_[(start_ + i) % elements_.size()]; }
    std::vector<RingElement> copy() const {
        std::vector<RingElement> out;
        out.reserve(count_);
        for (std::size_t i = 0; i < count_; ++i) out.push_back(at(i));
        return out;
    }

private:
    std::array<RingElement, PenEntryDiagnostics::ringCapacity> elements_{};
    std::size_t start_ = 0;
    std::size_t count_ = 0;
};

std::string reportText(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size() && i < WacomPenReport::length; ++i) {
        if (i) text += ' ';
        text += logFormat("%02x", bytes[i]);
    }
    return text;
}

std::string joined(const std::vector<std::string>& parts, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < parts.size() && i < limit; ++i) {
        if (i) text += " | ";
        text += parts[i];
    }
    return text;
}


}  // namespace

struct PenEntryDiagnostics::Impl : std::enable_shared_from_this<Impl> {
    struct Entry {
        int number = 0;
        double start = 0;
        double gapBefore = -1;
        double sinceGateOpen = 0;
        std::uint8_t switchesBefore = 0;
        int preRangeReports = 0;
        double preRangeDuration = 0;
        std::optional<double> previousExitOutDelay;
        int reports = 0;
        std::vector<std::string> samples;
        double lastSampleTime = 0;
        std::optional<double> proximityAt, eventAt, exitAt;
        bool judged = false, respondedAtJudge = false, lateLogged = false;
    };
    struct PendingOut {
        double at;
        std::vector<RingElement> ring;
        double lastReportUptime;
        std::uint8_t lastSwitches;
    };
    struct StallSnapshot {
        double at;
        std::vector<RingElement> ring;
    };

    mutable std::mutex lock;
    bool active = false;
    double gateOpenUptime = 0;
    bool previousInRange = false;
    double lastReportUptime = 0;
    std::uint8_t lastSwitches = 0;
    double lastGap = -1;
    double pendingSilenceGap = -1;
    std::optional<Entry> current;
    Counters counters;
    bool witnessAvailable = true;
    double driverAgeAtGate = -1;
    std::optional<double> confirmedOutAt;
    std::uint32_t xAtStallDump = 0, yAtStallDump = 0;
    std::optional<StallSnapshot> stallSnapshot;
    double lastMainHeartbeat = 0;
    std::shared_ptr<platform::Timer> heartbeatTimer;  // main thread only
    double flowSince = 0;
    double preRangeStart = 0;
    int preRangeCount = 0;
    double lastExitReportUptime = 0;
    double lastProximityOutUptime = 0;
    double lastBurstLog = 0;
    int suppressedBursts = 0;
    ReportRing ring;
    double lastTipUptime = 0;
    double lastStallLog = 0;
    int burstCount = 0;
    double burstStart = 0;
    double burstGapBefore = -1;
    double lastProximityInUptime = 0;
    double lastTabletEventUptime = 0;
    std::optional<PendingOut> pendingOut;
    std::uint32_t lastX = 0, lastY = 0;
    std::uint32_t xAtLastEvent = 0, yAtLastEvent = 0;
    bool eventStallDumped = false;

    static double now() { return platform::monotonicUptime(); }
    // Time since a reference, scaled; -1 while the reference is unset (0).
    static double since(double reference, double at, double scale) {
        return reference == 0 ? -1 : (at - reference) * scale;
    }
    double driverAgeAt(double at) const {
        return driverAgeAtGate >= 0 ? driverAgeAtGate + (at - gateOpenUptime) : -1;
    }

    void startHeartbeat() {
        if (heartbeatTimer) return;
        heartbeatTimer = platform::Timer::scheduled(0.1, true, [weak = weak_from_this()](platform::Timer& timer) {
            const auto self = weak.lock();
            if (!self) {
                timer.invalidate();
                return;
            }
            std::lock_guard guard(self->lock);
            self->lastMainHeartbeat = now();
        });
    }

    void gateOpened() {
        active = true;
        lastMainHeartbeat = 0;
        gateOpenUptime = now();
        previousInRange = false;
        lastReportUptime = 0;
        lastSwitches = 0;
        lastGap = pendingSilenceGap = -1;
        current.reset();
        ring.clear();
        burstCount = 0;
        burstGapBefore = -1;
        lastTipUptime = lastStallLog = lastProximityInUptime = lastTabletEventUptime = flowSince = preRangeStart =
            lastExitReportUptime = lastProximityOutUptime = lastBurstLog = 0;
        preRangeCount = suppressedBursts = 0;
        pendingOut.reset();
        stallSnapshot.reset();
        confirmedOutAt.reset();
        eventStallDumped = false;
    }

    void report(const WacomPenReport& p, std::span<const std::uint8_t> bytes, double t) {
        const bool inRange = p.isInRange();
        const double gap = lastReportUptime > 0 ? t - lastReportUptime : -1;
        const bool entryStart = inRange && !previousInRange;
        if (gap < 0 || gap > flowBreak) flowSince = t;
        ring.push(t, bytes);
        if (p.hasContact()) lastTipUptime = t;
        if (gap > silence && (!inRange || entryStart)) pendingSilenceGap = gap;
        if (inRange && previousInRange && gap > flowBreak && t - lastStallLog > lineInterval) {
            lastStallLog = t;
            hidLog(logFormat("[PenEntry] Lücke %.0f ms im In-Range-Fluss ohne Austritt (Callback-Stau oder verlorener "
                          "Austritt; Schalter 0x%02x → 0x%02x)",
                          gap * 1000, lastSwitches, p.switches));
        }
        noteBurst(gap, t);
        lastX = p.x;
        lastY = p.y;
        if (!inRange && previousInRange) {
            lastExitReportUptime = t;
            confirmedOutAt.reset();
            preRangeStart = t;
            preRangeCount = 1;
        } else if (!inRange) {
            if (gap > silence || preRangeCount == 0) {
                preRangeStart = t;
                preRangeCount = 1;
            } else {
                ++preRangeCount;
            }
        } else if (previousInRange) {
            checkEventStall(p, t);
        }
        if (entryStart)
            startEntry(bytes, t);
        else if (current)
            continueEntry(bytes, inRange, t);
        previousInRange = inRange;
        lastReportUptime = t;
        lastGap = gap;
        lastSwitches = p.switches;
    }

    void noteBurst(double gap, double t) {
        if (gap >= 0 && gap < burstSpacing) {
            if (burstCount == 0) {
                burstStart = lastReportUptime;
                burstGapBefore = lastGap;
            }
            ++burstCount;
            return;
        }
        if (burstCount >= burstMinimum) {
            if (t - lastBurstLog > lineInterval) {
                lastBurstLog = t;
                const std::string more = suppressedBursts > 0
                                             ? logFormat(" (+%d weitere Bursts seit der letzten Zeile)", suppressedBursts)
                                             : std::string();
                hidLog(logFormat("[PenEntry] Burst: %d Reports in %.1f ms (Stau vor dem Callback; Lücke davor %.0f ms)%s",
                              burstCount + 1, (lastReportUptime - burstStart) * 1000, burstGapBefore * 1000,
                              more.c_str()));
                suppressedBursts = 0;
            } else {
                ++suppressedBursts;
            }
        }
        burstCount = 0;
    }

    void checkEventStall(const WacomPenReport& p, double t) {
        if (eventStallDumped || !current || !current->eventAt || lastTabletEventUptime <= 0) return;
        if (!(t - std::max(lastTabletEventUptime, flowSince) > stallQuiet)) return;
        if (lastMainHeartbeat > 0 && t - lastMainHeartbeat > heartbeatLate) return;
        if (!stallSnapshot) stallSnapshot = StallSnapshot{t, ring.copy()};
        const auto dx = static_cast<std::int64_t>(p.x) - static_cast<std::int64_t>(xAtLastEvent);
        const auto dy = static_cast<std::int64_t>(p.y) - static_cast<std::int64_t>(yAtLastEvent);
        if (std::llabs(dx) <= stallMovement && std::llabs(dy) <= stallMovement) return;
        eventStallDumped = true;
        ++counters.stalls;
        xAtStallDump = p.x;
        yAtStallDump = p.y;
        hidLog(logFormat("[PenEntry] Events gestoppt bei Stift in Reichweite — seit %.0f ms kein Tablet-Event, Stift "
                      "seither um (%lld, %lld) Roh-Einheiten bewegt, Schalter 0x%02x, letzter Tip vor %.0f ms, "
                      "Session seit %.1f s",
                      (t - lastTabletEventUptime) * 1000, static_cast<long long>(dx), static_cast<long long>(dy),
                      p.switches, since(lastTipUptime, t, 1000), since(lastProximityInUptime, t, 1)));
        dumpStallSnapshot();
        dumpRing(ring.copy(), "Events gestoppt bei Stift in Reichweite", t);
    }

    void startEntry(std::span<const std::uint8_t> bytes, double t) {
        if (current && !current->judged) judge(*current, t);
        ++counters.entries;
        Entry e;
        e.number = counters.entries;
        e.start = t;
        e.gapBefore = pendingSilenceGap;
        e.sinceGateOpen = t - gateOpenUptime;
        e.switchesBefore = lastSwitches;
        e.preRangeReports = preRangeCount;
        e.preRangeDuration = preRangeCount > 0 ? lastReportUptime - preRangeStart : 0;
        if (lastExitReportUptime != 0)
            e.previousExitOutDelay =
                lastProximityOutUptime > lastExitReportUptime ? lastProximityOutUptime - lastExitReportUptime : -1;
        e.reports = 1;
        e.samples.push_back(reportText(bytes) + " (+0.0 ms)");
        e.lastSampleTime = t;
        current = std::move(e);
        pendingSilenceGap = -1;
        const int number = current->number;
        platform::DispatchQueue::global().asyncAfter(entryWindow, [weak = weak_from_this(), number] {
            const auto self = weak.lock();
            if (!self) return;
            std::lock_guard guard(self->lock);
            if (self->active && self->current && self->current->number == number && !self->current->judged)
                self->judge(*self->current, now());
        });
    }

    void continueEntry(std::span<const std::uint8_t> bytes, bool inRange, double t) {
        Entry& e = *current;
        ++e.reports;
        if (e.samples.size() <= 3) {
            e.samples.push_back(logFormat("%s (+%.1f ms)", reportText(bytes).c_str(), (t - e.lastSampleTime) * 1000));
            e.lastSampleTime = t;
        }
        if (!inRange && previousInRange && !e.exitAt) e.exitAt = t;
    }

    void judge(Entry& e, double at) {
        e.judged = true;
        e.respondedAtJudge = e.proximityAt || e.eventAt;
        const std::string pause = e.gapBefore >= 0 ? logFormat("%.0f ms", e.gapBefore * 1000) : "keine (< 200 ms)";
        std::string exitNote;
        if (e.previousExitOutDelay)
            exitNote = *e.previousExitOutDelay < 0
                           ? ", voriger Austritt OHNE Out"
                           : logFormat(", voriger Austritt: Out nach %.0f ms", *e.previousExitOutDelay * 1000);
        const std::string detail =
            logFormat("Pause davor %s (Schalter davor 0x%02x, Vorphase %d Reports/%.0f ms%s), %.1f s nach Schleuse "
                      "(Treiber-Alter %.1f s), %d Reports",
                      pause.c_str(), e.switchesBefore, e.preRangeReports, e.preRangeDuration * 1000, exitNote.c_str(),
                      e.sinceGateOpen, driverAgeAt(e.start), e.reports);
        const auto millis = [&](const std::optional<double>& when) {
            return when ? logFormat("%.0f", (*when - e.start) * 1000) : std::string(enDash);
        };
        if (e.respondedAtJudge) {
            ++counters.accepted;
            hidLog(logFormat("[PenEntry] #%d angenommen — Proximity-In nach %s ms, Event nach %s ms | %s | %s", e.number,
                          millis(e.proximityAt).c_str(), millis(e.eventAt).c_str(), detail.c_str(),
                          joined(e.samples, 2).c_str()));
        } else if (!witnessAvailable) {
            ++counters.unwitnessed;
            hidLog(logFormat("[PenEntry] #%d ohne Zeuge (kein EventTap: standalone/Accessibility) — nicht beurteilt | %s | "
                          "erste Reports: %s",
                          e.number, detail.c_str(), joined(e.samples, e.samples.size()).c_str()));
        } else if (e.exitAt) {
            ++counters.bounces;
            hidLog(logFormat("[PenEntry] #%d Bounce ohne Event — Stift nach %.0f ms wieder außer Reichweite | %s", e.number,
                          (*e.exitAt - e.start) * 1000, detail.c_str()));
        } else if (at - e.start < entryWindow) {
            ++counters.cutShort;
            hidLog(logFormat("[PenEntry] #%d offen abgebrochen nach %.0f ms (Fenster nicht abgelaufen) | %s", e.number,
                          (at - e.start) * 1000, detail.c_str()));
        } else {
            ++counters.missed;
            hidLog(logFormat("[PenEntry] #%d VERPASST — %.0f ms ohne Proximity/Event | %s | erste Reports: %s", e.number,
                          (at - e.start) * 1000, detail.c_str(), joined(e.samples, e.samples.size()).c_str()));
            dumpRing(ring.copy(), logFormat("Eintritt #%d verpasst", e.number), at);
        }
    }

    void lateWitness(Entry& e, const char* what, double at) {
        if (!e.judged) return;
        if (e.respondedAtJudge) {
            hidLog(logFormat("[PenEntry] #%d %s nach %.0f ms (nach dem Urteil nachgetragen%s)", e.number, what,
                          (at - e.start) * 1000, e.exitAt ? ", Stift inzwischen außer Reichweite" : ""));
        } else if (!e.lateLogged) {
            e.lateLogged = true;
            ++counters.late;
            hidLog(logFormat("[PenEntry] #%d spät angenommen — %s nach %.0f ms (%.1f s nach Schleuse, Treiber-Alter %.1f s)",
                          e.number, what, (at - e.start) * 1000, at - gateOpenUptime, driverAgeAt(at)));
        }
    }

    void tabletEvent(double at) {
        const double previous = lastTabletEventUptime;
        lastTabletEventUptime = at;
        xAtLastEvent = lastX;
        yAtLastEvent = lastY;
        if (eventStallDumped) {
            ++counters.stallsResumed;
            hidLog(logFormat("[PenEntry] Events wieder da — %.0f ms nach dem letzten Tablet-Event, Stift seit dem Dump um "
                          "(%lld, %lld) Roh-Einheiten bewegt",
                          since(previous, at, 1000),
                          static_cast<long long>(lastX) - static_cast<long long>(xAtStallDump),
                          static_cast<long long>(lastY) - static_cast<long long>(yAtStallDump)));
        }
        eventStallDumped = false;
        stallSnapshot.reset();
        if (current && !current->eventAt) {
            current->eventAt = at;
            lateWitness(*current, "Tablet-Event", at);
        }
    }

    void proximity(bool entering, double at) {
        if (entering) {
            if (pendingOut) {
                ++counters.driverPairs;
                hidLog(logFormat("[PenEntry] Out+In-Paar vom Treiber bei Stift in Reichweite (%.0f ms) — ignoriert",
                              (at - pendingOut->at) * 1000));
                pendingOut.reset();
            }
            if (confirmedOutAt) {
                ++counters.lateIns;
                hidLog(logFormat("[PenEntry] Proximity-In %.0f ms nach bestätigtem Out — Session lebt (langsames "
                              "Treiber-Paar > %.0f ms, kein Session-Ende)",
                              (at - *confirmedOutAt) * 1000, outConfirmDelay * 1000));
                confirmedOutAt.reset();
            }
            lastProximityInUptime = at;
            if (current && !current->proximityAt) {
                current->proximityAt = at;
                lateWitness(*current, "Proximity-In", at);
            }
            return;
        }
        lastProximityOutUptime = at;
        if (previousInRange && lastReportUptime > 0 && at - lastReportUptime < flowBreak && !pendingOut) {
            pendingOut = PendingOut{at, ring.copy(), lastReportUptime, lastSwitches};
            platform::DispatchQueue::global().asyncAfter(outConfirmDelay, [weak = weak_from_this(), at] {
                if (const auto self = weak.lock()) self->confirmOut(at);
            });
        }
    }

    void confirmOut(double at) {
        std::lock_guard guard(lock);
        if (!active || !pendingOut || pendingOut->at != at) return;
        PendingOut taken = std::move(*pendingOut);
        pendingOut.reset();
        // In-range reports kept coming after the out, and no proximity-in followed it.
        if (!(at >= lastProximityInUptime && previousInRange && lastReportUptime > at)) return;
        ++counters.confirmedOuts;
        confirmedOutAt = at;
        hidLog(logFormat("[PenEntry] Proximity-Out vom Treiber bei Stift in Reichweite — kein Proximity-In binnen %.0f ms, "
                      "letzter Report vor dem Out %.0f ms (Schalter 0x%02x), letzter Tip vor %.0f ms, Session seit %.1f s",
                      (now() - at) * 1000, (at - taken.lastReportUptime) * 1000, taken.lastSwitches,
                      since(lastTipUptime, at, 1000), since(lastProximityInUptime, at, 1)));
        dumpRing(taken.ring, "Proximity-Out bei Stift in Reichweite (Snapshot zum Out)", at);
    }

    void dumpStallSnapshot() {
        if (!stallSnapshot) return;
        const StallSnapshot snapshot = std::move(*stallSnapshot);
        stallSnapshot.reset();
        // Only when the live ring no longer reaches back to the moment the stall was suspected.
        if (!snapshot.ring.empty() && ring.size() > 0 && ring.at(0).time > snapshot.ring.back().time)
            dumpRing(snapshot.ring,
                     logFormat("Snapshot zum Event-Stall (%.0f ms nach dem letzten Tablet-Event)",
                               (snapshot.at - lastTabletEventUptime) * 1000),
                     snapshot.at);
    }

    void dumpRing(const std::vector<RingElement>& elements, const std::string& title, double at) {
        hidLog(logFormat("[PenEntry-Dump] %s — %zu Reports; letztes Tablet-Event vor %.0f ms, letzter Proximity-In vor %.0f "
                      "ms, letzter Tip vor %.0f ms",
                      title.c_str(), elements.size(), since(lastTabletEventUptime, at, 1000),
                      since(lastProximityInUptime, at, 1000), since(lastTipUptime, at, 1000)));
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const double step = i == 0 ? 0.0 : (elements[i].time - elements[i - 1].time) * 1000;
            hidLog(logFormat("[PenEntry-Dump] %8.1f ms (+%5.1f) %s", (elements[i].time - at) * 1000, step,
                          reportText(elements[i].bytes).c_str()));
        }
    }

    void summary(const std::string& reason, double at) {
        if (current && !current->judged) judge(*current, at);
        current.reset();
        pendingOut.reset();
        stallSnapshot.reset();
        confirmedOutAt.reset();
        const Counters& c = counters;
        hidLog(logFormat("[PenEntry] Ende (%s): %d Eintritte — %d angenommen, %d verpasst, %d Bounces (von "
                      "verpasst+Bounces %d spät doch angenommen), %d offen, %d ohne Zeuge; %d Out+In-Paare vom Treiber; "
                      "%d Event-Stalls (davon %d wieder aufgenommen); %d Out bestätigt (davon %d später doch In)%s",
                      reason.c_str(), c.entries, c.accepted, c.missed, c.bounces, c.late, c.cutShort, c.unwitnessed,
                      c.driverPairs, c.stalls, c.stallsResumed, c.confirmedOuts, c.lateIns,
                      witnessAvailable ? "" : " — kein EventTap als Zeuge"));
        active = false;
        counters = {};
    }
};

PenEntryDiagnostics& PenEntryDiagnostics::shared() {
    static PenEntryDiagnostics* instance = new PenEntryDiagnostics();
    return *instance;
}

PenEntryDiagnostics::PenEntryDiagnostics() : impl_(std::make_shared<Impl>()) {}

PenEntryDiagnostics::~PenEntryDiagnostics() {
    if (impl_->heartbeatTimer) impl_->heartbeatTimer->invalidate();
}

void PenEntryDiagnostics::noteInputGateOpened() {
    // The heartbeat shows whether the main thread, which runs the event tap, keeps up.
    if (platform::isMainThread())
        impl_->startHeartbeat();
    else
        platform::MainQueue::async([weak = std::weak_ptr<Impl>(impl_)] {
            if (const auto impl = weak.lock()) impl->startHeartbeat();
        });
    std::lock_guard guard(impl_->lock);
    impl_->gateOpened();
}

void PenEntryDiagnostics::noteReport(std::span<const std::uint8_t> report, double receivedAt) {
    const auto p = WacomPenReport::decode(report);
    if (!p) return;
    std::lock_guard guard(impl_->lock);
    if (!impl_->active) return;
    impl_->report(*p, report, receivedAt);
}

void PenEntryDiagnostics::logSummary(const std::string& reason) {
    std::lock_guard guard(impl_->lock);
    if (!impl_->active) return;
    impl_->summary(reason, Impl::now());
}

void PenEntryDiagnostics::noteTabletEvent() {
    std::lock_guard guard(impl_->lock);
    if (!impl_->active) return;
    impl_->tabletEvent(Impl::now());
}

void PenEntryDiagnostics::noteProximity(bool entering) {
    std::lock_guard guard(impl_->lock);
    if (!impl_->active) return;
    impl_->proximity(entering, Impl::now());
}

void PenEntryDiagnostics::setWitnessAvailable(bool available) {
    std::lock_guard guard(impl_->lock);
    impl_->witnessAvailable = available;
}

void PenEntryDiagnostics::setDriverAgeAtGate(double seconds) {
    std::lock_guard guard(impl_->lock);
    impl_->driverAgeAtGate = seconds;
}

void PenEntryDiagnostics::dumpForHealthMonitor(const std::string& title) {
    std::lock_guard guard(impl_->lock);
    if (!impl_->active) return;
    impl_->dumpStallSnapshot();
    impl_->dumpRing(impl_->ring.copy(), title, Impl::now());
}

bool PenEntryDiagnostics::isActive() const {
    std::lock_guard guard(impl_->lock);
    return impl_->active;
}

PenEntryDiagnostics::Counters PenEntryDiagnostics::counters() const {
    std::lock_guard guard(impl_->lock);
    return impl_->counters;
}

std::size_t PenEntryDiagnostics::ringCount() const {
    std::lock_guard guard(impl_->lock);
    return impl_->ring.size();
}

}  // namespace nw
