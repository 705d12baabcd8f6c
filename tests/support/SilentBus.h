#pragma once
// A stand-in session bus that takes every connection and never answers: mute (says nothing) or
// dripping (a byte of an authentication line now and then, never its end). Its socket lives in a
// short folder of its own (a socket's path has at most 107 bytes) until it is destroyed.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace nw::test {

class SilentBus {
public:
    enum class Manner { mute, drips };
    explicit SilentBus(Manner manner);
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    std::string address() const { return "unix:path=" + path_; }
    int connections() const { return connections_.load(); }

private:
    std::string folder_;
    std::string path_;
    Manner manner_;
    int listener_ = -1;
    std::vector<int> accepted_;  // the serving thread's
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace nw::test
