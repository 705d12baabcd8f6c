#include "platform/BusNameOwner.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace nw::platform {
namespace {

using Steady = std::chrono::steady_clock;

constexpr std::uint32_t kHelloSerial = 1, kQuestionSerial = 2;
constexpr std::size_t kMaxHeaderFields = 64 * 1024, kMaxBody = 1 << 20, kMaxAuthLine = 512;
constexpr int kMaxMessages = 256;  // a bus flooding us with signals is given up on

// One "transport:key=value,..." of an address, its values unescaped (%xx).
struct BusAddress {
    std::string transport;
    std::vector<std::pair<std::string, std::string>> keys;
    std::optional<std::string> value(const std::string& key) const {
        for (const auto& [k, v] : keys)
            if (k == key) return v;
        return std::nullopt;
    }
};

std::optional<std::string> unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        char* end = nullptr;
        const std::string hex = text.substr(i + 1, 2);
        const long byte = std::strtol(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 2) return std::nullopt;
        out += static_cast<char>(byte);
        i += 2;
    }
    return out;
}

std::vector<BusAddress> parseAddresses(const std::string& text) {
    std::vector<BusAddress> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string one = text.substr(start, end - start);
        start = end + 1;
        const auto colon = one.find(':');
        if (colon == std::string::npos) continue;
        BusAddress address{one.substr(0, colon), {}};
        std::size_t at = colon + 1;
        bool valid = true;
        while (at < one.size()) {
            std::size_t comma = one.find(',', at);
            if (comma == std::string::npos) comma = one.size();
            const std::string pair = one.substr(at, comma - at);
            at = comma + 1;
            const auto equals = pair.find('=');
            const auto value = equals == std::string::npos ? std::nullopt : unescape(pair.substr(equals + 1));
            if (!value) {
                valid = false;
                break;
            }
            address.keys.emplace_back(pair.substr(0, equals), *value);
        }
        if (valid) out.push_back(std::move(address));
    }
    return out;
}

std::atomic<bool> gSessionBusFoundMute{false};

