#pragma once
// Open and save panels: the user chooses files or folders to read, or a place and a name to
// write. Run modally (runModal) or shown without blocking (begin), whose completion runs on the
// main thread with the response once the user has answered.
//
// A save panel with allowed file types and no other types allowed gives a chosen name without one
// of their extensions the first one.
//
// Tests answer panels without showing them: setTestResponder gets each panel and returns the
// chosen paths (none: the user cancelled); begin then calls its completion at once.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Alert.h"

namespace nw::platform {

class SavePanel {
 public:
  SavePanel() = default;
  virtual ~SavePanel();
  SavePanel(const SavePanel&) = delete;
  SavePanel& operator=(const SavePanel&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::string& message() const { return message_; }
  void setMessage(std::string t) { message_ = std::move(t); }
  /// The title of the confirming button (empty: the panel's own).
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string t) { prompt_ = std::move(t); }
  /// The proposed name of a save panel.
  const std::string& nameFieldStringValue() const { return name_; }
  void setNameFieldStringValue(std::string t) { name_ = std::move(t); }
  const std::filesystem::path& directory() const { return directory_; }
  void setDirectory(std::filesystem::path p) { directory_ = std::move(p); }
  /// The folder the panel opens in: its directory when one is set, else the folder of the last
  /// choice made in any panel, in this run or an earlier one, else the user's documents folder,
  /// else the home folder; each only while a panel may open in it (PanelFolderMemory::isBrowsable:
  /// never /proc and its kind). Never the program's working directory.
  std::filesystem::path startDirectory() const;
  /// File-name extensions without the dot; empty: every file.
  const std::vector<std::string>& allowedFileTypes() const { return types_; }
  void setAllowedFileTypes(std::vector<std::string> types) { types_ = std::move(types); }
  bool allowsOtherFileTypes() const { return otherTypes_; }
  void setAllowsOtherFileTypes(bool v) { otherTypes_ = v; }
  bool isExtensionHidden() const { return extensionHidden_; }
  void setExtensionHidden(bool v) { extensionHidden_ = v; }
  bool canCreateDirectories() const { return createDirs_; }
  void setCanCreateDirectories(bool v) { createDirs_ = v; }
  /// Window level (floating and above keep it over the other windows).
  int level() const { return level_; }
  void setLevel(int level) { level_ = level; }

  /// The chosen file (a save panel's place and name, an open panel's first choice).
  std::filesystem::path url() const { return urls_.empty() ? std::filesystem::path{} : urls_.front(); }
  const std::vector<std::filesystem::path>& urls() const { return urls_; }

  ModalResponse runModal();
  void begin(std::function<void(ModalResponse)> completion);
  /// Whether the panel is on screen (between begin and its completion).
  bool isVisible() const { return visible_; }
  /// Dismisses a panel on screen with the cancel response.
  void cancel();

  virtual bool isOpenPanel() const { return false; }

  static void setTestResponder(std::function<std::optional<std::vector<std::filesystem::path>>(const SavePanel&)> r);

  struct Dialog;

 protected:
  /// Applies the panel's rules to what the user chose; the response.
  ModalResponse accept(std::optional<std::vector<std::filesystem::path>> chosen);

 private:
  std::string title_, message_, prompt_, name_;
  std::filesystem::path directory_;
  std::vector<std::string> types_;
  bool otherTypes_ = false;
  bool extensionHidden_ = false;
  bool createDirs_ = true;
  int level_ = 0;
  std::vector<std::filesystem::path> urls_;
  bool visible_ = false;
  Dialog* dialog_ = nullptr;
};

class OpenPanel : public SavePanel {
 public:
  bool canChooseFiles() const { return files_; }
  void setCanChooseFiles(bool v) { files_ = v; }
  bool canChooseDirectories() const { return dirs_; }
  void setCanChooseDirectories(bool v) { dirs_ = v; }
  bool allowsMultipleSelection() const { return multiple_; }
  void setAllowsMultipleSelection(bool v) { multiple_ = v; }
  bool isOpenPanel() const override { return true; }

 private:
  bool files_ = true;
  bool dirs_ = false;
  bool multiple_ = false;
};

}  // namespace nw::platform
