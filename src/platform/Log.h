#pragma once
// The system log. Plain lines carry a bracketed tag first ("[Recording] ..."); the structured log
// adds a subsystem and a category. Lines go to syslog(3) and to standard error; a LogCapture in
// tests collects them instead. Safe to call from any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nw::platform {

enum class LogLevel : std::uint8_t { Debug, Info, Notice, Error, Fault };

struct LogRecord {
    LogLevel level = LogLevel::Info;
    std::string subsystem;  // empty for plain system-log lines
    std::string category;
    std::string message;
};

// Plain system log.
namespace Log {
void write(LogLevel level, std::string_view message);
inline void debug(std::string_view m) { write(LogLevel::Debug, m); }
inline void info(std::string_view m) { write(LogLevel::Info, m); }
inline void notice(std::string_view m) { write(LogLevel::Notice, m); }
inline void error(std::string_view m) { write(LogLevel::Error, m); }
inline void fault(std::string_view m) { write(LogLevel::Fault, m); }
// Outside text (a device's name from sysfs or USB, a screen's name) as a line shows it: as the
// defaults tool writes a string, quoted when more than a plain word and its control characters
// escaped, so that it can neither forge a line nor steer a terminal.
std::string quoted(std::string_view text);
// A line as written to a log: its line breaks and other control characters (a tab excepted)
// escaped ("\n", "\x1b"), so that no text in it can forge a line or steer a terminal.
std::string oneLine(std::string_view text);
// Plain lines that begin with one of `tags` ("[Input] ") are also handed to `receive`, whatever
// their level; an empty `receive` ends it. Any thread.
void setLineFollower(std::vector<std::string> tags, std::function<void(const std::string&)> receive);
}  // namespace Log

// Structured log: one logger per component, with the bundle identifier as subsystem.
class Logger {
public:
    Logger(std::string subsystem, std::string category);
    void write(LogLevel level, std::string_view message) const;
    void debug(std::string_view m) const { write(LogLevel::Debug, m); }
    void info(std::string_view m) const { write(LogLevel::Info, m); }
    void notice(std::string_view m) const { write(LogLevel::Notice, m); }
    void error(std::string_view m) const { write(LogLevel::Error, m); }
    void fault(std::string_view m) const { write(LogLevel::Fault, m); }
    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

// While alive, every record is kept here and nothing reaches syslog or stderr. Captures nest;
// the innermost one gets the records.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // True when some record's message contains the text.
    bool contains(std::string_view text) const;
    std::size_t count(std::string_view text) const;
    void clear();

private:
    friend void deliverLogRecord(LogRecord&&);
    LogCapture* previous_ = nullptr;
    std::vector<LogRecord> records_;
};

// Lowest level still emitted to syslog/stderr (captures always get everything). Default Info;
// the environment variable NW_LOG_LEVEL=debug|info|notice|error|fault changes it at start.
void setMinimumLogLevel(LogLevel level);

}  // namespace nw::platform
