/*
 * Tries the stronger scheduling request first and stops at the first one the kernel grants. The
 * requests go through a table of function pointers whose system versions turn a failed call into
 * its errno value, so both refusals can be named in the log. Everything acts on the calling
 * thread, so the thread to be raised has to make the call itself.
 */
#include "platform/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Log.h"

namespace nw::platform {
namespace {

// The nice value a user-interactive thread asks for where it cannot have real time: clearly above
// the program's other threads, short of what the desktop's own sound and display servers take.
constexpr int kInteractiveNice = -10;

// Linux keeps a nice value per thread, so passing this id with PRIO_PROCESS reaches this thread
// alone.
pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

int systemSetRoundRobin(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // For this thread only (0 names the caller); programs it starts begin at normal priority.
    return ::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0 ? 0 : errno;
}

int systemNiceLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0) return 0;
    // Capped at 40 because 20 - 40 is -20, the lowest nice value there is.
    return limit.rlim_cur == RLIM_INFINITY ? 40 : static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
}

int systemCurrentNice() {
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId()));
    return errno == 0 ? nice : 0;
}

int systemSetNice(int nice) {
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), nice) == 0 ? 0 : errno;
}

}  // namespace

const SchedulingCalls& SchedulingCalls::system() {
    static const SchedulingCalls calls{systemSetRoundRobin, systemNiceLimit, systemCurrentNice, systemSetNice};
    return calls;
}

ThreadPriority applyQualityOfService(QualityOfService quality, const std::string& name, const SchedulingCalls& calls) {
    if (quality != QualityOfService::userInteractive) return {};
    const int realTime = ::sched_get_priority_min(SCHED_RR);
    const int rrError = calls.setRoundRobin(realTime);
    if (rrError == 0) {
        Log::info("[Thread] " + name + " läuft mit Echtzeit-Priorität (SCHED_RR " + std::to_string(realTime) + ")");
        return {ThreadPriority::Kind::realTime, realTime};
    }
    const int limit = calls.niceLimit();
    const int current = calls.currentNice();
    // A limit of 25 gives max(-10, -5) = -5; a limit of 0 gives 20, above every nice value, so no
    // attempt follows.
    const int wanted = std::max(kInteractiveNice, 20 - limit);
    int niceError = EPERM;
    // A thread already at or below the wanted value is left alone, never made nicer.
    if (wanted < current) {
        niceError = calls.setNice(wanted);
        if (niceError == 0) {
            Log::info("[Thread] " + name + " läuft mit Nice " + std::to_string(wanted) +
                      " (Echtzeit verweigert: " + std::strerror(rrError) + ")");
            return {ThreadPriority::Kind::nice, wanted};
        }
    }
    Log::notice("[Thread] " + name + " läuft mit normaler Priorität: das System gibt keine höhere (Echtzeit: " +
                std::strerror(rrError) + "; Nice " + std::to_string(wanted) + ": " +
                (wanted < current ? std::string(std::strerror(niceError)) : "RLIMIT_NICE " + std::to_string(limit)) +
                "; dafür CAP_SYS_NICE, RLIMIT_RTPRIO oder RLIMIT_NICE)");
    return {};
}

}  // namespace nw::platform
