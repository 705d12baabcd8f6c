/*
 * Puts a placeholder file in a temporary folder, registers a fake kernel node under its path and
 * starts a reader that has no thread of its own. Each send therefore queues events and makes the
 * reader take them on the calling thread.
 */
#include "support/CloneEvdevNode.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace nw::test {

CloneEvdevNode::CloneEvdevNode(platform::EventSystem& events, platform::Rect desktop) {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/nw-clone-node-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/event9";
    std::ofstream(path_).put('\n');  // the reader finds nodes by their names in the folder
    platform::EvdevDeviceInfo info = tablet_.pen;
    info.phys = "nibwise-uhid/0";
    node_ = &kernel_.addNode(path_, info);
    platform::EvdevInputBackend::Options options;
    options.directory = dir_;
    options.screenArea = desktop;
    options.watch = false;
    options.readerThread = false;
    options.clone = true;
    reader_ = std::make_unique<platform::EvdevInputBackend>(options, kernel_);
    reader_->start(events);
}

CloneEvdevNode::~CloneEvdevNode() {
    // Stopped first, while its folder still exists.
    reader_->stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void CloneEvdevNode::send(const std::vector<input_event>& events) {
    kernel_.send(path_, events);
    reader_->readAvailable();
}

}  // namespace nw::test
