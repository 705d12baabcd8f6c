#pragma once
// What the tests on a real X server share: child processes started safely from a threaded test
// (their standard output read here, their standard input held open) and a private Xvfb.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace nw::test {

struct ChildProcess {
    pid_t pid = -1;
    int out = -1;
    int in = -1;

    // `argv` with "@fd" replaced by the write end of the output pipe; DISPLAY set to `display`
    // (left out when empty). With `stdoutIsDisplayFd` the child's standard output stays as it is.
    static ChildProcess spawn(const std::vector<std::string>& argv, const std::string& display,
                              bool stdoutIsDisplayFd = false);
    std::string readLine() const;
    // Closes its input, ends it and waits for it.
    void stop();
};

// Xvfb on the PATH; none when it is not installed.
std::optional<std::string> findXvfb();

// An Xvfb on a free display of the given size; `display` is empty when it could not start.
struct XvfbServer {
    ChildProcess process;
    std::string display;

    static XvfbServer start(const std::string& screen = "640x480x24");
    void stop() { process.stop(); }
};

// The helper X11 programs built beside the test (one window each, see helpers/X11Window.cpp).
std::string helperProgram(const std::string& name);

}  // namespace nw::test
