// Which sections the panel lists and how, the expanded list and the visibility settings.
#include <gtest/gtest.h>

#include "panel/controls/FeatureSection.h"
#include "panel/main/PanelHeaderStatus.h"
#include "panel/main/SectionListModel.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using namespace section_list;
using S = FeatureSection;

// Base for the tests that need a settings store; gtest builds a new fixture for each test, so
// values set in one test do not reach the next through these members.
class SectionListModelTest : public ::testing::Test {
protected:
    // Must stay declared above settings: members are constructed in declaration order and
    // destroyed in reverse, so this one is in place for the whole life of the store.
    test::TempDefaults temp;
    SettingsStore settings;
};

TEST(FeatureSection, RawValuesTitlesAndGuides) {
    EXPECT_EQ(featureSectionFromRawValue("grids"), S::grids);
    // The lookup matches exactly: a capital letter or a leading space is enough to get no section
    // back.
    for (const char* bad : {"Grids", " grids", ""}) EXPECT_FALSE(featureSectionFromRawValue(bad)) << bad;
    std::vector<std::string> titles;
    for (auto s : allFeatureSections) titles.emplace_back(title(s));
    EXPECT_EQ(titles, (std::vector<std::string>{"Presets", "Recording / Playback", "Smoothing", "Pressure Mapping",
                                                "Modulation", "Rulers", "Perspective", "Grids"}));
    // The counts follow the order of allFeatureSections, so the third entry, 4, belongs to
    // Smoothing and the last, 4, to Grids.
    std::vector<std::size_t> tipCounts;
    for (auto s : allFeatureSections) tipCounts.push_back(guideContent(s).tips.size());
    EXPECT_EQ(tipCounts, (std::vector<std::size_t>{3, 3, 4, 2, 3, 3, 3, 4}));
    // Three different algorithms share one display name, so the name cannot be used to tell them
    // apart.
    for (auto id : {FilterAlgorithmID::runningAverage, FilterAlgorithmID::rotationAverage,
                    FilterAlgorithmID::tiltAverage})
        EXPECT_EQ(displayName(id), "Blender");
    EXPECT_EQ(symbolName(FilterAlgorithmID::oneEuro), "eurosign");
}

TEST_F(SectionListModelTest, ExpandingAppendsOnceAndCollapsingKeepsUnknownNames) {
    setExpanded(settings, S::grids, true);
    setExpanded(settings, S::perspective, true);
    // Expanding an already expanded section neither adds a second entry nor moves it: grids stays
    // first.
    setExpanded(settings, S::grids, true);
    const std::vector<std::string> expected{"grids", "perspective"};
    EXPECT_EQ(settings.v4ExpandedSectionsRaw(), expected);
    // The change must also be readable straight from the standard defaults, not just through the
    // store.
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayForKey(kExpandedSectionsKey), expected);

    // The raw list may hold duplicates and unknown names. Reading it as a set reduces these three
    // entries to presets alone.
    settings.setV4ExpandedSectionsRaw({"presets", "nonsense", "presets"});
    EXPECT_EQ(expandedSections(settings), (std::set<S>{S::presets}));
    // Collapsing removes both copies of presets but leaves the unknown name in the stored list.
    setExpanded(settings, S::presets, false);
    EXPECT_EQ(settings.v4ExpandedSectionsRaw(), (std::vector<std::string>{"nonsense"}));
}

