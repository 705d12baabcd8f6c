/*
 * Every record, plain or structured, passes through deliverLogRecord. Plain ones are first offered
 * to the follower by tag; then the record goes either to the innermost live LogCapture or, if its
 * level is high enough, to syslog and stderr as one escaped line. A single mutex guards the
 * follower, the capture chain, the captured records and the minimum level. It is not recursive, so
 * code that holds it must not log or call another function that locks it.
 */
#include "platform/Log.h"

#include "platform/PropertyList.h"

#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace nw::platform {
namespace {

// This and the other shared state are function-local statics, built on first use, so a static
// initialiser elsewhere can already log.
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

LogCapture*& currentCapture() {
    static LogCapture* capture = nullptr;
    return capture;
}

// Who else receives plain lines of some tags (the diagnostics log file), with those tags.
struct Follower {
    std::vector<std::string> tags;
    std::function<void(const std::string&)> receive;
};
std::shared_ptr<const Follower>& follower() {
    static std::shared_ptr<const Follower> f;
    return f;
}

// The match is exact and in lower case: "Debug", an empty value or an unknown word all give Info.
LogLevel initialMinimum() {
    const char* env = std::getenv("NW_LOG_LEVEL");
    if (!env) return LogLevel::Info;
    std::string_view v(env);
    if (v == "debug") return LogLevel::Debug;
    if (v == "notice") return LogLevel::Notice;
    if (v == "error") return LogLevel::Error;
    if (v == "fault") return LogLevel::Fault;
    return LogLevel::Info;
}

// The environment is read once, at the first call; later changes to it have no effect.
LogLevel& minimumLevel() {
    static LogLevel level = initialMinimum();
    return level;
}

int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return LOG_DEBUG;
        case LogLevel::Info: return LOG_INFO;
        case LogLevel::Notice: return LOG_NOTICE;
        case LogLevel::Error: return LOG_ERR;
        case LogLevel::Fault: return LOG_CRIT;
    }
    return LOG_INFO;
}

}  // namespace

void deliverLogRecord(LogRecord&& record) {
    std::shared_ptr<const Follower> follow;
    {
        // The copied pointer keeps this follower alive during the call even if setLineFollower
        // replaces it meanwhile, so a replaced follower may still get a line already under way.
        std::lock_guard lock(logMutex());
        if (record.subsystem.empty()) follow = follower();
    }
    // Outside the lock: the follower may log itself.
    if (follow)
        for (const auto& tag : follow->tags)
            if (record.message.rfind(tag, 0) == 0) {
                // rfind with position 0 tests only the start of the message. A line that matches
                // several tags is handed over once.
                follow->receive(record.message);
                break;
            }
    // Held to the end, so that lines from several threads reach syslog and stderr in the same
    // order.
    std::lock_guard lock(logMutex());
    if (LogCapture* capture = currentCapture()) {
        capture->records_.push_back(std::move(record));
        return;
    }
    if (record.level < minimumLevel()) return;
    static bool opened = [] {
        openlog("nibwise", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    std::string line;
    if (!record.subsystem.empty()) {
        line.reserve(record.subsystem.size() + record.category.size() + record.message.size() + 4);
        line.append(record.subsystem).append(":").append(record.category).append(" ");
    }
    line.append(record.message);
    // Escaping follows the joining, so the subsystem and category are covered too.
    line = Log::oneLine(line);
    // The fixed "%s" keeps percent signs in the message from being read as conversions.
    syslog(syslogPriority(record.level), "%s", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
}

void Log::setLineFollower(std::vector<std::string> tags, std::function<void(const std::string&)> receive) {
    std::lock_guard lock(logMutex());
    follower() = receive ? std::make_shared<const Follower>(Follower{std::move(tags), std::move(receive)}) : nullptr;
}

std::string Log::oneLine(std::string_view text) {
    // Taking unsigned char matters: where char is signed, UTF-8 bytes from 0x80 up would be
    // negative and count as control characters.
    const auto isControl = [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; };
    if (std::none_of(text.begin(), text.end(), isControl)) return std::string(text);
    // Byte 0x1b gives hex[1] and hex[11], written as \x1b.
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 16);
    for (const unsigned char c : text) {
        if (!isControl(c))
            out += static_cast<char>(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out.append("\\x").append(1, hex[c >> 4]).append(1, hex[c & 0xf]);
    }
    return out;
}

std::string Log::quoted(std::string_view text) { return PropertyList(std::string(text)).describe(); }

void Log::write(LogLevel level, std::string_view message) {
    deliverLogRecord(LogRecord{level, {}, {}, std::string(message)});
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(LogLevel level, std::string_view message) const {
    deliverLogRecord(LogRecord{level, subsystem_, category_, std::string(message)});
}

// Captures form a stack linked by previous_, so they must be destroyed in reverse order of
// creation, as scoped locals are.
LogCapture::LogCapture() {
    std::lock_guard lock(logMutex());
    previous_ = currentCapture();
    currentCapture() = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex());
    if (currentCapture() == this) currentCapture() = previous_;
}

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(logMutex());
    return records_;
}

// Takes no lock itself, because count does.
bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

// Counts records, not occurrences: a message holding the text twice adds one, and an empty text
// matches every record.
std::size_t LogCapture::count(std::string_view text) const {
    std::lock_guard lock(logMutex());
    std::size_t n = 0;
    for (const auto& r : records_)
        if (r.message.find(text) != std::string::npos) ++n;
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(logMutex());
    records_.clear();
}

void setMinimumLogLevel(LogLevel level) {
    std::lock_guard lock(logMutex());
    minimumLevel() = level;
}

}  // namespace nw::platform
