#pragma once
// A private user-defaults store for one test: points XDG_CONFIG_HOME at a fresh temporary folder
// and makes every cached defaults domain start over from it. On destruction the domains drop
// their unsaved changes, the folder is removed and XDG_CONFIG_HOME is restored.
//
//     TEST(Settings, SavesAllKeys) {
//         TempDefaults defaults;
//         UserDefaults::standard().setBool("k", true);
//         ...
//     }
#include <optional>
#include <string>
#include <string_view>

namespace nw::test {

class TempDefaults {
public:
    TempDefaults();
    ~TempDefaults();
    TempDefaults(const TempDefaults&) = delete;
    TempDefaults& operator=(const TempDefaults&) = delete;

    // The temporary XDG_CONFIG_HOME.
    const std::string& configHome() const { return configHome_; }
    // Where the domain's file lives.
    std::string domainFile(std::string_view domain) const;
    // Writes raw bytes as the domain's file (for corrupt-file cases), then reloads the cache.
    void writeDomainFile(std::string_view domain, std::string_view bytes) const;

private:
    std::string configHome_;
    std::optional<std::string> previous_;
};

}  // namespace nw::test
