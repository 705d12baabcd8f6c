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

}  // namespace nw
