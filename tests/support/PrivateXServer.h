#pragma once
// A private X server (Xvfb) for one test, on a display it picks itself; stopped when the object
// goes away. display() is empty where Xvfb is not installed or did not start.
#include <sys/types.h>

#include <string>

namespace nw::test {

class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    const std::string& display() const { return display_; }

private:
    void start();

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace nw::test
