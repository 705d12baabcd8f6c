#pragma once
// The binary property-list format ("bplist00"), read and written without the property-list
// library: an 8-byte header, the objects, a table of object offsets and a 32-byte trailer that
// gives the sizes of offsets and object references, the object count, the top object and where
// the offset table starts.
//
// The reader trusts nothing in the file: every offset, count and reference is checked against the
// bytes present, a reference back onto its own path (a cycle) is refused, nesting is bounded, and
// objects reached through shared references are counted each time they are reached, so that a
// small file cannot expand into an enormous tree. The writer shares only equal strings, so a tree
// read from shared references is written back as large as it expands: a file whose tree would be
// written back larger than the reader takes is refused before anything is built (otherwise it
// would read, and every later save of it would fail). Strings come out as UTF-8; bytes that are
// not valid UTF-8 (or unpaired UTF-16 surrogates) are replaced by U+FFFD and counted.
#include "platform/PropertyList.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nw::platform::binary_plist {

// Values a file may expand to when every shared reference is counted where it is reached.
inline constexpr std::size_t kMaxExpandedValues = std::size_t{4} << 20;

// maxBytes: the most the reader takes, which is also the most the tree may take when written back.
PlistReadResult read(std::span<const std::uint8_t> bytes, int maxDepth, std::size_t maxBytes);
std::vector<std::uint8_t> write(const PropertyList& root);

// A file of this writer extended in place: objects are added after its own, whose bytes and
// references stay as they are, and the offset table and trailer are written anew with a top
// object of the caller's choice. Objects the new top no longer reaches stay in the file (readers
// never see them) until it is written whole again. Adding fails (nothing added) once an index
// would not fit the file's reference size. The readers check nothing more than they need: the file
// comes from this writer.
class Appender {
public:
    // Nothing when the bytes are not laid out as this writer lays them out.
    static std::optional<Appender> open(std::vector<std::uint8_t> bytes);

    std::uint64_t objectCount() const { return offsets_.size(); }
    std::uint64_t topObject() const { return top_; }
    std::size_t size() const { return bytes_.size(); }
    // Forgets the objects from `count` on.
    void truncate(std::uint64_t count);
    // A value and everything in it; the index of its object.
    std::optional<std::uint64_t> add(const PropertyList& value);
    // An array or a dictionary of objects already in the file (the keys are added).
    std::optional<std::uint64_t> addArrayOfObjects(std::span<const std::uint64_t> refs);
    std::optional<std::uint64_t> addDictionaryOfObjects(const std::vector<std::pair<std::string, std::uint64_t>>& entries);
    // The whole file with `top` as its top object.
    std::vector<std::uint8_t> bytes(std::uint64_t top) const;
    // The same into `out` (its contents replaced): storage it has already is used. What `out`
    // holds of it already is not written again: its first `unchanged` bytes are this file's, and
    // `table` holds the first entries of the offset table, `tableOffsetSize` bytes each (taken
    // from a file written before whose objects up to there are this one's).
    void bytesInto(std::uint64_t top, std::vector<std::uint8_t>& out, std::size_t unchanged = 0,
                   std::span<const std::uint8_t> table = {}, unsigned tableOffsetSize = 0) const;
    // Where an object starts in the file.
    std::uint64_t offsetOf(std::uint64_t index) const { return offsets_.at(index); }
    // Makes room for this many more bytes of objects and objects, present in memory, so that
    // adding them later touches no new page (the first write to a new page is what makes a large
    // buffer slow to fill).
    void reserveRoom(std::size_t bytes, std::size_t objects);

    // Reading the objects: an array's elements or a dictionary's keys then values, an ASCII
    // string, a UID, the value of a dictionary under a key (as object indices).
    struct Container {
        bool isDictionary = false;
        std::vector<std::uint64_t> refs;
    };
    std::optional<Container> container(std::uint64_t index) const;
    std::optional<std::string> asciiString(std::uint64_t index) const;
    std::optional<std::uint64_t> uid(std::uint64_t index) const;
    std::optional<std::uint64_t> valueFor(std::uint64_t dictionary, std::string_view key) const;

private:
    Appender() = default;
    std::optional<std::uint64_t> addContainer(std::uint8_t type, std::span<const std::uint64_t> refs);
    // The count of the object whose marker is at `at` (in the marker or after it); `at` moves to
    // what follows.
    std::optional<std::uint64_t> markedCount(std::uint64_t& at) const;
    std::vector<std::uint8_t> bytes_;     // the header and the objects
    std::vector<std::uint64_t> offsets_;  // of each object in bytes_
    unsigned refSize_ = 1;
    std::uint64_t top_ = 0;
};

// Valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);
// The text with every byte that does not start or belong to a valid sequence replaced by U+FFFD.
std::string repairedUtf8(std::string_view text);

// Repairs every string and dictionary key in the tree the way repairedUtf8 does; returns how many
// needed it.
std::size_t repairUtf8(PropertyList& value);

}  // namespace nw::platform::binary_plist
