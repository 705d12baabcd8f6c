/*
 * Checks that preset lists and single presets survive being written to a keyed archive and read
 * back, and how the reader treats older, altered or unexpected archives. The tests archive sample
 * presets, then either compare the result field by field or parse the bytes, change entries of the
 * archive's object table and read it again; one test reads a fixture file instead. Two outcomes
 * are kept apart: a wrong container, a foreign class or too many records refuses the whole
 * archive, while a mistyped or unusable value makes only its own field fall back.
 */
#include "presets/PresetData.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "presets/support/PresetFixtures.h"

namespace nw {
namespace {

using platform::PlistDictionary;
using platform::PropertyList;
using test::samplePreset;

// Treats a list that is absent, a list with null gaps and a list of points as three different
// things: presence, length and the position of each gap must agree before any point is
// dereferenced. The ASSERT macros return only from this helper, so a caller carries on after a
// mismatch. The label in what tells the ruler lists apart in the output.
void expectSamePoints(const std::optional<RulerPointList>& a, const std::optional<RulerPointList>& b,
                      const char* what) {
    ASSERT_EQ(a.has_value(), b.has_value()) << what;
    if (!a) return;
    ASSERT_EQ(a->size(), b->size()) << what;
    for (std::size_t i = 0; i < a->size(); ++i) {
        ASSERT_EQ((*a)[i] == nullptr, (*b)[i] == nullptr) << what << "[" << i << "]";
        if (!(*a)[i]) continue;
        EXPECT_EQ((*a)[i]->position, (*b)[i]->position) << what;
        EXPECT_EQ((*a)[i]->direction, (*b)[i]->direction) << what;
        EXPECT_EQ((*a)[i]->state, (*b)[i]->state) << what;
    }
}

// Reduces a list of shared pointers to plain values, so that vector equality compares content,
// length and order instead of addresses. Each element is dereferenced, so the list must hold no
// nulls. The marker size is left out on purpose of the comparison, since it does not survive
// archiving.
template <class List>
std::vector<platform::Point> coordinates(const List& list) {
    std::vector<platform::Point> out;
    for (const auto& p : list) out.push_back(p->coordinate);
    return out;
}

// Compares two presets by value, with exact equality even for doubles, because archiving must not
// change a bit of them. A new archived field needs a line here, or its loss in a round trip goes
// unnoticed by the tests that rely on this helper.
void expectSamePreset(const Preset& a, const Preset& b) {
    EXPECT_EQ(a.positionPullSlider, b.positionPullSlider);
    EXPECT_EQ(a.positionStringSlider, b.positionStringSlider);
    EXPECT_EQ(a.positionGravitySlider, b.positionGravitySlider);
    EXPECT_EQ(a.positionAverageSlider, b.positionAverageSlider);
    EXPECT_EQ(a.pressureBufferSlider, b.pressureBufferSlider);
    EXPECT_EQ(a.pressureAverageSlider, b.pressureAverageSlider);
    EXPECT_EQ(a.rotationSmoothSlider, b.rotationSmoothSlider);
    EXPECT_EQ(a.tiltSmoothSlider, b.tiltSmoothSlider);
    EXPECT_EQ(a.positionPullToggle, b.positionPullToggle);
    EXPECT_EQ(a.positionStringToggle, b.positionStringToggle);
    EXPECT_EQ(a.positionGravityToggle, b.positionGravityToggle);
    EXPECT_EQ(a.positionAverageToggle, b.positionAverageToggle);
    EXPECT_EQ(a.pressureBufferToggle, b.pressureBufferToggle);
    EXPECT_EQ(a.pressureAverageToggle, b.pressureAverageToggle);
    EXPECT_EQ(a.rotationSmoothToggle, b.rotationSmoothToggle);
    EXPECT_EQ(a.tiltSmoothToggle, b.tiltSmoothToggle);
    EXPECT_EQ(a.pressureMapToggle, b.pressureMapToggle);
    EXPECT_EQ(a.rulersToggle, b.rulersToggle);
    EXPECT_EQ(a.rulersMagnetSlider, b.rulersMagnetSlider);
    EXPECT_EQ(a.pressureMapType, b.pressureMapType);
    EXPECT_EQ(coordinates(a.linearMapBreakPoints), coordinates(b.linearMapBreakPoints));
    EXPECT_EQ(coordinates(a.bezierMapBreakPoints), coordinates(b.bezierMapBreakPoints));
    EXPECT_EQ(coordinates(a.bezierMapHandles), coordinates(b.bezierMapHandles));
    EXPECT_EQ(a.graphMapValues, b.graphMapValues);
    // Both must be null or both set; stopping here on a mismatch keeps the dereference below from
    // hitting a null on one side.
    ASSERT_EQ(a.oneLockRulerPoint == nullptr, b.oneLockRulerPoint == nullptr);
    if (a.oneLockRulerPoint) {
        EXPECT_EQ(a.oneLockRulerPoint->position, b.oneLockRulerPoint->position);
    }
    expectSamePoints(a.bendyRulerPoints, b.bendyRulerPoints, "bendy");
    expectSamePoints(a.circularRulerPoints, b.circularRulerPoints, "circular");
    expectSamePoints(a.perspectiveOnePointData, b.perspectiveOnePointData, "one-point");
    expectSamePoints(a.perspectiveTwoPointData, b.perspectiveTwoPointData, "two-point");
    expectSamePoints(a.perspectiveThreePointData, b.perspectiveThreePointData, "three-point");
    EXPECT_EQ(a.perspectiveRayAmount, b.perspectiveRayAmount);
    EXPECT_EQ(a.perspectiveToggle, b.perspectiveToggle);
    EXPECT_EQ(a.perspectiveToolType, b.perspectiveToolType);
    EXPECT_EQ(a.perspectiveMagnetValue, b.perspectiveMagnetValue);
    ASSERT_EQ(a.perspectivePreciseAnglesData.has_value(), b.perspectivePreciseAnglesData.has_value());
    if (a.perspectivePreciseAnglesData) {
        ASSERT_EQ(a.perspectivePreciseAnglesData->size(), b.perspectivePreciseAnglesData->size());
        for (std::size_t i = 0; i < a.perspectivePreciseAnglesData->size(); ++i) {
            EXPECT_EQ((*a.perspectivePreciseAnglesData)[i]->state, (*b.perspectivePreciseAnglesData)[i]->state);
            EXPECT_EQ((*a.perspectivePreciseAnglesData)[i]->theta, (*b.perspectivePreciseAnglesData)[i]->theta);
        }
    }
    expectSamePoints(a.twoLockRulerPoints, b.twoLockRulerPoints, "two-lock");
    EXPECT_EQ(a.rulersToolType, b.rulersToolType);
}

const char* kIdA = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const char* kIdB = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// One complete record and one with neither title nor preset, so each test also meets the null
// cases. The identifiers are fixed, which lets tests compare them as text.
PresetDataList sampleList() {
    return {std::make_shared<PresetData>("Ink", test::uuid(kIdA), samplePreset()),
            std::make_shared<PresetData>(std::nullopt, test::uuid(kIdB), nullptr)};
}

TEST(PresetArchive, ListReadsBackFieldForField) {
    const PresetDataList list = sampleList();
    const auto back = unarchivePresetList(archivePresetList(list));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0]->title, "Ink");
    EXPECT_EQ((*back)[0]->identifier.string(), kIdA);
    ASSERT_NE((*back)[0]->preset, nullptr);
    // The comparison uses the list that was archived, so the expected values are the ones that
    // really went in.
    expectSamePreset(*(*back)[0]->preset, *list[0]->preset);
    // The missing middle element of the circular ruler survives as a gap.
    ASSERT_EQ((*back)[0]->preset->circularRulerPoints->size(), 3u);
    EXPECT_EQ((*(*back)[0]->preset->circularRulerPoints)[1], nullptr);
    // Points read from an archive carry no marker size.
    EXPECT_FALSE((*back)[0]->preset->linearMapBreakPoints[0]->sizeScale.has_value());
    EXPECT_FALSE((*back)[1]->title.has_value());
    EXPECT_EQ((*back)[1]->identifier.string(), kIdB);
    EXPECT_EQ((*back)[1]->preset, nullptr);
}

