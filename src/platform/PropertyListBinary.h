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

// Valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);
// The text with every byte that does not start or belong to a valid sequence replaced by U+FFFD.
std::string repairedUtf8(std::string_view text);

// Repairs every string and dictionary key in the tree the way repairedUtf8 does; returns how many
// needed it.
std::size_t repairUtf8(PropertyList& value);

}  // namespace nw::platform::binary_plist
