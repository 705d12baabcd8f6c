#pragma once
// A session bus of one test's own: a dbus-daemon started for it and stopped with it. Its address
// is empty when dbus-daemon is missing (the test skips). The daemon reads the session bus's
// configuration, or `configFile` when given.
//
// It is started with fork and exec, never with QProcess: Qt starts a child with clone(CLONE_VM |
// CLONE_VFORK), whose child runs ThreadSanitizer's after-fork code in the parent's own memory, so
// that the test program's next thread ended it under ThreadSanitizer ("starting new threads after
// multi-threaded fork").
#include <sys/types.h>

#include <string>

namespace nw::test {

class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::string& configFile = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace nw::test
