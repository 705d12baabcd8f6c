#pragma once
// What the platform knows of the running program's bundle: its identifier, versions and
// executable. Each program sets its own at start (Bundle::setMain); until then the identifier
// is empty.
#include <string>
#include <vector>

namespace nw::platform {

struct BundleInfo {
    std::string identifier;      // "com.quorvale.NibwiseV4"
    std::string shortVersion;    // "CFBundleShortVersionString"
    std::string version;         // "CFBundleVersion"
    std::string executablePath;  // filled from /proc/self/exe when left empty
};

class Bundle {
public:
    static BundleInfo main();
    static void setMain(BundleInfo info);
    // What the program was started with, less the documents: a restart starts it so again.
    static std::vector<std::string> launchArguments();
    static void setLaunchArguments(std::vector<std::string> arguments);
};

// The operating system's human-readable version ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0").
std::string operatingSystemVersionString();

}  // namespace nw::platform
