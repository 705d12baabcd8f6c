#include "support/PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace nw::test {

PrivateXServer::PrivateXServer() {
    // Servers started at the same moment by tests run in parallel may pick the same display; the
    // one that loses ends at once, and is started again.
    for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) start();
}

void PrivateXServer::start() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    // No OpenGL extension: loading Mesa's software renderer costs each start about 0.3 CPU-seconds.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                          "-extension", "GLX", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Xvfb writes its display number, then a newline, once it accepts connections. The pipe is
    // read to the newline: closed after the number alone, the server's write of the newline
    // raises SIGPIPE in it and it ends at once.
    std::string number;
    for (bool done = pid_ <= 0; !done;) {
        pollfd p{fds[0], POLLIN, 0};
        char ch = 0;
        if (poll(&p, 1, 15000) != 1 || read(fds[0], &ch, 1) != 1) {
            number.clear();
            break;
        }
        if (ch == '\n') done = true;
        else number += ch;
    }
    if (!number.empty()) display_ = ":" + number;
    close(fds[0]);
    if (display_.empty() && pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace nw::test