TEST(PresetArchive, WritesEveryKeyWithTheClassNames) {
    const auto read = PropertyList::fromBytes(archivePresetList(sampleList()));
    ASSERT_TRUE(read);
    // A keyed archive is a flat table: "$objects" holds the records, and they refer to each other
    // by index through uids. Index 0 is the null object, so a uid of 0 means no value.
    const PropertyList& objects = *read->get("$objects");
    std::vector<std::string> classNames;
    // Both pointers look into the parsed archive held by read, so they are valid only while it
    // lives and is not changed.
    const PlistDictionary* preset = nullptr;
    const PlistDictionary* untitled = nullptr;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const PropertyList& o = *objects.at(i);
        if (!o.isDictionary()) continue;
        if (const auto* name = o.get("$classname")) classNames.push_back(name->asString());
        if (o.contains("positionPullSlider")) preset = &o.asDictionary();
        // Picks the record that has an identifier but a null preset, which is the second one of
        // sampleList(). The identifier check must come first, because other dictionaries need not
        // have a preset key and get() would then give nothing to dereference.
        if (o.contains("identifier") && o.get("preset")->asUid() == 0) untitled = &o.asDictionary();
    }
    for (const char* name : {"_TtC7Nibwise6Preset", "PresetData", "BreakPoint", "Handle", "RulerPoint", "Angle"})
        EXPECT_NE(std::find(classNames.begin(), classNames.end(), name), classNames.end()) << name;
    ASSERT_NE(preset, nullptr);
    // The size is exact, so a key added to or dropped from the archived preset fails here until
    // the count is adjusted.
    EXPECT_EQ(preset->size(), 38u);  // 37 keys and "$class"
    EXPECT_EQ(preset->find("perspectiveTwoPointData")->asUid(), 0u);  // none: the null reference
    // The sample's 5 is written as 5, so a toggle is archived as an integer and not reduced to 0
    // or 1.
    EXPECT_EQ(preset->find("positionStringToggle")->asInt(), 5);
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->find("title")->asUid(), 0u);
}

