#pragma once
// The platform's quality of service of a thread, realised with Linux scheduling. A thread of the
// user-interactive class (the highest) keeps its latency while the machine is busy: it asks for a
// modest real-time priority (round-robin, the lowest real-time level, not inherited by programs it
// starts), where that is refused for the highest nice level RLIMIT_NICE allows up to -10, and
// otherwise runs on at its normal priority. It says which in one log line; a refusal is no failure.
#include <string>

namespace nw::platform {

enum class QualityOfService { standard, userInteractive };

// What a thread was given.
struct ThreadPriority {
    enum class Kind { unchanged, realTime, nice };
    Kind kind = Kind::unchanged;
    int level = 0;  // the real-time priority, or the nice value
};

// The system's side, replaceable in tests. Each call acts on the calling thread; results as the
// system calls give them (0 or an errno value).
struct SchedulingCalls {
    int (*setRoundRobin)(int priority) = nullptr;
    int (*niceLimit)() = nullptr;  // RLIMIT_NICE's soft limit: nice may go down to 20 - limit
    int (*currentNice)() = nullptr;
    int (*setNice)(int nice) = nullptr;
    static const SchedulingCalls& system();
};

// Gives the calling thread, named `name` in the log line, the scheduling of `quality`.
ThreadPriority applyQualityOfService(QualityOfService quality, const std::string& name,
                                     const SchedulingCalls& calls = SchedulingCalls::system());

}  // namespace nw::platform
