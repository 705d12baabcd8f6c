#include "platform/ApplicationDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/XdgFolders.h"

namespace nw::platform {

namespace fs = std::filesystem;

std::vector<std::string> ApplicationDirectory::applicationFolders() {
    std::vector<std::string> folders{(XdgFolders::dataHome() / "applications").string()};
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty()) folders.push_back(dir + "/applications");
    return folders;
}

std::optional<std::string> ApplicationDirectory::fileIdInFolder(const std::string& folder, const std::string& path) {
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(fs::path(folder).lexically_normal());
    if (relative.empty() || *relative.begin() == ".." || relative.extension() != std::string(".") + kBundleExtension)
        return std::nullopt;
    std::string id = relative.string();
    id.resize(id.size() - std::string(kBundleExtension).size() - 1);
    if (id.empty()) return std::nullopt;
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

std::optional<std::string> ApplicationDirectory::pathForBundleIdentifier(const std::string& bundleIdentifier) {
    // An identifier is a file name, never a path: anything with a separator names no bundle.
    if (bundleIdentifier.empty() || bundleIdentifier.find('/') != std::string::npos || bundleIdentifier == "." ||
        bundleIdentifier == "..")
        return std::nullopt;
    for (const auto& folder : applicationFolders()) {
        const fs::path candidate = fs::path(folder) / (bundleIdentifier + "." + kBundleExtension);
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate.string();
        // An entry in a subfolder: "sub-nested" is applications/sub/nested.desktop.
        if (bundleIdentifier.find('-') == std::string::npos) continue;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
        for (; !error && it != end; it.increment(error)) {
            if (it.depth() > 2) {
                it.disable_recursion_pending();
                continue;
            }
            std::error_code fileError;
            if (it.depth() == 0 || !it->is_regular_file(fileError)) continue;
            if (fileIdInFolder(folder, it->path().string()) == bundleIdentifier) return it->path().string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> ApplicationDirectory::bundleIdentifierOfBundle(const std::string& path) {
    const fs::path p(path);
    std::error_code error;
    if (p.extension() != std::string(".") + kBundleExtension || !fs::is_regular_file(p, error)) return std::nullopt;
    const fs::path absolute = fs::absolute(p, error);
    for (const auto& folder : applicationFolders())
        if (const auto id = fileIdInFolder(fs::absolute(folder, error).string(), absolute.string())) return id;
    const std::string id = p.stem().string();
    if (id.empty()) return std::nullopt;
    return id;
}

}  // namespace nw::platform
