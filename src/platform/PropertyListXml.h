#pragma once
// The XML property-list format, read without the property-list library: a prolog (XML
// declaration, document type, comments), an optional <plist> element and one value of the
// elements <dict> (<key> and value pairs), <array>, <string>, <integer>, <real>, <true/>,
// <false/>, <date> and <data>. Character and the five predefined entity references and CDATA
// sections are decoded.
//
// Values come out as the binary reader gives them: integers above INT64_MAX as unsigned, a
// negative one below INT64_MIN or beyond UINT64_MAX refused; strings keep a NUL written as
// "&#0;"; dates keep their fraction of a second; text that is not valid UTF-8 is replaced with
// U+FFFD and counted. Nesting is bounded before it can exhaust the stack, and a one-entry
// <dict> whose key is "CF$UID" is a keyed archive's object reference.
#include "platform/PropertyList.h"

#include <cstdint>
#include <span>

namespace nw::platform::xml_plist {

PlistReadResult read(std::span<const std::uint8_t> bytes, int maxDepth);

}  // namespace nw::platform::xml_plist
