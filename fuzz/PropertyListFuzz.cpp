// Property lists of either form. Whatever reads is written again; the written bytes must read
// back, hold only valid text, and write again to the very same bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/PropertyList.h"

using namespace nw;
using platform::PropertyList;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PropertyList root;
    root["flag"] = true;
    root["count"] = -5000000000LL;
    root["huge"] = PropertyList::unsignedInteger(~0ULL);
    root["ratio"] = 0.25;
    root["text"] = "h\xC3\xA9llo";
    root["blob"] = platform::PlistData{0, 1, 2};
    root["when"] = platform::PlistDate{1000.5};
    root["uid"] = platform::PlistUid{3};
    root["list"] = platform::PlistArray{PropertyList("a"), PropertyList("a"), PropertyList(platform::PlistArray{})};
    const auto xml = root.toXml();
    fuzz::writeSeeds({root.toBinary(), fuzz::bytesOf(xml)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    const auto read = PropertyList::fromBytes(std::span<const std::uint8_t>(data, size));
    if (!read) return 0;
    (void)read->describe();
    const auto bytes = read->toBinary();
    const auto back = PropertyList::fromBytes(bytes);
    fuzz::require(static_cast<bool>(back), "a written property list reads back");
    fuzz::require(back.repairedStrings == 0, "written text is valid UTF-8");
    fuzz::require(back->toBinary() == bytes, "writing what was read back gives the same bytes");
    return 0;
}
