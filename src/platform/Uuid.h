#pragma once
// Universally unique identifiers: 16 bytes, written as 36 characters of upper-case hexadecimal
// with hyphens ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"); either case is read. Keyed archives
// store the 16 bytes ("NS.uuidbytes").
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Json.h"  // UuidBytes and the text form

namespace nw::platform {

class Uuid {
public:
    // The nil UUID (all zero).
    Uuid() = default;
    explicit Uuid(const UuidBytes& bytes) : bytes_(bytes) {}

    // A random (version 4) UUID from the system's random source.
    static Uuid random();
    // Nothing unless the text is 36 characters with hyphens at 8, 13, 18, 23 and hex digits.
    static std::optional<Uuid> fromString(std::string_view text);
    // Nothing unless exactly 16 bytes are given.
    static std::optional<Uuid> fromBytes(std::span<const std::uint8_t> bytes);

    // Upper-case text, 36 characters.
    std::string string() const;
    const UuidBytes& bytes() const { return bytes_; }
    bool isNil() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    UuidBytes bytes_{};
};

}  // namespace nw::platform

template <>
struct std::hash<nw::platform::Uuid> {
    std::size_t operator()(const nw::platform::Uuid& u) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (std::uint8_t b : u.bytes()) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
