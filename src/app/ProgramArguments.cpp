#include "app/ProgramArguments.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace nw {

std::vector<std::string> documentPathsFromArguments(int argc, const char* const* argv) {
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.empty()) continue;
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.front() == '-') continue;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(arg), ec);
        paths.push_back(ec ? std::string(arg) : absolute.lexically_normal().string());
    }
    return paths;
}

bool helpRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

const char* programUsage() {
    return "usage: nibwise [--input=SELECTION] [DOCUMENT...] [-- DOCUMENT...]\n"
           "\n"
           "  --input=SELECTION   where the pen comes from; without it NW_INPUT decides, else evdev\n"
           "                      (the program waits for a tablet until one is plugged in; the simulated\n"
           "                      tablet runs only when selected):\n"
           "      evdev                      the first tablet in /dev/input\n"
           "      evdev:/dev/input/eventN    that tablet's node\n"
           "      hidraw                     the virtual-device model (Wacom tablets, /dev/hidraw and /dev/uhid;\n"
           "                                 without /dev/uhid the tablet stays on evdev)\n"
           "      simulated                  the simulated tablet, idle\n"
           "      simulated:pattern=line     demo strokes, also pattern=circle; rate=N, before the pattern\n"
           "                                 (simulated:rate=1000,pattern=circle) sets the reports per second\n"
           "      simulated:stroke=X1,Y1,X2,Y2,FILE\n"
           "                                 one straight stroke each time FILE appears (for tests)\n"
           "  -h, --help          print this text and exit\n"
           "\n"
           "DOCUMENT is a preset document (.nwv3, .nwv4), opened once the program has started; every\n"
           "argument after \"--\" is a document, also one whose name begins with \"-\".\n"
           "Qt's own options (-platform NAME, -display NAME) are taken as well.\n";
}

}  // namespace nw
