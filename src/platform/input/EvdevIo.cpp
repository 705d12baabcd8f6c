/*
 * Turns ioctl calls and sysfs text into the plain structures of EvdevIo, and back again when a
 * uinput device is built. A node's descriptor comes from openNode and is then passed to describe,
 * grab and readState; describeUnopened needs only the path. An EvdevDeviceInfo filled by describe
 * can go straight to createUinputDevice, which copies its identity and capabilities. The class
 * holds no state, so the caller owns each descriptor handed out and ends it with closeNode or
 * destroyUinputDevice.
 */
#include "platform/input/EvdevIo.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <ctime>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace nw::platform {
namespace {

// Bits are only set here, never cleared, so the caller passes an empty set. On failure the set
// stays as it was.
template <std::size_t N>
bool readBits(int fd, unsigned type, std::bitset<N>& bits) {
    unsigned char raw[(N + 7) / 8] = {};
    if (ioctl(fd, EVIOCGBIT(type, sizeof raw), raw) < 0) return false;
    // Code i sits in byte i / 8 at bit i % 8: BTN_TOUCH, 330, is bit 2 of byte 41.
    for (std::size_t i = 0; i < N; ++i)
        if (raw[i / 8] & (1u << (i % 8))) bits.set(i);
    return true;
}

// A sysfs capability mask: hexadecimal words, most significant first, of the machine's long.
template <std::size_t N>
void parseCapabilities(const std::string& text, std::bitset<N>& bits) {
    // stoul throws on a word that is not hexadecimal or is too large; describeUnopened catches
    // that.
    std::istringstream in(text);
    std::vector<unsigned long> words;
    std::string word;
    while (in >> word) words.push_back(std::stoul(word, nullptr, 16));
    const std::size_t bitsPerWord = sizeof(unsigned long) * 8;
    for (std::size_t w = 0; w < words.size(); ++w) {
        // The last word holds the lowest codes. With 64-bit longs, "1 0" gives w = 1 the value 1,
        // which sets bit 64. The test against N keeps bitset::set from throwing on surplus bits.
        const unsigned long value = words[words.size() - 1 - w];
        for (std::size_t b = 0; b < bitsPerWord; ++b)
            if ((value >> b) & 1ul)
                if (const std::size_t bit = w * bitsPerWord + b; bit < N) bits.set(bit);
    }
}

// A file that is missing or unreadable gives an empty string, not an exception.
std::string readLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

class SystemEvdevIo final : public EvdevIo {
public:
    int openNode(const std::string& path) override {
        // With O_NONBLOCK a read on an idle node returns EAGAIN instead of waiting; O_CLOEXEC
        // keeps the descriptor out of programs started by exec.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -errno;
        // Events stamped on the clock the program's events run on (the kernel's default is the
        // wall clock, which jumps).
        int clock = CLOCK_MONOTONIC;
        (void)ioctl(fd, EVIOCSCLOCKID, &clock);
        return fd;
    }

    void closeNode(int fd) override {
        if (fd >= 0) ::close(fd);
    }

    bool describe(int fd, EvdevDeviceInfo& info) override {
        char name[256] = {};
        // The size passed is one short of the zeroed buffer, so the text stays terminated however
        // long the name is. Only this query decides the result; the later ones leave their fields
        // unchanged when they fail.
        if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0) return false;
        info.name = name;
        char phys[256] = {};
        if (ioctl(fd, EVIOCGPHYS(sizeof phys - 1), phys) >= 0) info.phys = phys;
        input_id id{};
        if (ioctl(fd, EVIOCGID, &id) == 0) {
            info.bustype = id.bustype;
            info.vendor = id.vendor;
            info.product = id.product;
            info.version = id.version;
        }
        readBits(fd, EV_KEY, info.keys);
        readBits(fd, EV_ABS, info.axes);
        readBits(fd, EV_REL, info.relativeAxes);
        readBits(fd, EV_MSC, info.misc);
        unsigned char props[(INPUT_PROP_CNT + 7) / 8] = {};
        if (ioctl(fd, EVIOCGPROP(sizeof props), props) >= 0)
            for (std::size_t i = 0; i < INPUT_PROP_CNT; ++i)
                if (props[i / 8] & (1u << (i % 8))) info.properties.set(i);
        // Needs info.axes from above, since hasAxis chooses which ranges to ask for.
        for (int code = 0; code < ABS_CNT; ++code)
            if (info.hasAxis(code)) ioctl(fd, EVIOCGABS(code), &info.axisInfo[static_cast<std::size_t>(code)]);
        return true;
    }