// Copies the value before erasing, because the pointer from find() refers to the entry that
// erase() removes. The old key must exist, since the result of find() is dereferenced unchecked.
void renameKey(PlistDictionary& d, const char* from, const char* to) {
    PropertyList value = *d.find(from);
    d.erase(from);
    d.set(to, std::move(value));
}

// Archives the sample list, lets edit change the preset's dictionary and returns the first preset
// as read back. A function that returns a value cannot use ASSERT, so a failed read is recorded
// with ADD_FAILURE and a preset with no toggles is returned, which callers can dereference without
// a check.
std::shared_ptr<Preset> readEdited(const std::function<void(PlistDictionary&)>& edit) {
    const auto back = unarchivePresetList(test::editArchivedPresets(sampleList(), edit));
    if (!back || back->empty() || !(*back)[0]->preset) {
        ADD_FAILURE() << "archive did not read";
        return test::presetWithToggles({});
    }
    return (*back)[0]->preset;
}

TEST(PresetArchive, OlderArchivesReadWithTheirOwnKeys) {
    // Written before the perspective tools were renamed.
    const auto older = readEdited([](PlistDictionary& d) {
        // An archive counts as older when it has "gridRulersToggle" and lacks "perspectiveToggle".
        // Renaming the key, instead of adding a second one, is what brings the older reading into
        // play.
        renameKey(d, "perspectiveToggle", "gridRulersToggle");
        d.erase("perspectiveToolType");
        d.erase("perspectiveMagnetValue");
        d.set("gridRulersMagnetValue", 0.375);
        renameKey(d, "perspectivePreciseAnglesData", "gridRulersAngles");
        renameKey(d, "twoLockRulerPoints", "rulerPoints");
        // In an older archive ruler number 3 is read as 4, as the check below shows. The missing
        // perspectiveToolType reads as 0.
        d.set("rulersToolType", 3);
    });
    EXPECT_EQ(older->perspectiveToggle, 1);
    EXPECT_EQ(older->perspectiveToolType, 0);
    EXPECT_EQ(older->rulersToolType, 4);  // the circular ruler was number 3
    EXPECT_EQ(older->perspectiveMagnetValue, 0.375);
    ASSERT_TRUE(older->perspectivePreciseAnglesData.has_value());
    EXPECT_EQ((*older->perspectivePreciseAnglesData)[0]->theta, 45.0);
    ASSERT_TRUE(older->twoLockRulerPoints.has_value());
    EXPECT_EQ((*older->twoLockRulerPoints)[0]->position, (platform::Point{-1, -2}));

    // Each case pairs one change to the archived preset with the check of what is then read, and
    // its name appears in the output when the check fails.
    struct Case {
        const char* name;
        std::function<void(PlistDictionary&)> edit;
        std::function<void(const Preset&)> check;
    };
    const std::vector<Case> cases = {
        {"older archive keeps other ruler numbers",
         [](PlistDictionary& d) {
             // Only number 3 is shifted in these older archives: a stored 5 stays 5.
             renameKey(d, "perspectiveToggle", "gridRulersToggle");
             d.set("rulersToolType", 5);
         },
         [](const Preset& p) { EXPECT_EQ(p.rulersToolType, 5); }},
        {"both switches: not older",
         [](PlistDictionary& d) {
             // With both switches present the newer one decides: perspectiveToggle keeps the
             // sample's 1 despite the 0 set here, and ruler number 3 stays 3 instead of becoming
             // 4.
             d.set("gridRulersToggle", 0);
             d.set("rulersToolType", 3);
         },
         [](const Preset& p) {
             EXPECT_EQ(p.perspectiveToggle, 1);
             EXPECT_EQ(p.perspectiveToolType, 3);
             EXPECT_EQ(p.rulersToolType, 3);
         }},
        {"new two-point key wins", [](PlistDictionary& d) { d.set("rulerPoints", platform::PlistUid{0}); },
         [](const Preset& p) { EXPECT_EQ(p.twoLockRulerPoints->size(), 2u); }},
        {"old two-point key present but null", [](PlistDictionary& d) {
             // The old key is consulted once the new one is gone, but its uid of 0 is the null
             // reference. That must read as no list, not as an empty list or an error.
             d.erase("twoLockRulerPoints");
             d.set("rulerPoints", platform::PlistUid{0});
         },
         [](const Preset& p) { EXPECT_FALSE(p.twoLockRulerPoints.has_value()); }},
        {"no magnet at all", [](PlistDictionary& d) { d.erase("perspectiveMagnetValue"); },
         [](const Preset& p) { EXPECT_EQ(p.perspectiveMagnetValue, 1.0); }},
        {"magnet is a string", [](PlistDictionary& d) { d.set("perspectiveMagnetValue", "0.5"); },
         [](const Preset& p) { EXPECT_EQ(p.perspectiveMagnetValue, 1.0); }},
        {"missing curve list reads empty, missing ruler list none",
         [](PlistDictionary& d) {
             // Curve lists are plain vectors and can only be empty, while ruler lists are optional
             // and can be absent, so the same missing key gives two different results.
             d.erase("linearMapBreakPoints");
             d.erase("bendyRulerPoints");
         },
         [](const Preset& p) {
             EXPECT_TRUE(p.linearMapBreakPoints.empty());
             EXPECT_FALSE(p.bendyRulerPoints.has_value());
         }},
        {"missing scalars read as zero",
         [](PlistDictionary& d) {
             // The archive reader does not share the fallbacks used for stored settings: a missing
             // positionPullSlider reads as 0.0 here, not 0.5. The perspective magnet is the
             // exception among these scalars, with 1.0 when its key is missing.
             d.erase("positionPullSlider");
             d.erase("positionPullToggle");
             d.erase("perspectiveToggle");
             d.erase("perspectiveToolType");
             d.erase("rulersToolType");
         },
         [](const Preset& p) {
             EXPECT_EQ(p.positionPullSlider, 0.0);
             EXPECT_EQ(p.positionPullToggle, 0);
             EXPECT_EQ(p.perspectiveToggle, 0);
             EXPECT_EQ(p.perspectiveToolType, 0);
             EXPECT_EQ(p.rulersToolType, 0);
         }},
    };
    // Every case starts from a newly archived sample list, so the edits never add up from one case
    // to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(*readEdited(c.edit));
    }
}

