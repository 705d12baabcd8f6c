// The user's config, data and state folders by the XDG rules: only an absolute variable counts, else the
// folder below the home folder.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/UserDefaults.h"
#include "platform/XdgFolders.h"

namespace nw::platform {
namespace {

// Sets (or, for null, unsets) a variable for one scope and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(XdgFolders, AnAbsoluteVariableNamesTheFolderAnythingElseFallsBackBelowHome) {
    struct Case {
        const char* variable;  // null: unset
        const char* expectedData;
        const char* expectedState;
        const char* expectedConfig;
    };
    const Case cases[] = {
        {"/srv/someone/xdg", "/srv/someone/xdg", "/srv/someone/xdg", "/srv/someone/xdg"},
        {"/srv/someone/xdg/", "/srv/someone/xdg/", "/srv/someone/xdg/", "/srv/someone/xdg/"},
        {nullptr, "/home/someone/.local/share", "/home/someone/.local/state", "/home/someone/.config"},
        {"", "/home/someone/.local/share", "/home/someone/.local/state", "/home/someone/.config"},
        {"relative/xdg", "/home/someone/.local/share", "/home/someone/.local/state", "/home/someone/.config"},
        {"~/xdg", "/home/someone/.local/share", "/home/someone/.local/state", "/home/someone/.config"},
    };
    ScopedVariable home("HOME", "/home/someone");
    for (const Case& c : cases) {
        const std::string shown = c.variable ? c.variable : "(unset)";
        {
            ScopedVariable data("XDG_DATA_HOME", c.variable);
            EXPECT_EQ(XdgFolders::dataHome().string(), c.expectedData) << shown;
        }
        {
            ScopedVariable config("XDG_CONFIG_HOME", c.variable);
            EXPECT_EQ(XdgFolders::configHome().string(), c.expectedConfig) << shown;
        }
        ScopedVariable state("XDG_STATE_HOME", c.variable);
        EXPECT_EQ(XdgFolders::stateHome().string(), c.expectedState) << shown;
    }
}

TEST(XdgFolders, WithoutHomeTheUsersEntryInThePasswordDatabaseIsTheHomeFolder) {
    passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') GTEST_SKIP() << "this user has no home folder entry";
    const std::string expected = entry->pw_dir;
    ScopedVariable data("XDG_DATA_HOME", nullptr);
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        ScopedVariable variable("HOME", home);
        EXPECT_EQ(XdgFolders::home().string(), expected);
        EXPECT_EQ(XdgFolders::dataHome().string(), expected + "/.local/share");
    }
}

// The settings lie in the config folder by the same rules: with HOME set exactly where they always
// were, without it in the user's home from the password database (never in a shared folder such as
// /tmp, where another user may have made the folder first).
TEST(XdgFolders, TheSettingsFolderIsBelowTheSameConfigFolder) {
    passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') GTEST_SKIP() << "this user has no home folder entry";
    const std::string database = entry->pw_dir;
    const struct {
        const char* home;    // null: unset
        const char* config;  // null: unset
        std::string expected;
    } cases[] = {
        {"/home/someone", nullptr, "/home/someone/.config/nibwise/Preferences"},
        {"/home/someone", "/srv/xdg/", "/srv/xdg/nibwise/Preferences"},
        {"/home/someone", "relative", "/home/someone/.config/nibwise/Preferences"},
        {nullptr, nullptr, database + "/.config/nibwise/Preferences"},
        {"", nullptr, database + "/.config/nibwise/Preferences"},
        {nullptr, "/srv/xdg", "/srv/xdg/nibwise/Preferences"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("HOME=") + (c.home ? c.home : "(unset)") + " XDG_CONFIG_HOME=" + (c.config ? c.config : "(unset)"));
        ScopedVariable home("HOME", c.home);
        ScopedVariable config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(UserDefaults::preferencesDirectory(), c.expected);
    }
}

}  // namespace
}  // namespace nw::platform
