#pragma once
// The folder where the user last chose something in an open or save panel, where the next panel
// without a folder of its own opens, from one run of the program to the next. Kept in the
// platform's state folder, apart from the program's settings: "nibwise/panel-folder" below
// $XDG_STATE_HOME (an absolute path), else below ~/.local/state; one line, the folder's absolute
// path, written atomically.
//
// A file that is missing, unreadable or names no folder a panel may open in (a relative path, a
// folder gone since, a file, one of the kernel's pseudo file systems) remembers nothing: the panel
// falls back quietly. A file that cannot be written
// is logged once; the folder is then remembered for this run only. Main thread only.
#include <filesystem>
#include <optional>

namespace nw::platform {

class PanelFolderMemory {
 public:
  // Over `file`; empty: the state folder's file, found as the environment names it at each use.
  explicit PanelFolderMemory(std::filesystem::path file = {});
  // The panels' own.
  static PanelFolderMemory& shared();
  // The file in the platform's state folder.
  static std::filesystem::path standardFile();

  // The folder remembered last (in this run, else read from the file once), while a panel may
  // open in it.
  std::optional<std::filesystem::path> folder();
  // Remembers `folder` for this run and, with `keep`, for the next runs too; a folder no panel may
  // open in (a failed choice below /proc) leaves the one remembered before.
  void remember(const std::filesystem::path& folder, bool keep);

  // Whether a panel may open in `folder`: an existing folder this user may list, holding files
  // (not the kernel's pseudo file systems, /proc, /sys, /dev and their kind, whose entries a
  // panel's listing would read: /proc/kmsg blocks a reader until the kernel logs again).
  static bool isBrowsable(const std::filesystem::path& folder);

 private:
  std::filesystem::path file() const;

  std::filesystem::path file_;
  std::optional<std::filesystem::path> folder_;
  bool read_ = false;
  bool failureLogged_ = false;
};

}  // namespace nw::platform
