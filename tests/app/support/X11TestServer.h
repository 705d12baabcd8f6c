#pragma once
// Child processes started safely from a threaded test (their standard output read here, their
// standard input held open), for the tests on a real X server (see X11TestDesktop).
#include <sys/types.h>

#include <string>
#include <vector>

namespace nw::test {

struct ChildProcess {
    pid_t pid = -1;
    int out = -1;
    int in = -1;

    // `argv` with "@fd" replaced by the write end of the output pipe; DISPLAY set to `display`
    // (left out when empty).
    static ChildProcess spawn(const std::vector<std::string>& argv, const std::string& display);
    std::string readLine() const;
    // Closes its input, ends it and waits for it.
    void stop();
};

// The helper X11 programs built beside the test (one window each, see helpers/X11Window.cpp).
std::string helperProgram(const std::string& name);

}  // namespace nw::test
