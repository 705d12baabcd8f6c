#pragma once
// The program's command line: its options and the documents to open. A file manager starts the
// program with the paths of the documents the user opened (see the desktop entry); each is handed
// to the application delegate's open-file handler once the launch has run.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

// The exit status of a refused command line (sysexits' EX_USAGE).
inline constexpr int kUsageExitStatus = 64;

struct ProgramArguments {
    bool help = false;                 // "--help" or "-h" before any "--"
    std::optional<std::string> input;  // "--input=SELECTION" or "--input SELECTION"
    // Every argument that is not an option or an option's value, and every argument after a
    // lone "--" (so a document whose name begins with "-" can still be given), in the order
    // given. Relative paths are resolved against the working directory.
    std::vector<std::string> documents;
    // The options as given (help aside), each with its value, in order (Qt's among them; the
    // documents left out): what a restart starts the program with again, and what a later start,
    // which hands only documents to the running program, names as not applied.
    std::vector<std::string> options;
    // How many arguments (the program's name included) come before a lone "--": Qt is given only
    // those, so that it reads nothing of the documents after it.
    int argumentsBeforeDocuments = 0;
    // Why the command line is refused, naming the argument ("unknown option --frobnicate");
    // empty when it is fine.
    std::string error;
};

// Reads the command line before Qt has seen it: Qt's own options (-platform NAME, -display NAME
// and the others QGuiApplication takes, with one dash or two) are passed over with their values.
ProgramArguments parseProgramArguments(int argc, const char* const* argv);

// The value given to one of Qt's options ("platform", "display"), in any form it takes; none when
// it was not given.
std::optional<std::string> qtOptionValue(const ProgramArguments& arguments, std::string_view name);

// The program's options and documents, as printed for "--help" and after a refused command line.
const char* programUsage();

}  // namespace nw
