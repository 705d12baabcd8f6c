#pragma once
// One-time copy of the previous major version's settings into this version's defaults.
#include <string_view>

namespace nw::platform {
class UserDefaults;
}

namespace nw {

inline constexpr const char* kPreviousVersionDomain = "com.quorvale.Nibwise3";
inline constexpr const char* kPreviousVersionMigratedKey = "prefsMigratedFromNibwise3_v1";

// Copies every key of the previous version's domain that the target lacks, unchanged, then sets
// the marker; does nothing once the marker is set. When the program itself runs under the old
// identifier (an empty identifier counts as the old one) only the marker is written.
void migratePreviousVersionSettings(platform::UserDefaults& target, std::string_view bundleIdentifier);

}  // namespace nw