// The steps build on each other: every setting changed here stays in force for the checks below
// it, so their order matters.
TEST_F(SectionListModelTest, BlockKinds) {
    EXPECT_EQ(visibleSections(settings).size(), 8u);
    for (auto s : allFeatureSections) EXPECT_EQ(blockKind(settings, s, false), BlockKind::row) << rawValue(s);

    settings.setRulersEnabled(true);
    EXPECT_EQ(blockKind(settings, S::rulers, false), BlockKind::card);
    EXPECT_TRUE(buildsContent(settings, S::rulers, false));
    settings.setFrameEnabled(true);
    EXPECT_EQ(blockKind(settings, S::grids, false), BlockKind::card);
    // A default-constructed configuration is not enough to turn the row into a card.
    settings.setV4ModulationConfig(ModulationConfiguration{});
    EXPECT_EQ(blockKind(settings, S::modulation, false), BlockKind::row);
    EXPECT_EQ(blockKind(settings, S::smoothing, true), BlockKind::placeholder);

    setExpanded(settings, S::recordingPlayback, true);
    EXPECT_EQ(blockKind(settings, S::recordingPlayback, false), BlockKind::card);
    // Being a card and building content are separate answers: the expanded recording section is a
    // card without built content, while pressure mapping builds content without having been
    // expanded here.
    EXPECT_FALSE(buildsContent(settings, S::recordingPlayback, false));
    EXPECT_TRUE(buildsContent(settings, S::pressureMapping, false));

    setSectionVisibleValue(settings, S::smoothing, false);
    setSectionVisibleValue(settings, S::modulation, false);
    // Hidden takes precedence: the same call with true gave a placeholder while the section was
    // visible.
    EXPECT_EQ(blockKind(settings, S::smoothing, true), BlockKind::hidden);
    const std::vector<S> visible = visibleSections(settings);
    // Eight sections less the two hidden ones leave six, still in their original order.
    EXPECT_EQ(visible, (std::vector<S>{S::presets, S::recordingPlayback, S::pressureMapping, S::rulers,
                                       S::perspective, S::grids}));
}

TEST_F(SectionListModelTest, SmoothingIsActiveWithAnyEnabledSlot) {
    EXPECT_FALSE(isSmoothingActive(settings));
    SmoothingSlotConfiguration config;
    // A default-constructed slot counts as disabled, so having a slot does not by itself make
    // smoothing active.
    config.positionSlots.push_back(SlotAssignment{});
    settings.setV4SmoothingSlots(config);
    EXPECT_FALSE(isSmoothingActive(settings));
    SlotAssignment tilt;
    tilt.enabled = true;
    config.tiltSlot = tilt;
    settings.setV4SmoothingSlots(config);
    // The disabled position slot is still in the configuration; one enabled slot of another kind
    // suffices.
    EXPECT_TRUE(isSmoothingActive(settings));
}

TEST(PanelHeaderStatus, StatusLineTable) {
    using P = HIDVirtualDevicePhase;
    using K = PanelHeaderStatus::Kind;
    // Rows are filled by position and four fields are bool, so after reordering fields check each
    // row, as a swap can still compile.
    struct Case {
        const char* name;
        bool suspended, minimized;
        P phase;
        std::string hint;
        bool warning;
        K kind;
        // Expected colour: a connecting hint is orange even without the warning flag, a fallback
        // hint only with it.
        bool orange;
    } cases[] = {
        {"suspended wins over a hint", true, false, P::connecting, "hint", false, K::suspended, false},
        {"minimized and suspended", true, true, P::off, "", false, K::suspended, false},
        {"minimized hides the hint", false, true, P::fallback, "hint", true, K::none, false},
        {"connecting without hint", false, false, P::connecting, "", false, K::none, false},
        {"connecting is orange", false, false, P::connecting, "hint", false, K::hint, true},
        {"fallback, not a warning", false, false, P::fallback, "hint", false, K::hint, false},
        {"fallback warning", false, false, P::fallback, "hint", true, K::hint, true},
        {"active never hints", false, false, P::active, "hint", true, K::none, false},
    };
    for (const auto& c : cases) {
        const auto s = panelHeaderStatus(c.suspended, "", c.minimized, c.phase, c.hint, c.warning);
        EXPECT_EQ(s.kind, c.kind) << c.name;
        EXPECT_EQ(s.isOrange, c.orange) << c.name;
    }
    EXPECT_EQ(panelHeaderStatus(true, "", false, P::off, "", false).text, "Suspended in ''");
}

}  // namespace
}  // namespace nw
