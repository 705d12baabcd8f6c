#pragma once
// What a bus daemon answers on the wire, for the stand-in buses of the tests and fuzz targets.
#include <cstdint>
#include <string>

namespace nw::platform::testing {

// A method return (or the error `error`) of the bus daemon, little-endian, with one argument of `type`.
inline std::string busDaemonReply(std::uint32_t replySerial, char type, std::uint32_t value, const std::string& error = {}) {
    std::string m;
    auto align = [&](std::size_t n) {
        while (m.size() % n) m.push_back('\0');
    };
    auto u32 = [&](std::uint32_t v) {
        align(4);
        for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    std::string body;
    if (type == 'b' || type == 'u') {
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    } else {  // 's': ":1.1" (the answer to Hello), or an error's message
        body = std::string("\x04\0\0\0:1.1\0", 9);
    }
    m += "l";
    m.push_back(error.empty() ? 2 : 3);
    m.push_back(0);
    m.push_back(1);
    u32(static_cast<std::uint32_t>(body.size()));
    u32(100 + replySerial);
    u32(0);
    align(8);
    m.push_back(5);
    m += std::string("\x01u\0", 3);
    u32(replySerial);
    align(8);
    m.push_back(8);
    m += std::string("\x01g\0", 3);
    m += std::string("\x01") + type + std::string(1, '\0');
    if (!error.empty()) {
        align(8);
        m.push_back(4);
        m += std::string("\x01s\0", 3);
        u32(static_cast<std::uint32_t>(error.size()));
        m += error;
        m.push_back('\0');
    }
    const auto fields = static_cast<std::uint32_t>(m.size() - 16);
    for (int i = 0; i < 4; ++i) m[12 + i] = static_cast<char>((fields >> (8 * i)) & 0xff);
    align(8);
    return m + body;
}

}  // namespace nw::platform::testing
