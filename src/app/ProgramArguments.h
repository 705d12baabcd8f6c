#pragma once
// What the program's command line asks beyond its options: the documents to open. A file manager
// starts the program with the paths of the documents the user opened (see the desktop entry);
// each is handed to the application delegate's open-file handler once the launch has run.
#include <string>
#include <vector>

namespace nw {

// Every argument after the program name that is not an option ("-x", "--name=value"), and every
// argument after a lone "--" (so a document whose name begins with "-" can still be given), in
// the order given. Relative paths are resolved against the working directory.
std::vector<std::string> documentPathsFromArguments(int argc, const char* const* argv);

// Whether the command line asks for the program's options ("--help" or "-h" before any "--").
bool helpRequested(int argc, const char* const* argv);
// The program's options and documents, as printed for "--help".
const char* programUsage();

}  // namespace nw
