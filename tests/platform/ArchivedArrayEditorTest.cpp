#include "platform/ArchivedArrayEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nw::platform {
namespace {

ArchiveValue list(std::vector<ArchiveValue> items) { return ArchiveValue(ArchiveValue::ArrayType(std::move(items))); }

ArchiveValue read(const PlistData& bytes) {
    UnarchiveOptions options;
    options.allowedClasses = {archive_class::Array, archive_class::String, archive_class::Number,
                              archive_class::Dictionary};
    const auto result = KeyedUnarchiver::unarchive(bytes, options);
    EXPECT_TRUE(result) << result.error;
    return result ? *result.value : ArchiveValue();
}

ArchiveValue read(const std::shared_ptr<const PropertyList>& archive) {
    EXPECT_TRUE(archive && archive->isData());
    return archive && archive->isData() ? read(archive->asData()) : ArchiveValue();
}

// Kept elements by their UIDs, new ones archived: each edit reads back as the list it names, also
// after several edits, and a value no archive takes leaves the editor as it was. The same with its
// memory made ready ahead (each archive written into a buffer made on another thread).
class ArchivedArrayEditorEdits : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(MadeReady, ArchivedArrayEditorEdits, ::testing::Bool());

TEST_P(ArchivedArrayEditorEdits, EditsReadBackAsTheListTheyName) {
    const ArchiveValue nested = list({ArchiveValue(std::int64_t{1}), ArchiveValue(std::string("x"))});
    const auto whole = KeyedArchiver::archivedData(list({ArchiveValue(std::string("a")), ArchiveValue(std::string("b")), nested}));
    ASSERT_TRUE(whole) << whole.error;
    auto editor = ArchivedArrayEditor::open(*whole.data);
    ASSERT_TRUE(editor);
    if (GetParam()) editor->prepareForEdits();
    ASSERT_EQ(editor->elements().size(), 3u);
    const auto a = editor->elements()[0], b = editor->elements()[1], n = editor->elements()[2];

    using E = ArchivedArrayEditor::Element;
    auto bytes = editor->edit({E{b}, E{ArchiveValue(std::string("c"))}, E{n}, E{a}});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(read(bytes), list({ArchiveValue(std::string("b")), ArchiveValue(std::string("c")), nested,
                                  ArchiveValue(std::string("a"))}));
    const auto c = editor->elements()[1];
    bytes = editor->edit({E{c}, E{list({ArchiveValue(std::string("d"))})}});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(read(bytes), list({ArchiveValue(std::string("c")), list({ArchiveValue(std::string("d"))})}));
    // The file of an edit opens for the next as well.
    auto reopened = ArchivedArrayEditor::open(bytes->asData());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->elements(), editor->elements());
    EXPECT_EQ(read(reopened->edit({})), list({}));

    // A file of a few objects refers to them with single bytes: more than those can name is
    // refused (the caller then archives the list whole).
    std::vector<E> many;
    for (int i = 0; i < 300; ++i) many.emplace_back(ArchiveValue(std::string("many ") + std::to_string(i)));
    EXPECT_FALSE(editor->edit(many));

    const auto before = editor->elements();
    EXPECT_FALSE(editor->edit({E{std::uint64_t{999999}}}));  // no such object
    EXPECT_FALSE(editor->edit({E{std::uint64_t{0}}}));       // the null reference
    EXPECT_EQ(editor->elements(), before);
    EXPECT_EQ(read(editor->edit({E{before[1]}})), list({list({ArchiveValue(std::string("d"))})}));
}

// A list edited many times in a row as a hand does (a row removed, one added, one moved), while
// its file grows past the widths of its references and offsets: each archive reads back as the
// list it names, also where the next archive's buffer holds what the last one had.
TEST_P(ArchivedArrayEditorEdits, ALongListEditedAgainAndAgainReadsBackEachTime) {
    std::vector<ArchiveValue> items;
    for (int i = 0; i < 120; ++i) items.emplace_back(std::string("item ") + std::to_string(i));
    const auto whole = KeyedArchiver::archivedData(list(items));
    ASSERT_TRUE(whole) << whole.error;
    auto editor = ArchivedArrayEditor::open(*whole.data);
    ASSERT_TRUE(editor);
    if (GetParam()) editor->prepareForEdits();
    using E = ArchivedArrayEditor::Element;
    std::size_t lastSize = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::vector<E> elements(editor->elements().begin(), editor->elements().end());
        std::vector<ArchiveValue> expected = items;
        switch (round % 3) {
        case 0:  // a row removed
            elements.erase(elements.begin() + round % int(elements.size()));
            expected.erase(expected.begin() + round % int(expected.size()));
            break;
        case 1: {  // a new one added, with text long enough to grow the file quickly
            const ArchiveValue added(std::string(4000, char('a' + round % 26)) + std::to_string(round));
            elements.emplace_back(added);
            expected.push_back(added);
            break;
        }
        default:  // the first row moved last
            std::rotate(elements.begin(), elements.begin() + 1, elements.end());
            std::rotate(expected.begin(), expected.begin() + 1, expected.end());
        }
        const auto archive = editor->edit(elements);
        ASSERT_TRUE(archive);
        ASSERT_EQ(read(archive), list(expected));
        items = expected;
        lastSize = archive->asData().size();
    }
    EXPECT_GT(lastSize, 65536u) << "the file never needed offsets of more than 2 bytes";
}

// Stored values come from anywhere: anything that is not such an archive is refused, and damaged
// ones are refused or edited without reading outside the bytes.
TEST(ArchivedArrayEditor, ForeignAndDamagedBytesAreRefusedOrReadWithinBounds) {
    EXPECT_FALSE(ArchivedArrayEditor::open({}));
    EXPECT_FALSE(ArchivedArrayEditor::open(PlistData{'b', 'p', 'l', 'i', 's', 't', '0', '0'}));
    PropertyList notAnArchive;
    notAnArchive.set("$objects", PlistArray{PropertyList("$null")});
    EXPECT_FALSE(ArchivedArrayEditor::open(notAnArchive.toBinary()));
    const auto single = KeyedArchiver::archivedData(ArchiveValue(std::string("not a list")));
    EXPECT_FALSE(ArchivedArrayEditor::open(*single.data));

    std::vector<ArchiveValue> items;
    for (int i = 0; i < 40; ++i) items.emplace_back(std::string("item ") + std::to_string(i));
    const PlistData good = *KeyedArchiver::archivedData(list(items)).data;
    std::uint32_t seed = 1;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        PlistData bytes = good;
        for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) bytes[next() % bytes.size()] = std::uint8_t(next() >> 24);
        auto editor = ArchivedArrayEditor::open(bytes);
        if (!editor) continue;
        std::vector<ArchivedArrayEditor::Element> elements(editor->elements().begin(), editor->elements().end());
        elements.emplace_back(ArchiveValue(std::string("new")));
        (void)editor->edit(elements);
    }
}

}  // namespace
}  // namespace nw::platform
