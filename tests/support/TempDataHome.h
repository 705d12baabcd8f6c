#pragma once
// Points XDG_DATA_HOME (and XDG_STATE_HOME, below it) at a fresh temporary folder for one test (so
// the recordings folder and the unsaved recordings' folder are private to it) and restores them
// afterwards. Also fixes the time zone to UTC.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nw::test {

class TempDataHome {
public:
    TempDataHome();
    ~TempDataHome();
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path recordings() const { return path_ / "Nibwise" / "Recordings"; }

    // Writes a file below the recordings folder (creating folders as needed).
    std::filesystem::path writeRecordingFile(const std::string& relativePath, std::string_view text) const;

private:
    std::filesystem::path path_;
    std::optional<std::string> previous_;
    std::optional<std::string> previousState_;
    std::optional<std::string> previousTz_;
};

std::string readFile(const std::filesystem::path& file);

}  // namespace nw::test
