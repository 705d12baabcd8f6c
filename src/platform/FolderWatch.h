#pragma once
// Tells when entries of one folder come, go, are renamed or are written anew by any program
// (inotify): the kernel wakes the main loop, so that nothing runs while the folder rests. Main
// thread.
#include <QSocketNotifier>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace nw::platform {

class FolderWatch final {
public:
    // Watches `folder` for entries whose name ends in `suffix` (hidden ones left out). `changed`
    // runs on the main thread once per wake-up, however many entries changed in it, and when the
    // folder itself is removed or renamed, after which the watch has ended (isWatching()). A folder
    // that cannot be watched gives a watch that is not watching, and error() says why.
    FolderWatch(const std::filesystem::path& folder, std::string suffix, std::function<void()> changed);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    bool isWatching() const { return watch_ >= 0; }
    const std::string& error() const { return error_; }

private:
    void readChanges();
    void end();

    std::filesystem::path folder_;
    std::string suffix_;
    std::function<void()> changed_;
    std::string error_;
    int fd_ = -1;
    int watch_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nw::platform