int remainingMs(Steady::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

bool waitFor(int fd, short events, Steady::time_point deadline) {
    for (;;) {
        const int left = remainingMs(deadline);
        if (left == 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, left);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// A connected socket of the address (non-blocking), or -1 with `why`.
int connectTo(const BusAddress& address, Steady::time_point deadline, std::string& why) {
    if (address.transport != "unix") {
        why = "transport " + address.transport + " not supported";
        return -1;
    }
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    socklen_t length = 0;
    if (const auto path = address.value("path")) {
        if (path->empty() || path->size() >= sizeof sa.sun_path) {
            why = "unusable socket path";
            return -1;
        }
        std::memcpy(sa.sun_path, path->data(), path->size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path->size() + 1);
    } else if (const auto name = address.value("abstract")) {
        if (name->size() + 1 > sizeof sa.sun_path) {
            why = "unusable abstract socket name";
            return -1;
        }
        std::memcpy(sa.sun_path + 1, name->data(), name->size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name->size());
    } else {
        why = "a unix address without path or abstract";
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    // A unix socket whose queue of connections is full refuses a connect for now (EAGAIN) and
    // leaves the socket unconnected, with nothing to wait on: it is asked again now and then until
    // the deadline, as the bus library's blocking connect would wait for it.
    int result;
    while ((result = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), length)) != 0 && errno == EAGAIN) {
        const int left = remainingMs(deadline);
        if (left == 0) {
            why = "connect: no answer in time (the bus's queue of connections is full)";
            ::close(fd);
            return -1;
        }
        ::poll(nullptr, 0, std::min(left, 10));
    }
    if (result != 0) {
        if (errno != EINPROGRESS) {
            why = std::string("connect: ") + std::strerror(errno);
            ::close(fd);
            return -1;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (!waitFor(fd, POLLOUT, deadline) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error) {
            why = error ? std::string("connect: ") + std::strerror(error) : "connect: no answer in time";
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes, Steady::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

// Appends what arrives to `buffer`. False on end of stream, error or deadline (with `why`).
bool receiveMore(int fd, std::string& buffer, Steady::time_point deadline, std::string& why) {
    for (;;) {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) {
            why = "the bus closed the connection";
            return false;
        }
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, deadline)) continue;
        why = errno == EAGAIN || errno == EWOULDBLOCK ? "no answer in time" : std::string(std::strerror(errno));
        return false;
    }
}

// A method call to the bus daemon, little-endian, with at most one string argument.
std::string busMethodCall(std::uint32_t serial, const std::string& member, const std::optional<std::string>& argument) {
    std::string m;
    auto align = [&](std::size_t n) {
        while (m.size() % n) m.push_back('\0');
    };
    auto u32 = [&](std::uint32_t v) {
        align(4);
        for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto string = [&](const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        m += s;
        m.push_back('\0');
    };
    auto signature = [&](const std::string& s) {
        m.push_back(static_cast<char>(s.size()));
        m += s;
        m.push_back('\0');
    };
    auto field = [&](char code, const char* type, const std::string& value) {
        align(8);
        m.push_back(code);
        signature(type);
        if (type[0] == 'g')
            signature(value);
        else
            string(value);
    };
    const std::uint32_t bodyLength = argument ? static_cast<std::uint32_t>(4 + argument->size() + 1) : 0;
    m += "l";
    m.push_back(1);  // method call
    m.push_back(0);
    m.push_back(1);  // protocol version
    u32(bodyLength);
    u32(serial);
    u32(0);  // the header fields' length, set below
    field(1, "o", "/org/freedesktop/DBus");
    field(2, "s", "org.freedesktop.DBus");
    field(3, "s", member);
    field(6, "s", "org.freedesktop.DBus");
    if (argument) field(8, "g", "s");
    const auto fieldsLength = static_cast<std::uint32_t>(m.size() - 16);
    for (int i = 0; i < 4; ++i) m[12 + i] = static_cast<char>((fieldsLength >> (8 * i)) & 0xff);
    align(8);
    if (argument) string(*argument);
    return m;
}

// Reads a received message's numbers in the byte order it names.
struct MessageReader {
    const std::string& bytes;
    bool bigEndian;
    std::size_t end;
    std::size_t at = 0;

    bool align(std::size_t n) {
        at = (at + n - 1) / n * n;
        return at <= end;
    }
    std::optional<std::uint32_t> u32() {
        if (!align(4) || at + 4 > end) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
            v |= bigEndian ? std::uint32_t(byte) << (8 * (3 - i)) : std::uint32_t(byte) << (8 * i);
        }
        at += 4;
        return v;
    }
    std::optional<std::uint8_t> byte() {
        if (at + 1 > end) return std::nullopt;
        return static_cast<std::uint8_t>(bytes[at++]);
    }
    std::optional<std::string> string() {
        const auto length = u32();
        if (!length || *length > end - at || end - at - *length < 1 || bytes[at + *length] != '\0') return std::nullopt;
        std::string s = bytes.substr(at, *length);
        at += *length + 1;
        return s;
    }
    std::optional<std::string> signature() {
        const auto length = byte();
        if (!length || *length > end - at || end - at - *length < 1 || bytes[at + *length] != '\0') return std::nullopt;
        std::string s = bytes.substr(at, *length);
        at += *length + 1;
        return s;
    }
};

struct Message {
    std::uint8_t type = 0;
    std::optional<std::uint32_t> replySerial;
    std::string errorName;
    std::string signature;
    std::size_t bodyStart = 0;
    std::uint32_t bodyLength = 0;
    bool bigEndian = false;
};

enum class Parse { complete, needMore, malformed };

// The first message of `buffer`, its length in `length`.
Parse parseMessage(const std::string& buffer, Message& message, std::size_t& length, std::string& why) {
    if (buffer.size() < 16) return Parse::needMore;
    if (buffer[0] != 'l' && buffer[0] != 'B') {
        why = "a message of unknown byte order";
        return Parse::malformed;
    }
    message.bigEndian = buffer[0] == 'B';
    MessageReader head{buffer, message.bigEndian, 16, 4};
    const std::uint32_t bodyLength = *head.u32(), serial = *head.u32(), fieldsLength = *head.u32();
    (void)serial;
    if (buffer[3] != 1 || fieldsLength > kMaxHeaderFields || bodyLength > kMaxBody) {
        why = "a message too large or of another protocol version";
        return Parse::malformed;
    }
    const std::size_t fieldsEnd = 16 + fieldsLength;
    const std::size_t bodyStart = (fieldsEnd + 7) / 8 * 8;
    length = bodyStart + bodyLength;
    if (buffer.size() < length) return Parse::needMore;
    message.type = static_cast<std::uint8_t>(buffer[1]);
    message.bodyStart = bodyStart;
    message.bodyLength = bodyLength;
    MessageReader fields{buffer, message.bigEndian, fieldsEnd, 16};
    while (fields.at < fieldsEnd) {
        if (!fields.align(8) || fields.at >= fieldsEnd) break;
        const auto code = fields.byte();
        const auto type = fields.signature();
        if (!code || !type || type->size() != 1) {
            why = "a malformed header field";
            return Parse::malformed;
        }
        bool read = false;
        switch ((*type)[0]) {
        case 'u':
            if (const auto v = fields.u32()) {
                if (*code == 5) message.replySerial = *v;
                read = true;
            }
            break;
        case 's':
        case 'o':
            if (const auto v = fields.string()) {
                if (*code == 4) message.errorName = *v;
                read = true;
            }
            break;
        case 'g':
            if (const auto v = fields.signature()) {
                if (*code == 8) message.signature = *v;
                read = true;
            }
            break;
        default: break;
        }
        if (!read) {
            why = "a header field of an unexpected type";
            return Parse::malformed;
        }
    }
    return Parse::complete;
}

std::string printable(const std::string& text) {
    std::string out;
    for (const unsigned char c : text.substr(0, 160)) out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    return out;
}

// The whole exchange over one connected socket.
BusNameOwnerAnswer ask(int fd, const std::string& name, Steady::time_point deadline) {
    BusNameOwnerAnswer answer;
    const std::string uid = std::to_string(::getuid());
    std::string hexUid;
    for (const unsigned char c : uid) {
        static constexpr char digits[] = "0123456789abcdef";
        hexUid += digits[c >> 4];
        hexUid += digits[c & 0xf];
    }
    if (!sendAll(fd, std::string(1, '\0') + "AUTH EXTERNAL " + hexUid + "\r\n", deadline)) {
        answer.failure = "could not send the authentication";
        return answer;
    }
    std::string buffer;
    std::size_t lineEnd;
    while ((lineEnd = buffer.find("\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxAuthLine) {
            answer.failure = "an authentication line too long";
            return answer;
        }
        std::string why;
        if (!receiveMore(fd, buffer, deadline, why)) {
            answer.failure = "authentication: " + why;
            return answer;
        }
    }
    if (buffer.rfind("OK ", 0) != 0) {
        answer.failure = "authentication refused: " + printable(buffer.substr(0, lineEnd));
        return answer;
    }
    buffer.erase(0, lineEnd + 2);
    if (!sendAll(fd, "BEGIN\r\n" + busMethodCall(kHelloSerial, "Hello", std::nullopt) +
                         busMethodCall(kQuestionSerial, "GetConnectionUnixUser", name),
                 deadline)) {
        answer.failure = "could not send the question";
        return answer;
    }
    for (int messages = 0; messages < kMaxMessages; ++messages) {
        Message message;
        std::size_t length = 0;
        std::string why;
        Parse parsed;
        while ((parsed = parseMessage(buffer, message, length, why)) == Parse::needMore)
            if (!receiveMore(fd, buffer, deadline, why)) break;
        if (parsed != Parse::complete) {
            answer.failure = why;
            return answer;
        }
        const bool reply = message.type == 2 || message.type == 3;
        if (reply && message.replySerial && (*message.replySerial == kHelloSerial || *message.replySerial == kQuestionSerial)) {
            const bool question = *message.replySerial == kQuestionSerial;
            if (message.type == 3) {
                if (question && message.errorName == "org.freedesktop.DBus.Error.NameHasNoOwner") {
                    answer.owned = false;
                    return answer;
                }
                answer.failure = std::string(question ? "GetConnectionUnixUser" : "Hello") +
                                 " refused: " + printable(message.errorName);
                return answer;
            }
            if (question) {
                MessageReader body{buffer, message.bigEndian, message.bodyStart + message.bodyLength, message.bodyStart};
                const auto user = message.signature == "u" ? body.u32() : std::nullopt;
                if (!user) {
                    answer.failure = "the answer to GetConnectionUnixUser is of signature \"" +
                                     printable(message.signature) + "\", not a user";
                    return answer;
                }
                answer.owned = *user == ::getuid();
                if (!*answer.owned) answer.strangersUser = *user;
                return answer;
            }
        }
        buffer.erase(0, length);
    }
    answer.failure = "too many messages without the answer";
    return answer;
}

}  // namespace

BusNameOwnerAnswer askBusNameHasOwner(const std::string& address, const std::string& name,
                                      std::chrono::milliseconds limit) {
    const auto deadline = Steady::now() + limit;
    std::string text = address;
    if (text.empty()) {
        if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) {
            text = env;
        } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
            // Only this user's socket, as the bus library takes it: in a runtime folder others may
            // write to, another user's "bus" would answer for this user's session.
            const std::string path = std::string(runtime) + "/bus";
            struct stat socketStatus {};
            if (::stat(path.c_str(), &socketStatus) != 0 || !S_ISSOCK(socketStatus.st_mode) ||
                socketStatus.st_uid != ::getuid()) {
                BusNameOwnerAnswer none;
                none.failure = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set, and " + printable(path) +
                               " is not this user's socket)";
                return none;
            }
            text = "unix:path=" + path;
        } else {
            BusNameOwnerAnswer none;
            none.failure = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
            return none;
        }
    }
    BusNameOwnerAnswer answer;
    answer.failure = "no usable address in \"" + printable(text) + "\"";
    for (const auto& one : parseAddresses(text)) {
        std::string why;
        const int fd = connectTo(one, deadline, why);
        if (fd < 0) {
            answer.failure = why;
            continue;
        }
        answer = ask(fd, name, deadline);
        ::close(fd);
        answer.mute = !answer.owned && remainingMs(deadline) == 0;  // the deadline as waitFor sees it
        return answer;
    }
    // A bus whose queue of connections is full keeps connect() waiting: as mute as one that accepts.
    answer.mute = remainingMs(deadline) == 0;
    return answer;
}

bool sessionBusFoundMute() { return gSessionBusFoundMute.load(std::memory_order_relaxed); }
void setSessionBusFoundMute(bool mute) { gSessionBusFoundMute.store(mute, std::memory_order_relaxed); }

}  // namespace nw::platform
