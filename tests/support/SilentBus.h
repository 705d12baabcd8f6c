#pragma once
// A stand-in session bus that takes every connection and never answers: mute (says nothing) or
// dripping (a byte of an authentication line now and then, never its end). Or one that answers
// for a while and then no more: it relays every connection to a real bus until muted, and from
// then on takes what is sent and passes nothing on, either way (a bus daemon that hangs while
// the program runs). Or a socket that never accepts: one that leaves every connection waiting in
// its queue, or one whose queue is full (a connect is refused for now, again and again). Its socket lives in a short folder of its own (a socket's path has at most
// 107 bytes) until it is destroyed.
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nw::test {

class SilentBus {
public:
    enum class Manner { mute, drips, relaysUntilMuted, neverAccepts, queueFull };
    // `upstream`: the real bus relayed to (unix:path= or unix:abstract=), for relaysUntilMuted.
    explicit SilentBus(Manner manner, std::string upstream = {});
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    std::string address() const { return "unix:path=" + path_; }
    int connections() const { return connections_.load(); }
    // From now on nothing passes, on the connections made and on new ones.
    void mute() { muted_ = true; }

private:
    void relay();
    int connectUpstream() const;

    std::string folder_;
    std::string path_;
    Manner manner_;
    std::string upstream_;
    int listener_ = -1;
    std::vector<int> accepted_;  // the serving thread's
    std::vector<int> queued_;    // our own connections that fill the queue of a queueFull bus
    std::vector<std::pair<int, int>> relayed_;  // (client, upstream), the serving thread's
    std::atomic<int> connections_{0};
    std::atomic<bool> muted_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace nw::test
