#pragma once
// The kernel of the hidraw and uhid backends for tests: a hidraw node is a packet socket pair
// (the test writes reports into one end, one report per packet), /dev/uhid another (the test
// reads the uhid events the bridge writes and answers as the kernel would); what a node is,
// whether it may be opened, its feature reports and its evdev nodes are plain records.
#include <sys/socket.h>
#include <unistd.h>

#include <linux/uhid.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/HidrawIo.h"

namespace nw::platform::testing {

class FakeHidrawIo final : public hid::HidrawIo {
public:
    struct Node {
        hid::HidrawDeviceInfo info;
        int deviceEnd = -1;
        int readerEnd = -1;
        int openError = 0;
        std::map<std::uint8_t, std::vector<std::uint8_t>> features;  // by report ID, ID first
        std::vector<std::vector<std::uint8_t>> featuresSet;
        std::vector<std::string> evdevNodes;
    };
    ~FakeHidrawIo() override;

    Node& addNode(const std::string& path, const hid::HidrawDeviceInfo& info);
    Node& node(const std::string& path) { return nodes_.at(path); }
    void sendReport(const std::string& path, const std::vector<std::uint8_t>& report);
    void unplug(const std::string& path);

    int uhidError = 0;
    // The kernel's side of every /dev/uhid opened, in order.
    std::vector<int> uhidKernelEnds;
    std::optional<uhid_event> readUhid(std::size_t index = 0);
    // The next event, waiting for it (a reply made on the bridge's requests thread); none when
    // ten seconds pass without one.
    std::optional<uhid_event> awaitUhid(std::size_t index = 0);
    void writeUhid(const uhid_event& event, std::size_t index = 0);
    // The kernel asks the clone to set a feature report (request `id`, report number `rnum`).
    void askToSetFeature(std::uint32_t id, std::uint8_t rnum, const std::vector<std::uint8_t>& data,
                         std::size_t index = 0);

    int openNode(const std::string& path) override;
    void closeNode(int fd) override;
    bool describe(int fd, hid::HidrawDeviceInfo& info) override;
    bool describeUnopened(const std::string& path, hid::HidrawDeviceInfo& info) override;
    int getFeature(int fd, std::uint8_t* report, std::size_t size) override;
    int setFeature(int fd, const std::uint8_t* report, std::size_t size) override;
    std::vector<std::string> evdevNodes(const std::string& path) override;
    int openUhid() override;
    void closeUhid(int fd) override;

private:
    Node* byFd(int fd);
    std::map<std::string, Node> nodes_;
    std::map<int, std::string> open_;
};

}  // namespace nw::platform::testing
