/*
 * Turns inotify events on one folder into a single callback per wake-up of the Qt event loop. The
 * constructor opens a descriptor, adds the watch and hangs a socket notifier on it; the notifier
 * calls readChanges(), which drains the descriptor, filters the names and runs the callback last.
 * A failed start, a vanished folder and the destructor all go through end(), which therefore has
 * to bear being run twice.
 */
#include "platform/FolderWatch.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/inotify.h>
#include <unistd.h>

namespace nw::platform {

FolderWatch::FolderWatch(const std::filesystem::path& folder, std::string suffix, std::function<void()> changed)
    : folder_(folder), suffix_(std::move(suffix)), changed_(std::move(changed)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        watch_ = inotify_add_watch(fd_, folder_.c_str(), kChanges);
    }
    if (watch_ < 0) {
        // Taken before end(), whose close() may overwrite errno.
        error_ = std::strerror(errno);
        end();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readChanges(); });
}

FolderWatch::~FolderWatch() { end(); }

void FolderWatch::end() {
    if (notifier_) {
        // Possibly from within its own signal: Qt lets it go on a later turn.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    watch_ = -1;
}

void FolderWatch::readChanges() {
    bool changed = false, gone = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor is non-blocking: once the queue is empty read() gives -1 and the loop
        // ends, where a blocking one would stall the main thread.
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) {
                // An overflow means that events were dropped, not that the folder went: it reports
                // a change but keeps the watch.
                gone = gone || !(event->mask & IN_Q_OVERFLOW);
                changed = true;
                continue;
            }
            const std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
            if (name.empty() || name.front() == '.' || !name.ends_with(suffix_)) continue;
            changed = true;
        }
    }
    // The callback may end this watch (and make another): nothing of it is used after the call.
    if (gone) end();
    if (changed && changed_) {
        // The callback may destroy this object and changed_ with it, so a local copy is what runs.
        auto changedCopy = changed_;
        changedCopy();
    }
}

}  // namespace nw::platform
