/*
 * Forks and execs a dbus-daemon, reads the address it prints through a pipe, and ends and reaps
 * the process in the destructor.
 */
#include "support/PrivateSessionBus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nw::test {

PrivateSessionBus::PrivateSessionBus(const std::string& configFile) {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) return;
    int out[2];
    if (pipe(out) != 0) return;
    const std::string config = configFile.empty() ? std::string("--session") : "--config-file=" + configFile;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl("/usr/bin/dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr);
        _exit(127);
    }
    // With the parent's write end closed, a daemon that exits early gives the loop below
    // end-of-file instead of blocking it.
    close(out[1]);
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') address_ += ch;
    close(out[0]);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace nw::test
