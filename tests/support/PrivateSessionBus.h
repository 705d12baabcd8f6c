#pragma once
// A session bus of one test's own: a dbus-daemon started for it and stopped with it. Its address
// is empty when dbus-daemon is missing (the test skips).
#include <sys/types.h>

#include <string>

namespace nw::test {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace nw::test
