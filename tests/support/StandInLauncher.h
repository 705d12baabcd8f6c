#pragma once
// A stand-in for the desktop's launcher: an "xdg-open" script in a private folder put first on
// PATH for one test. It records the argument it was given, one line per call, and ends with the
// status the test sets (0 opens, 3 "no program for it", ...). PATH comes back afterwards.
//
//     StandInLauncher launcher;
//     launcher.setExitStatus(3);
//     ... click a button ...
//     launcher.waitForCalls(1);
//     EXPECT_EQ(launcher.calls(), std::vector<std::string>{"https://..."});
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nw::test {

class StandInLauncher {
public:
    StandInLauncher();
    ~StandInLauncher();
    StandInLauncher(const StandInLauncher&) = delete;
    StandInLauncher& operator=(const StandInLauncher&) = delete;

    void setExitStatus(int status);
    // Takes the launcher off PATH altogether (PATH holds only the empty private folder).
    void remove();
    // The arguments of the calls so far, in order.
    std::vector<std::string> calls() const;
    // Runs the main queue until `count` calls have ended and their ends were handled (a launcher
    // is a real process); false after a few seconds without them.
    bool waitForCalls(std::size_t count) const;

private:
    std::filesystem::path folder_;
    std::optional<std::string> previousPath_;
};

}  // namespace nw::test
