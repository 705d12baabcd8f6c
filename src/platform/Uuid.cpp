#include "platform/Uuid.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace nw::platform {

Uuid Uuid::random() {
    UuidBytes b{};
    std::size_t filled = 0;
    while (filled < b.size()) {
        const ssize_t n = ::getrandom(b.data() + filled, b.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            std::random_device device;  // no getrandom: the library's source
            for (auto& byte : b) byte = static_cast<std::uint8_t>(device());
            break;
        }
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(b);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    const auto bytes = parseUuidText(text);
    if (!bytes) return std::nullopt;
    return Uuid(*bytes);
}

std::optional<Uuid> Uuid::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 16) return std::nullopt;
    UuidBytes b{};
    std::copy(bytes.begin(), bytes.end(), b.begin());
    return Uuid(b);
}

std::string Uuid::string() const { return formatUuidText(bytes_); }

bool Uuid::isNil() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace nw::platform
