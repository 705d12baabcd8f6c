#pragma once
// The report descriptors the virtual pen can publish besides a copy of the tablet's own: the
// program's minimal generic pen (a 7-byte report without report ID), and the archived pen
// interface of a Cintiq Pro 24 for a clone without a probed tablet.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace nw {

// Digitizer/Pen with tip, in range, X and Y (0 ... 32767) and pressure (0 ... 8191).
const std::array<std::uint8_t, 64>& genericPenDescriptor();

// The archived descriptor as carried: 2056 hexadecimal digits.
std::string_view archivedCintiqPro24DescriptorText();
// Decoded: 1028 bytes, or none when the text does not decode.
std::vector<std::uint8_t> archivedCintiqPro24Descriptor();

}  // namespace nw
