/*
 * Checks the JSON form of a preset list entry and the sharing between copies of entries. An entry
 * is an object with one known key, "preset" or "group", whose payload sits under "_0"; the helpers
 * build such payloads and decodeEntry runs them through the decoder. The tests cover the wrapping,
 * the errors for malformed input, the spelling of ids and whole lists. The last test works on
 * entries in memory and shows that copies share their contents until one of them is changed.
 */
#include "presets/PresetListEntry.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "presets/support/PresetFixtures.h"

namespace nw {
namespace {

using platform::JsonValue;

// Both are in upper case because that is how ids are written back; the tests compare them with the
// output as text.
constexpr const char* kEntryIdA = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
constexpr const char* kEntryIdB = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// Encodes a real PresetDataSnapshot, so the payload follows the encoder and has the fields a
// preset needs.
JsonValue presetObject(const char* id, const char* title) {
    PresetDataSnapshot p{test::uuid(id), title, test::requiredOnlySnapshot()};
    return p.toJson();
}

// Put together by hand with the presets passed as JSON, so that a test can place something in the
// folder that a PresetGroup could not hold, such as another folder.
JsonValue groupObject(const char* id, bool collapsed, JsonValue presets) {
    return JsonValue{{"id", id}, {"name", "Folder"}, {"collapsed", collapsed}, {"presets", std::move(presets)}};
}

// The id is replaced after encoding, since presetObject parses its id first and this text need not
// be a UUID.
JsonValue presetObjectWithIdText(const char* idText) {
    JsonValue j = presetObject(kEntryIdA, "A");
    j["id"] = idText;
    return j;
}

PresetListEntry decodeEntry(const JsonValue& j) { return PresetListEntry::fromJson(platform::JsonDecoder(j)); }

TEST(PresetListEntryJson, EntryCasesAndTheirWrapping) {
    const PresetListEntry p = decodeEntry({{"preset", {{"_0", presetObject(kEntryIdA, "Ink")}}}});
    ASSERT_TRUE(p.isPreset());
    EXPECT_EQ(p.presetValue().title, "Ink");
    EXPECT_EQ(p.id().string(), kEntryIdA);

    const PresetListEntry g =
        decodeEntry({{"group", {{"_0", groupObject(kEntryIdB, true, JsonValue::array({presetObject(kEntryIdA, "Ink")}))}}}});
    ASSERT_TRUE(g.isGroup());
    EXPECT_TRUE(g.groupValue().collapsed);
    ASSERT_EQ(g.groupValue().presets.size(), 1u);
    EXPECT_EQ(g.id().string(), kEntryIdB);

    // Written back in exactly the wrapped form, and read again to the same bytes.
    const JsonValue written = g.toJson();
    ASSERT_EQ(written.size(), 1u);
    ASSERT_TRUE(written.contains("group"));
    EXPECT_EQ(written["group"].size(), 1u);
    // The canonical text is compared, so a difference in any written value shows, not only in the
    // fields checked above.
    EXPECT_EQ(platform::encodeJsonCanonical(decodeEntry(written).toJson()), platform::encodeJsonCanonical(written));
}

TEST(PresetListEntryJson, EntryKeyRules) {
    struct Case {
        const char* name;
        JsonValue json;
        bool decodes;
        // Looked for as a part of the error text, so a row need only give the key or path that the
        // error has to name.
        const char* message;  // expected in the error when it fails
    };
    // Only the known keys are counted. "preset" beside "extra" and "group2" counts as one and
    // decodes; "other" alone counts as none, and "preset" with "group" as two, which give the same
    // error. Members of a folder are decoded as presets, so a nested folder fails with the path of
    // the element, presets[0].
    const Case cases[] = {
        {"other keys ignored",
         {{"preset", {{"_0", presetObject(kEntryIdA, "A")}}}, {"extra", 1}, {"group2", JsonValue::object()}},
         true,
         ""},
        {"both keys", {{"preset", {{"_0", presetObject(kEntryIdA, "A")}}}, {"group", {{"_0", groupObject(kEntryIdB, false, JsonValue::array())}}}},
         false,
         "Invalid number of keys found, expected one."},
        {"no key", JsonValue::object(), false, "Invalid number of keys found, expected one."},
        {"only unknown keys", {{"other", 1}}, false, "Invalid number of keys found, expected one."},
        {"payload without _0", {{"preset", JsonValue::object()}}, false, "_0"},
        {"payload with _0 and more", {{"preset", {{"_0", presetObject(kEntryIdA, "A")}, {"_1", 2}}}}, true, ""},
        {"payload not an object", {{"preset", JsonValue::array()}}, false, "object"},
        {"entry not an object", JsonValue::array(), false, "object"},
        {"folder with empty presets", {{"group", {{"_0", groupObject(kEntryIdB, false, JsonValue::array())}}}}, true, ""},
        {"folder without collapsed",
         {{"group", {{"_0", JsonValue{{"id", kEntryIdB}, {"name", "F"}, {"presets", JsonValue::array()}}}}}},
         false,
         "collapsed"},
        {"folder inside a folder",
         {{"group",
           {{"_0", groupObject(kEntryIdB, false, JsonValue::array({groupObject(kEntryIdA, false, JsonValue::array())}))}}}},
         false,
         "presets[0]"},
        {"id not a UUID", {{"preset", {{"_0", presetObjectWithIdText("E621E1F8-C36C-495A-93FC")}}}}, false, "UUID"},
    };
    for (const Case& c : cases) {
        // A row that should fail but decodes is caught by the check after the call, and one that
        // should decode but throws by the first check in the handler. An exception of another type
        // is not caught and fails the test.
        try {
            decodeEntry(c.json);
            EXPECT_TRUE(c.decodes) << c.name;
        } catch (const platform::JsonError& e) {
            EXPECT_FALSE(c.decodes) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(PresetListEntryJson, LowerCaseIdsAreReadAndWrittenInUpperCase) {
    JsonValue j = presetObject(kEntryIdA, "A");
    j["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    const PresetDataSnapshot p = PresetDataSnapshot::fromJson(platform::JsonDecoder(j));
    EXPECT_EQ(p.toJson()["id"], kEntryIdA);
}

TEST(PresetListEntryJson, ListsKeepOrderAllowRepeatedIdsAndFailWhole) {
    JsonValue list = JsonValue::array({JsonValue{{"preset", {{"_0", presetObject(kEntryIdA, "first")}}}},
                                       JsonValue{{"preset", {{"_0", presetObject(kEntryIdA, "second")}}}}});
    const auto entries = PresetListEntry::listFromJson(platform::JsonDecoder(list));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].presetValue().title, "second");
    // Nothing is merged, sorted or dropped for the repeated id, so writing the entries gives back
    // the list that was read.
    EXPECT_EQ(PresetListEntry::listToJson(entries), list);

    // An empty object has no known key. One such element makes the whole list throw; the two good
    // entries before it are not returned as a partial result.
    list.push_back(JsonValue::object());
    EXPECT_THROW(PresetListEntry::listFromJson(platform::JsonDecoder(list)), platform::JsonError);
}

}  // namespace
}  // namespace nw

namespace nw {
namespace {

// Copies of a list share their entries until one is changed: the change stays in the copy it was
// made through, whichever accessor and whichever kind; a moved-from entry still reads.
TEST(PresetListEntryCopies, AChangeStaysInTheCopyItWasMadeThrough) {
    const auto id = test::uuid("AAAAAAAA-0000-4000-8000-000000000001");
    PresetGroup folder;
    folder.id = test::uuid("BBBBBBBB-0000-4000-8000-000000000002");
    folder.name = "Inks";
    folder.presets.push_back({id, "Member", test::fullSnapshot()});
    const std::vector<PresetListEntry> original{PresetListEntry::preset({id, "Loose", test::fullSnapshot()}),
                                                PresetListEntry::group(folder)};
    std::vector<PresetListEntry> copy = original;
    // Equal addresses prove the sharing. std::as_const picks the reading accessor, because the one
    // that allows changes may already separate the copy.
    EXPECT_EQ(&std::as_const(copy[0]).presetValue(), &original[0].presetValue()) << "shared until changed";

    // The changes go in at three depths: a preset's title, a folder's own flag, and a setting of a
    // preset inside the folder. The last one fails if only the folder is copied and its members
    // stay shared.
    copy[0].presetValue().title = "Renamed";
    copy[1].groupValue().collapsed = true;
    copy[1].groupValue().presets[0].preset.gridSize = 99;
    EXPECT_EQ(original[0].presetValue().title, "Loose");
    EXPECT_FALSE(original[1].groupValue().collapsed);
    EXPECT_EQ(original[1].groupValue().presets[0].preset.gridSize, test::fullSnapshot().gridSize);
    EXPECT_EQ(copy[0].presetValue().title, "Renamed");
    EXPECT_EQ(copy[1].groupValue().presets[0].preset.gridSize, 99);

    PresetListEntry moved = std::move(copy[0]);
    EXPECT_EQ(moved.presetValue().title, "Renamed");
    // Reading the source after the move is part of what entries promise: it keeps its kind and its
    // title. The next change through the moved entry must not reach it either.
    EXPECT_TRUE(copy[0].isPreset());
    moved.presetValue().title = "Moved";
    EXPECT_EQ(copy[0].presetValue().title, "Renamed");
}

}  // namespace
}  // namespace nw
