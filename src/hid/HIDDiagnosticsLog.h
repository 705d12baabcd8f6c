#pragma once
// The diagnostics log of the virtual-device model. Every line goes to the system log and, when
// the file log is configured, into a daily text file "corehid-<yyyy-MM-dd>.log" under the log
// folder. The file rotates at 20 MiB, files older than seven days are pruned, a file deleted
// under the log is recreated, and repeated disk failures back off and finally switch the file
// log off. All file work runs on one serial queue; a caller never waits for the disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DispatchQueue.h"

namespace nw {

// The file operations the log needs, so tests can make the disk refuse.
class DiagnosticsLogFiles {
public:
    virtual ~DiagnosticsLogFiles() = default;
    // Each answers an error text on failure, nothing on success.
    virtual std::optional<std::string> createDirectories(const std::filesystem::path& dir);
    virtual std::optional<std::string> openForAppend(const std::filesystem::path& file, int& fd);
    virtual std::optional<std::string> write(int fd, const std::string& bytes);
    virtual std::optional<std::string> move(const std::filesystem::path& from, const std::filesystem::path& to);
};

class HIDDiagnosticsLog {
public:
    static constexpr std::int64_t rotationBytes = 20'971'520;
    static constexpr int maximumFailures = 5;
    static constexpr double retrySeconds = 60;
    static constexpr double pruneAgeSeconds = 604'800;

    struct Options {
        bool configured = false;
        std::filesystem::path directory;
        // Reads "useHIDVirtualDevice" for the header line.
        std::function<bool()> useHIDVirtualDevice;
        std::shared_ptr<DiagnosticsLogFiles> files;  // real files when empty
    };

    static HIDDiagnosticsLog& shared();
    // The log folder: the platform's "Library/Logs/Nibwise" below the home folder, kept here in
    // the XDG state folder ($XDG_STATE_HOME, else ~/.local/state) as "Nibwise/Logs".
    static std::filesystem::path directory();
    // The file log is allowed when the bundle identifier begins with "com.quorvale." and the
    // environment has no "HIDLOG_DISABLE" (whatever its value).
    static bool configuredForProcess();

    explicit HIDDiagnosticsLog(Options options);
    ~HIDDiagnosticsLog();
    HIDDiagnosticsLog(const HIDDiagnosticsLog&) = delete;
    HIDDiagnosticsLog& operator=(const HIDDiagnosticsLog&) = delete;

    // Any thread, never blocks. With force the text reaches the system log; when configured it
    // is also written to the file. The time stamp is taken now.
    void log(std::string text, bool force = true);
    // The platform's own lines of these tags (the input backends' "[Input] ", the HID layer's
    // "[HID] ") are written to the file too, so that one file tells the whole story of a tablet.
    void followPlatformLines(std::vector<std::string> tags);
    // Syncs the open file to disk (errors ignored). Runs on the queue; call it through sync.
    void flush();
    // Waits until everything queued so far is written, then flushes.
    void flushAndWait();

    bool configured() const { return configured_; }
    platform::DispatchQueue& queue() { return queue_; }
    // Read on the queue (these wait for it).
    std::optional<std::filesystem::path> currentURL();
    std::optional<std::string> lastError();

private:
    bool following_ = false;
    struct State;
    void writeLine(const std::string& text, double date);
    bool existenceCheckSaysVanished(double date);
    void openFile(const std::string& day, double date);
    bool writeRecord(const std::string& text, double date);
    void rotate(double date);
    void recordFailure(const char* operation, const std::string& error, double date);
    void prune();
    std::string headerLine() const;
    void closeHandle();

    const bool configured_;
    const std::filesystem::path directory_;
    std::function<bool()> useHIDVirtualDevice_;
    std::shared_ptr<DiagnosticsLogFiles> files_;
    std::unique_ptr<State> state_;  // touched only on queue_
    platform::DispatchQueue queue_;
};

// A line of the virtual-device model: always reaches the system log, and the file when configured.
void hidLog(std::string line);

}  // namespace nw
