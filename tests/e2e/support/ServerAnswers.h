#pragma once
// Another program's view of the X server: round trip after round trip on a connection of its own,
// the longest time the server kept it waiting while busy. A round trip counts for the server's
// processor time over it, up to its own length less the time the probe itself waited for a
// processor: a machine too loaded to run the probe or the server at once does not make the server
// look slow.
#include <atomic>
#include <thread>

#include "e2e/support/DesktopSession.h"

namespace nw::e2e {

class ServerAnswers {
public:
    explicit ServerAnswers(DesktopSession& session);
    ~ServerAnswers() { stop(); }
    ServerAnswers(const ServerAnswers&) = delete;
    ServerAnswers& operator=(const ServerAnswers&) = delete;

    bool probing() const { return connection_ != nullptr; }
    // Ends the probe; the longest busy wait (ms) and the longest wait of any kind.
    void stop();
    double longestBusyMs() const { return longestBusy_ * 1000; }
    double longestWaitMs() const { return longestWait_ * 1000; }
    int roundTrips() const { return roundTrips_; }

private:
    void run();

    DesktopSession& session_;
    XDisplayHandle* connection_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<double> longestBusy_{0}, longestWait_{0};
    std::atomic<int> roundTrips_{0};
};

// How many times slower than the machine the cases' bounds on the X server's work were set on the
// server works now (1 to 4), measured on the server's own kind of work: a bound times this tells a
// fault from a slow or busy machine.
double serverSlowness(DesktopSession& session);

}  // namespace nw::e2e