    bool describeUnopened(const std::string& path, EvdevDeviceInfo& info) override {
        namespace fs = std::filesystem;
        // For /dev/input/event5 this is /sys/class/input/event5/device.
        const fs::path device = fs::path("/sys/class/input") / fs::path(path).filename() / "device";
        std::error_code ec;
        if (!fs::exists(device, ec)) return false;
        info.name = readLine(device / "name");
        info.phys = readLine(device / "phys");
        // The leading "0" turns an empty line into 0, where stoul would throw on an empty string;
        // "0018" becomes "00018" and still reads as 24.
        const auto hex = [&](const char* file) { return static_cast<std::uint16_t>(std::stoul("0" + readLine(device / "id" / file), nullptr, 16)); };
        try {
            info.bustype = hex("bustype");
            info.vendor = hex("vendor");
            info.product = hex("product");
            parseCapabilities(readLine(device / "capabilities" / "key"), info.keys);
            parseCapabilities(readLine(device / "capabilities" / "abs"), info.axes);
            parseCapabilities(readLine(device / "capabilities" / "rel"), info.relativeAxes);
            parseCapabilities(readLine(device / "capabilities" / "msc"), info.misc);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    bool readState(int fd, EvdevDeviceState& state) override {
        unsigned char raw[(KEY_CNT + 7) / 8] = {};
        // Returns before state is touched, so a failed read leaves the caller's copy intact.
        if (ioctl(fd, EVIOCGKEY(sizeof raw), raw) < 0) return false;
        state.keysDown.reset();
        for (std::size_t i = 0; i < KEY_CNT; ++i)
            if (raw[i / 8] & (1u << (i % 8))) state.keysDown.set(i);
        // An axis whose query fails keeps the value already in state, while the keys above are
        // replaced as a whole.
        for (int code = 0; code < ABS_CNT; ++code) {
            input_absinfo abs{};
            if (ioctl(fd, EVIOCGABS(code), &abs) == 0) state.axisValues[static_cast<std::size_t>(code)] = abs.value;
        }
        return true;
    }

    // The kernel refuses the grab while another descriptor holds it; isFree relies on that false.
    bool grab(int fd, bool grabbed) override { return ioctl(fd, EVIOCGRAB, grabbed ? 1 : 0) == 0; }

    int probeUinput() override {
        // Opening alone creates no device, so the probe leaves nothing behind.
        const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -errno;
        ::close(fd);
        return 0;
    }

    int createUinputDevice(const EvdevDeviceInfo& like) override {
        const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -errno;
        // Event types and codes must be declared before UI_DEV_CREATE. From here ok carries the
        // first failure forward: later ioctls are skipped, so errno still belongs to the call that
        // failed.
        bool ok = ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0 && ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 &&
                  ioctl(fd, UI_SET_EVBIT, EV_ABS) == 0;
        for (int code = 0; ok && code < KEY_CNT; ++code)
            if (like.hasKey(code)) ok = ioctl(fd, UI_SET_KEYBIT, code) == 0;
        if (ok && like.misc.any()) ok = ioctl(fd, UI_SET_EVBIT, EV_MSC) == 0;
        for (int code = 0; ok && code < MSC_CNT; ++code)
            if (like.misc.test(static_cast<std::size_t>(code))) ok = ioctl(fd, UI_SET_MSCBIT, code) == 0;
        if (ok && like.relativeAxes.any()) ok = ioctl(fd, UI_SET_EVBIT, EV_REL) == 0;
        for (int code = 0; ok && code < REL_CNT; ++code)
            if (like.relativeAxes.test(static_cast<std::size_t>(code))) ok = ioctl(fd, UI_SET_RELBIT, code) == 0;
        for (int code = 0; ok && code < INPUT_PROP_CNT; ++code)
            if (like.properties.test(static_cast<std::size_t>(code))) ok = ioctl(fd, UI_SET_PROPBIT, code) == 0;
        for (int code = 0; ok && code < ABS_CNT; ++code) {
            if (!like.hasAxis(code)) continue;
            uinput_abs_setup abs{};
            abs.code = static_cast<std::uint16_t>(code);
            // Hands on the whole input_absinfo, so range, fuzz, flat and resolution match the
            // source axis.
            abs.absinfo = like.axisInfo[static_cast<std::size_t>(code)];
            ok = ioctl(fd, UI_SET_ABSBIT, code) == 0 && ioctl(fd, UI_ABS_SETUP, &abs) == 0;
        }
        uinput_setup setup{};
        setup.id.bustype = like.bustype;
        setup.id.vendor = like.vendor;
        setup.id.product = like.product;
        setup.id.version = like.version;
        // setup starts zeroed and the copy stops one byte short, so a longer name is cut but still
        // terminated.
        std::strncpy(setup.name, like.name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
        ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
        if (!ok) {
            // Saved before close, which may overwrite errno. The EIO fallback keeps the result
            // negative, as 0 would pass for a descriptor.
            const int error = errno;
            ::close(fd);
            return -(error ? error : EIO);
        }
        return fd;
    }

    void destroyUinputDevice(int fd) override {
        // A negative result from createUinputDevice may be passed here without effect.
        if (fd < 0) return;
        ioctl(fd, UI_DEV_DESTROY);
        ::close(fd);
    }
};

}  // namespace

EvdevIo& EvdevIo::system() {
    // Built once, on first call, and never deleted, so the reference stays valid even while static
    // objects are destroyed at exit.
    static SystemEvdevIo* instance = new SystemEvdevIo();
    return *instance;
}

}  // namespace nw::platform
