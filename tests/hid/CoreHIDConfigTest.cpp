#include "hid/CoreHIDConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UserDefaults.h"
#include "support/TempDefaults.h"

using namespace nw;
using platform::PropertyList;
using platform::UserDefaults;

namespace {

struct Switch {
    const char* key;
    PropertyList value;
};

CoreHIDConfig configFor(const std::vector<Switch>& switches, std::vector<std::string>* log = nullptr) {
    auto& d = UserDefaults::standard();
    for (const auto& s : switches) d.set(s.key, s.value);
    return loadCoreHIDConfig(d, [log](const std::string& line) {
        if (log) log->push_back(line);
    });
}

}  // namespace

TEST(CoreHIDConfig, FollowsThePreferenceAndTheDeveloperSwitches) {
    using P = VirtualPenProfile;
    const struct {
        const char* name;
        std::vector<Switch> switches;
        CoreHIDConfig expected;
    } cases[] = {
        {"nothing set", {}, {false, P::genericPen, false, false, false, false, false, "dev"}},
        {"preference only", {{kUseHIDVirtualDeviceKey, PropertyList(true)}},
         {true, P::cintiqPro24Clone, true, true, false, false, false, "pref"}},
        {"preference, proxy off",
         {{kUseHIDVirtualDeviceKey, PropertyList(true)}, {kCoreHIDProxyKey, PropertyList(false)}},
         {true, P::cintiqPro24Clone, false, false, false, false, false, "pref"}},
        {"preference, generic profile",
         {{kUseHIDVirtualDeviceKey, PropertyList(true)}, {kCoreHIDProfileKey, PropertyList("generic")}},
         {true, P::genericPen, false, false, false, false, false, "pref"}},
        {"preference, filters off",
         {{kUseHIDVirtualDeviceKey, PropertyList(true)}, {kCoreHIDProxyFiltersKey, PropertyList(false)}},
         {true, P::cintiqPro24Clone, true, false, false, false, false, "pref"}},
        {"developer switch only", {{kUseCoreHIDV4Key, PropertyList(true)}},
         {true, P::genericPen, false, false, false, false, false, "dev"}},
        {"developer switch with ramp",
         {{kUseCoreHIDV4Key, PropertyList(true)}, {kCoreHIDSyntheticRampKey, PropertyList(true)}},
         {true, P::genericPen, false, false, false, true, true, "dev"}},
        {"ramp with the cloned profile follows the monitor switch",
         {{kUseCoreHIDV4Key, PropertyList(true)},
          {kCoreHIDProfileKey, PropertyList("cintiq-clone")},
          {kCoreHIDSyntheticRampKey, PropertyList(true)},
          {kCoreHIDEventMonitorKey, PropertyList(true)}},
         {true, P::cintiqPro24Clone, false, false, false, true, false, "dev"}},
        {"filters without proxy",
         {{kUseCoreHIDV4Key, PropertyList(true)}, {kCoreHIDProxyFiltersKey, PropertyList(true)}},
         {true, P::genericPen, false, false, false, false, false, "dev"}},
        {"both, standalone, unknown profile text",
         {{kUseHIDVirtualDeviceKey, PropertyList(true)},
          {kUseCoreHIDV4Key, PropertyList(true)},
          {kCoreHIDProfileKey, PropertyList("wacom")},
          {kCoreHIDProxyStandaloneKey, PropertyList(true)}},
         {true, P::cintiqPro24Clone, true, true, true, false, false, "pref+dev"}},
    };
    for (const auto& c : cases) {
        nw::test::TempDefaults defaults;
        EXPECT_EQ(configFor(c.switches), c.expected) << c.name;
    }
}

TEST(CoreHIDConfig, WarnsWhenADeveloperOverrideKeepsThePreferenceFromWorking) {
    for (const auto& [profile, name] : {std::pair{"", "cintiq-clone"}, std::pair{"generic", "generic"}}) {
        nw::test::TempDefaults defaults;
        std::vector<std::string> log;
        std::vector<Switch> switches{{kUseHIDVirtualDeviceKey, PropertyList(true)}};
        if (*profile)
            switches.push_back({kCoreHIDProfileKey, PropertyList(profile)});
        else
            switches.push_back({kCoreHIDProxyKey, PropertyList(false)});
        configFor(switches, &log);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], std::string("[CoreHID] Pref useHIDVirtualDevice gesetzt, aber Proxy per Dev-Override aus (Profil ") +
                              name + ") — Pref wirkt nicht");
    }
    nw::test::TempDefaults defaults;
    std::vector<std::string> log;
    configFor({{kUseHIDVirtualDeviceKey, PropertyList(true)}}, &log);
    EXPECT_TRUE(log.empty());
}

TEST(CoreHIDConfig, DescribesItselfInOneLine) {
    CoreHIDConfig c{true, VirtualPenProfile::cintiqPro24Clone, true, false, true, false, false, "pref"};
    EXPECT_EQ(describeCoreHIDConfig(c),
              "[CoreHID] Config (pref): profile=cintiq-clone proxy=1 filters=0 standalone=1 monitor=0 ramp=0");
}
