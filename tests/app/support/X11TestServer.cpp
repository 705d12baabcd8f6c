/*
 * Runs a helper program with pipes on its standard input and output: spawn() hands back the
 * parent's ends, readLine() blocks on one, and stop() ends and reaps the child.
 */
#include "app/support/X11TestServer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace nw::test {


// Everything the child needs is made before the fork: the test process has threads, and between
// fork and exec the child may only call what is safe there.
ChildProcess ChildProcess::spawn(const std::vector<std::string>& argv, const std::string& display) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return {};
    std::vector<std::string> args = argv;
    // Only a whole argument matches; with out[1] == 6 the child gets "6", a descriptor it inherits
    // through exec.
    for (auto& a : args)
        if (a == "@fd") a = std::to_string(out[1]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("DISPLAY=") || entry.starts_with("GIO_LAUNCHED_DESKTOP_FILE=")) continue;
        env.emplace_back(entry);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> argp, envp;
    // These pointers reach into `args` and `env`, so neither may change from here to execve.
    for (auto& a : args) argp.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    ChildProcess c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // While the parent held this write end, readLine() would never see end of file.
    close(out[1]);
    close(in[0]);
    c.out = out[0];
    c.in = in[1];
    return c;
}

// Byte by byte, so nothing past the newline is consumed; end of file also returns "".
std::string ChildProcess::readLine() const {
    std::string line;
    char ch;
    while (read(out, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
}

void ChildProcess::stop() {
    // kill(-1) would signal every process it may.
    if (pid <= 0) return;
    close(in);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out);
    pid = -1;
}

std::string helperProgram(const std::string& name) { return std::string(NW_BINARY_DIR) + "/tests/app/" + name; }

}  // namespace nw::test