TEST(PresetArchive, ReadsAnOlderArchiveWrittenByThePlatform) {
    std::string error;
    // The fixture has the older key names in a file of its own, so this test does not depend on
    // the current writer, as the edited archives above do.
    const auto list = unarchivePresetList(test::readFixture("older-preset-list.plist"), &error);
    ASSERT_TRUE(list.has_value()) << error;
    ASSERT_EQ(list->size(), 3u);
    const PresetData& ink = *(*list)[0];
    EXPECT_EQ(ink.title, "Old Ink");
    EXPECT_EQ(ink.identifier.string(), "5B6E3C1A-9F2D-4E8B-A1C7-3D2E4F5A6B7C");
    ASSERT_NE(ink.preset, nullptr);
    const Preset& p = *ink.preset;
    EXPECT_EQ(p.positionPullSlider, 0.3);
    EXPECT_EQ(p.tiltSmoothSlider, 0.25);
    EXPECT_EQ(p.positionGravityToggle, 1);
    EXPECT_EQ(p.pressureMapType, 1);
    EXPECT_EQ(p.perspectiveToggle, 1);     // from "gridRulersToggle"
    EXPECT_EQ(p.perspectiveToolType, 0);   // precise angles
    EXPECT_EQ(p.rulersToolType, 4);        // the circular ruler was 3
    EXPECT_EQ(p.perspectiveMagnetValue, 0.6);
    ASSERT_EQ(p.bezierMapHandles.size(), 2u);
    EXPECT_EQ(p.bezierMapHandles[1]->coordinate, (platform::Point{0.55, 0.55}));
    EXPECT_EQ(p.graphMapValues, (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(p.oneLockRulerPoint, nullptr);
    ASSERT_TRUE(p.twoLockRulerPoints.has_value());  // from "rulerPoints"
    EXPECT_EQ((*p.twoLockRulerPoints)[0]->position, (platform::Point{100, 200}));
    EXPECT_EQ((*p.twoLockRulerPoints)[1]->direction, (platform::Point{-1, 0}));
    EXPECT_EQ((*p.twoLockRulerPoints)[1]->state, RulerPoint::State::Hidden);  // a legacy state
    ASSERT_TRUE(p.circularRulerPoints.has_value());
    ASSERT_EQ(p.circularRulerPoints->size(), 3u);
    EXPECT_EQ((*p.circularRulerPoints)[1], nullptr);
    ASSERT_TRUE(p.perspectivePreciseAnglesData.has_value());  // from "gridRulersAngles"
    EXPECT_EQ((*p.perspectivePreciseAnglesData)[0]->theta, 30.0);
    EXPECT_EQ((*p.perspectivePreciseAnglesData)[0]->state, GridRulersAngleState::Enabled);
    // An angle without a value keeps its place in the list and only its theta is empty, so indexes
    // still match the stored order.
    EXPECT_FALSE((*p.perspectivePreciseAnglesData)[1]->theta.has_value());
    EXPECT_FALSE(p.bendyRulerPoints.has_value());
    EXPECT_EQ(p.perspectiveRayAmount, 48);

    EXPECT_FALSE((*list)[1]->title.has_value());
    // The second record has ruler number 5, which is not renumbered.
    EXPECT_EQ((*list)[1]->preset->rulersToolType, 5);
    EXPECT_EQ((*list)[2]->preset, nullptr);
}

TEST(PresetArchive, ContainerShapeAndIdentity) {
    const auto single = archivePresetData(sampleList()[0]);
    std::string error;
    // The two readers are not interchangeable: a single record is refused by the list reader, with
    // a message, and a list gives null from the single reader.
    EXPECT_FALSE(unarchivePresetList(single, &error).has_value());
    EXPECT_FALSE(error.empty());
    ASSERT_NE(unarchivePresetData(single), nullptr);
    EXPECT_EQ(unarchivePresetData(single)->title, "Ink");
    EXPECT_EQ(unarchivePresetData(archivePresetList(sampleList())), nullptr);
    EXPECT_FALSE(unarchivePresetList(platform::PlistData{'n', 'o', 'p', 'e'}).has_value());
    // An empty list is a successful read. It has to stay distinct from nullopt, which means the
    // archive was refused.
    ASSERT_TRUE(unarchivePresetList(archivePresetList({})).has_value());
    EXPECT_TRUE(unarchivePresetList(archivePresetList({}))->empty());

    // Without an identifier every read makes a new one.
    const auto read = PropertyList::fromBytes(single);
    // Works on a copy of the parsed tree, whose records can be edited and written out again with
    // toBinary().
    PropertyList archive = *read.value;
    for (PropertyList& o : archive["$objects"].mutableArray())
        if (o.isDictionary() && o.contains("identifier")) o.mutableDictionary().erase("identifier");
    // The same content is read twice. The new identifiers must differ from each other, so they
    // cannot be derived from the content or be a fixed default.
    const auto first = unarchivePresetData(archive.toBinary());
    const auto second = unarchivePresetData(archive.toBinary());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->identifier, second->identifier);
    EXPECT_NE(first->identifier.string(), kIdA);
}

TEST(PresetArchive, ArchivesFromOthersAreCheckedBeforeUse) {
    // A class outside the preset classes anywhere in the archive refuses the whole archive.
    const auto foreign = test::editArchivedPresets(sampleList(), [](PlistDictionary& d) {
        d.set("positionPullSlider", platform::PlistUid{1});
    });
    {
        auto read = PropertyList::fromBytes(foreign);
        PropertyList archive = *read.value;
        auto& objects = archive["$objects"].mutableArray();
        // The argument is evaluated before the push. With 40 records in the table, this instance
        // lands at index 40 and names 41 as its class, which is where the next push puts the class
        // record. Nothing may be pushed between the two.
        objects.push_back(PlistDictionary{{"NS.keys", platform::PlistArray{}}, {"NS.objects", platform::PlistArray{}},
                                          {"$class", platform::PlistUid{objects.size() + 1}}});
        objects.push_back(PlistDictionary{{"$classname", "EvilClass"},
                                          {"$classes", platform::PlistArray{"EvilClass", "NSObject"}}});
        // Points the ruler list at the new instance so that it can be reached from a preset. With
        // the 42 records of that example, size() - 2 is 40, the instance and not its class.
        for (PropertyList& o : objects)
            if (o.isDictionary() && o.contains("bendyRulerPoints"))
                o.set("bendyRulerPoints", platform::PlistUid{objects.size() - 2});
        std::string error;
        EXPECT_FALSE(unarchivePresetList(archive.toBinary(), &error).has_value());
        EXPECT_NE(error.find("EvilClass"), std::string::npos) << error;
    }

    // An object of one of the platform's value classes where a preset expects another kind is a
    // mistyped value: that field falls back, the rest of the archive reads.
    for (const char* className : {"NSData", "NSMutableDictionary", "NSValue"}) {
        SCOPED_TRACE(className);
        auto read = PropertyList::fromBytes(archivePresetList(sampleList()));
        PropertyList archive = *read.value;
        auto& objects = archive["$objects"].mutableArray();
        // The order of pushes fixes the indexes. With 40 records before, the string goes to 40,
        // uid becomes 41 for the value itself, and its class record follows at 42, which is uid +
        // 1. The string is pushed for each class to keep this arithmetic the same, though only the
        // NSValue record refers to it, as uid - 1.
        objects.push_back(PropertyList("{1, 2}"));
        const std::uint64_t uid = objects.size();
        PlistDictionary value{{"$class", platform::PlistUid{uid + 1}}};
        if (std::string_view(className) == "NSData") {
            value.set("NS.data", platform::PlistData{1, 2, 3});
        } else if (std::string_view(className) == "NSValue") {
            value.set("NS.pointval", platform::PlistUid{uid - 1});
            value.set("NS.special", 1);
        } else {
            value.set("NS.keys", platform::PlistArray{});
            value.set("NS.objects", platform::PlistArray{});
        }
        objects.push_back(std::move(value));
        objects.push_back(
            PlistDictionary{{"$classname", className}, {"$classes", platform::PlistArray{className, "NSObject"}}});
        for (PropertyList& o : objects)
            if (o.isDictionary() && o.contains("bendyRulerPoints")) {
                // One wrong object is put in two kinds of field: the optional ruler list must come
                // back absent and the plain vector empty.
                o.set("bendyRulerPoints", platform::PlistUid{uid});
                o.set("graphMapValues", platform::PlistUid{uid});
            }
        std::string error;
        const auto list = unarchivePresetList(archive.toBinary(), &error);
        ASSERT_TRUE(list.has_value()) << error;
        const Preset& p = *(*list)[0]->preset;
        EXPECT_FALSE(p.bendyRulerPoints.has_value());
        EXPECT_TRUE(p.graphMapValues.empty());
        EXPECT_EQ(p.linearMapBreakPoints.size(), samplePreset()->linearMapBreakPoints.size()) << "the rest reads";
    }

    // Values nothing can use fall back as if they were mistyped, and say so.
    platform::LogCapture log;
    auto preset = samplePreset();
    preset->positionPullSlider = std::numeric_limits<double>::quiet_NaN();
    // One infinite entry is enough to drop the whole list; the valid 0.5 beside it is not kept.
    preset->graphMapValues = {0.5, std::numeric_limits<double>::infinity()};
    preset->rulersMagnetSlider = -std::numeric_limits<double>::infinity();
    RulerPointList many;
    // The loop includes the limit itself, which makes the list one point longer than allowed. Such
    // a list is dropped whole and not cut down to the limit.
    for (std::size_t i = 0; i <= Preset::maxListCount; ++i)
        many.push_back(test::rulerPoint(static_cast<double>(i), 0, RulerPoint::State::Locked));
    preset->perspectiveOnePointData = many;
    preset->perspectiveRayAmount = 1'000'000'000;
    const auto back = unarchivePresetList(archivePresetList({std::make_shared<PresetData>("x", test::uuid(kIdA), preset)}));
    ASSERT_TRUE(back.has_value());
    const Preset& p = *(*back)[0]->preset;
    EXPECT_EQ(p.positionPullSlider, 0.0);
    EXPECT_TRUE(p.graphMapValues.empty());
    EXPECT_EQ(p.rulersMagnetSlider, 0.0);
    EXPECT_FALSE(p.perspectiveOnePointData.has_value());
    EXPECT_TRUE(p.perspectiveThreePointData.has_value());
    // An oversized ray amount falls back to 0 here, unlike the 16 that a preset built from stored
    // settings gets.
    EXPECT_EQ(p.perspectiveRayAmount, 0);
    // One message for each altered field: the pull slider, the graph values, the rulers magnet,
    // the one-point list and the ray amount.
    EXPECT_EQ(log.count("[PresetManager]"), 5u);
}

// The program's archiver writes each record once. A list that refers to a record again reads it
// once, at its first place; a list of more presets than a list may hold is refused.
TEST(PresetContainer, RepeatedRecordsReadOnceAndLongListsAreRefused) {
    const auto a = std::make_shared<PresetData>("A", platform::Uuid::random(), test::samplePreset());
    const auto b = std::make_shared<PresetData>("B", platform::Uuid::random(), nullptr);
    // Five references to two records give two presets, in the order in which each record is first
    // met.
    const auto read = unarchivePresetList(archivePresetList({a, a, b, a, b}));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0]->title, "A");
    EXPECT_EQ((*read)[1]->title, "B");

    PresetDataList many;
    // Builds one record more than the limit. Each is a separate object, because repeated
    // references to one record would collapse into a single preset and never reach the limit.
    for (std::size_t i = 0; i <= kMaxPresetRecords; ++i)
        many.push_back(std::make_shared<PresetData>(std::nullopt, platform::Uuid::random(), nullptr));
    std::string error;
    PresetArchiveFailure failure = PresetArchiveFailure::None;
    EXPECT_FALSE(unarchivePresetList(archivePresetList(many), &error, &failure));
    EXPECT_EQ(failure, PresetArchiveFailure::TooManyRecords);
    EXPECT_NE(error.find(std::to_string(kMaxPresetRecords + 1) + " presets"), std::string::npos) << error;
    // Dropping one record leaves exactly kMaxPresetRecords, which must be accepted: the limit is
    // inclusive.
    many.pop_back();
    EXPECT_EQ(unarchivePresetList(archivePresetList(many))->size(), kMaxPresetRecords);
}

}  // namespace
}  // namespace nw
