#pragma once
// Binary property lists written object by object, for tests of readers against files that share
// objects: one object referred to from many places, which the program's own writer never writes
// (it shares only equal strings).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/PropertyList.h"

namespace nw::test {

class BinaryPlistBuilder {
public:
    using Ref = std::size_t;

    Ref integer(std::uint64_t value);  // 1 to 8 bytes as needed (values above INT64_MAX: 16)
    Ref negativeInteger(std::int64_t value);
    Ref real(double value);
    Ref string(const std::string& ascii);
    Ref data(const platform::PlistData& bytes);
    Ref boolean(bool value);
    Ref uid(std::uint64_t value);
    Ref array(const std::vector<Ref>& elements);
    Ref dictionary(const std::vector<std::pair<Ref, Ref>>& entries);

    // The file with `top` as its top object.
    platform::PlistData bytes(Ref top) const;

private:
    Ref add(std::vector<std::uint8_t> head, std::vector<Ref> refs = {});
    struct Object {
        std::vector<std::uint8_t> head;  // marker, count and payload
        std::vector<Ref> refs;           // of arrays and dictionaries, after the head
    };
    std::vector<Object> objects_;
};

// The property list written with every equal scalar (strings, numbers, UIDs, data) stored once and
// referred to wherever it occurs, as the platform's own writer does.
platform::PlistData compactBinaryPlist(const platform::PropertyList& root);

// A keyed archive whose root array refers to its first element `times` times, written compactly
// (about 2 bytes per reference).
platform::PlistData withRootArrayRepeated(const platform::PlistData& archive, std::size_t times);

}  // namespace nw::test

namespace nw::test {

// A defaults domain of under 200 bytes whose one key holds five levels of arrays of 20 references
// to the level below, the last referring to one 16-byte integer: 3.4 million values, which the
// program's writer would write back as about 90 MB.
platform::PlistData sharedReferenceDomain();

}  // namespace nw::test
