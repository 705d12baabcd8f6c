#pragma once
// The kernel of the evdev backend for tests: device nodes are socket pairs (the test writes a
// tablet's events into one end, the backend reads the other), a uinput device is a pipe whose
// frames the test reads back, and what a node is, whether it may be opened and whether it is
// grabbed are plain records. Recorded devices come from evemu-record text files.
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/input/EvdevIo.h"

namespace nw::platform::testing {

// A device and its events as evemu-record writes them, plus "S:" lines with the state the
// device answers after a SYN_DROPPED.
struct EvdevRecording {
    EvdevDeviceInfo info;
    EvdevDeviceState stateAfterDrop;
    std::vector<input_event> events;
    static EvdevRecording load(const std::string& path);
};

class FakeEvdevIo final : public EvdevIo {
public:
    struct Node {
        EvdevDeviceInfo info;
        // What the device holds before the test sent it any event (a pen already near it), and
        // once it did (the state read back after a SYN_DROPPED).
        EvdevDeviceState initial;
        EvdevDeviceState state;
        bool sent = false;
        int deviceEnd = -1;  // the test writes here
        int readerEnd = -1;  // openNode() hands out duplicates of this
        int openError = 0;   // errno that openNode() answers, 0 to open
        bool grabbed = false;
        int grabber = -1;  // the descriptor holding the grab: another one is refused (EBUSY)
        int grabCount = 0;
        int opens = 0;
    };
    struct Uinput {
        EvdevDeviceInfo info;
        int readEnd = -1;
        int writeEnd = -1;
        bool destroyed = false;
    };

    ~FakeEvdevIo() override;

    Node& addNode(const std::string& path, const EvdevDeviceInfo& info);
    Node& node(const std::string& path) { return nodes_.at(path); }
    // Writes events to the node as the kernel would deliver them.
    void send(const std::string& path, const std::vector<input_event>& events);
    // The tablet goes away: its reader sees the end of the stream.
    void unplug(const std::string& path);

    int uinputError = 0;  // errno that creating a uinput device answers
    bool grabFails = false;
    const std::vector<Uinput>& uinputDevices() const { return uinputs_; }
    // The frames written to the newest uinput device since the last call, each ending in its
    // SYN_REPORT.
    std::vector<std::vector<input_event>> takeFrames();

    int openNode(const std::string& path) override;
    void closeNode(int fd) override;
    bool describe(int fd, EvdevDeviceInfo& info) override;
    bool describeUnopened(const std::string& path, EvdevDeviceInfo& info) override;
    bool readState(int fd, EvdevDeviceState& state) override;
    bool grab(int fd, bool grabbed) override;
    int createUinputDevice(const EvdevDeviceInfo& like) override;
    void destroyUinputDevice(int fd) override;
    int probeUinput() override { return -uinputError; }

private:
    Node* byFd(int fd);
    std::map<std::string, Node> nodes_;
    std::map<int, std::string> open_;
    std::vector<Uinput> uinputs_;
};

input_event evdevEvent(std::uint16_t type, std::uint16_t code, std::int32_t value);
// The value of `code` of `type` in the frame, or `otherwise` when the frame does not set it.
std::int32_t frameValue(const std::vector<input_event>& frame, std::uint16_t type, std::uint16_t code,
                        std::int32_t otherwise = -99999);

}  // namespace nw::platform::testing
