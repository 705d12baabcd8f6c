#pragma once
// What the event tap tells the pen-entry diagnostics of the virtual-device model, until those
// diagnostics land: the tap saw an event that carries a tablet device id, or a tablet proximity
// event. Here they are only counted, each under the object's own lock.
#include <cstdint>
#include <mutex>

namespace nw::standin {

class PenEntryDiagnostics final {
public:
    static PenEntryDiagnostics& shared() {
        static PenEntryDiagnostics* instance = new PenEntryDiagnostics();
        return *instance;
    }

    void noteTabletEvent() {
        std::lock_guard guard(lock_);
        ++tabletEvents_;
    }
    void noteProximity(bool entering) {
        std::lock_guard guard(lock_);
        ++(entering ? proximityEntries_ : proximityExits_);
    }

    std::uint64_t tabletEvents() {
        std::lock_guard guard(lock_);
        return tabletEvents_;
    }
    std::uint64_t proximityEntries() {
        std::lock_guard guard(lock_);
        return proximityEntries_;
    }

private:
    std::mutex lock_;
    std::uint64_t tabletEvents_ = 0;
    std::uint64_t proximityEntries_ = 0;
    std::uint64_t proximityExits_ = 0;
};

}  // namespace nw::standin
