#include "platform/ui/PanelFolderMemory.h"

#include <fstream>
#include <string>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/XdgFolders.h"

namespace nw::platform {
namespace {

// A path is a line; anything longer is no path of ours.
constexpr std::size_t kLongestLine = 4096;

std::optional<std::filesystem::path> readFolder(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line(kLongestLine + 1, '\0');
  in.read(line.data(), static_cast<std::streamsize>(line.size()));
  line.resize(static_cast<std::size_t>(in.gcount()));
  if (const std::size_t end = line.find('\n'); end != std::string::npos)
    line.resize(end);
  else if (line.size() > kLongestLine)
    return std::nullopt;
  std::filesystem::path folder(line);
  if (line.empty() || line.find('\0') != std::string::npos || !folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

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
  std::error_code ec;
  if (!folder_ || !std::filesystem::is_directory(*folder_, ec)) return std::nullopt;
  return folder_;
}

void PanelFolderMemory::remember(const std::filesystem::path& folder, bool keep) {
  if (folder.empty() || !folder.is_absolute()) return;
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
