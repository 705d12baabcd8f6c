#include "platform/ui/PanelFolderMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <string>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/XdgFolders.h"

namespace nw::platform {
namespace {

// A path is a line; anything longer is no path of ours.
constexpr std::size_t kLongestLine = 4096;

// Only a regular file is read: a FIFO at its place would hold the reader (a file dialog) for good.
std::optional<std::filesystem::path> readFolder(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::string line;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    line.resize(kLongestLine + 1);
    std::size_t got = 0;
    while (got < line.size()) {
      const ssize_t n = ::read(fd, line.data() + got, line.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    line.resize(got);
  }
  ::close(fd);
  if (const std::size_t end = line.find('\n'); end != std::string::npos)
    line.resize(end);
  else if (line.size() > kLongestLine)
    return std::nullopt;
  std::filesystem::path folder(line);
  if (line.empty() || line.find('\0') != std::string::npos || !folder.is_absolute()) return std::nullopt;
  return folder;
}

// The kernel's file systems of state rather than files (statfs's f_type).
constexpr std::array<unsigned long, 20> kPseudoFileSystems{
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x1cd1,      // devpts
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0xcafe4a11,  // bpf
    0x6165676c,  // pstore
    0x62656570,  // configfs
    0xde5e81e4,  // efivarfs
    0x65735543,  // fusectl
    0x19800202,  // mqueue
    0x42494e4d,  // binfmt_misc
    0xf97cff8c,  // selinuxfs
    0x43415d53,  // smackfs
    0x6e736673,  // nsfs
    0x7655821,   // resctrl
    0x5a3c69f0,  // apparmorfs
};

// Whether `folder` lies on the file system mounted at /dev (devtmpfs, which statfs names tmpfs),
// where that is not the root's.
bool isOnDevices(const struct stat& folder) {
  struct stat devices {}, root {};
  return ::stat("/dev", &devices) == 0 && ::stat("/", &root) == 0 && devices.st_dev != root.st_dev &&
         folder.st_dev == devices.st_dev;
}

}  // namespace

bool PanelFolderMemory::isBrowsable(const std::filesystem::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return false;
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  if (::access(folder.c_str(), R_OK | X_OK) != 0) return false;
  struct statfs fileSystem {};
  if (::statfs(folder.c_str(), &fileSystem) != 0) return false;
  const auto type = static_cast<unsigned long>(fileSystem.f_type) & 0xffffffffUL;
  return std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), type) == kPseudoFileSystems.end() &&
         !isOnDevices(status);
}

PanelFolderMemory::PanelFolderMemory(std::filesystem::path file) : file_(std::move(file)) {}

PanelFolderMemory& PanelFolderMemory::shared() {
  static PanelFolderMemory memory;
  return memory;
}

std::filesystem::path PanelFolderMemory::standardFile() {
  return XdgFolders::stateHome() / "nibwise" / "panel-folder";
}

std::filesystem::path PanelFolderMemory::file() const { return file_.empty() ? standardFile() : file_; }

std::optional<std::filesystem::path> PanelFolderMemory::folder() {
  if (!read_) {
    read_ = true;
    folder_ = readFolder(file());
  }
  if (!folder_ || !isBrowsable(*folder_)) return std::nullopt;
  return folder_;
}

void PanelFolderMemory::remember(const std::filesystem::path& folder, bool keep) {
  if (!isBrowsable(folder)) return;
  read_ = true;
  folder_ = folder;
  const std::string line = folder.string() + "\n";
  if (!keep || line.size() > kLongestLine || folder.string().find('\n') != std::string::npos) return;
  const std::filesystem::path target = file();
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  const AtomicFileResult written = writeFileAtomically(target, line, {.permissions = 0600});
  if (written || failureLogged_) return;
  failureLogged_ = true;
  Log::notice("[Panels] Der zuletzt gewählte Ordner wird nicht für den nächsten Start gesichert (" + written.message +
              "); er gilt bis zum Ende dieses Laufs");
}

}  // namespace nw::platform
