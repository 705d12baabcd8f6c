// Open and save panels: the test hook, the extension rule of save panels, the choices an open
// panel allows, a real non-blocking panel cancelled, and the folder a panel opens in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/ui/OpenSavePanel.h"
#include "platform/ui/PanelFolderMemory.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace fs = std::filesystem;
namespace {

// A temporary folder for a case's home folders, and the environment variables it points at them,
// put back however the case ends.
struct TemporaryHome {
  explicit TemporaryHome(std::vector<std::string> names) {
    char pattern[] = "/tmp/nw-panel-XXXXXX";
    root = mkdtemp(pattern);
    for (auto& name : names) {
      const char* value = std::getenv(name.c_str());
      saved.emplace_back(std::move(name), value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~TemporaryHome() {
    for (const auto& [name, value] : saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

class OpenSavePanelTest : public ::testing::Test {
 protected:
  void TearDown() override { SavePanel::setTestResponder({}); }
  void answer(std::optional<std::vector<fs::path>> paths) {
    SavePanel::setTestResponder([this, paths](const SavePanel& p) {
      asked.push_back(&p);
      return paths;
    });
  }
  std::vector<const SavePanel*> asked;
};

TEST_F(OpenSavePanelTest, SavePanelsAddTheFirstAllowedExtensionUnlessOthersAreAllowed) {
  struct Case {
    std::vector<std::string> types;
    bool others;
    fs::path typed;
    fs::path chosen;
  };
  for (const Case& c : {Case{{"nwv3"}, false, "/tmp/mine", "/tmp/mine.nwv3"},
                        Case{{"nwv3"}, false, "/tmp/mine.NWV3", "/tmp/mine.NWV3"},
                        Case{{"nwv3", "plist"}, false, "/tmp/mine.plist", "/tmp/mine.plist"},
                        Case{{"nwv3"}, true, "/tmp/mine.txt", "/tmp/mine.txt"},
                        Case{{}, false, "/tmp/mine", "/tmp/mine"}}) {
    SavePanel panel;
    panel.setAllowedFileTypes(c.types);
    panel.setAllowsOtherFileTypes(c.others);
    answer(std::vector<fs::path>{c.typed});
    EXPECT_EQ(panel.runModal(), kModalResponseOK);
    EXPECT_EQ(panel.url(), c.chosen) << c.typed;
  }
}

TEST_F(OpenSavePanelTest, BeginCallsTheCompletionWithTheResponse) {
  SavePanel panel;
  panel.setTitle("Saving file...");
  panel.setMessage("Please select a location to save the file.");
  panel.setNameFieldStringValue("Presets");
  panel.setLevel(WindowLevel::floating);
  std::string seenTitle, seenName;
  SavePanel::setTestResponder([&](const SavePanel& p) -> std::optional<std::vector<fs::path>> {
    seenTitle = p.title();
    seenName = p.nameFieldStringValue();
    return std::nullopt;  // cancelled
  });
  std::vector<ModalResponse> responses;
  panel.begin([&](ModalResponse r) { responses.push_back(r); });
  EXPECT_EQ(responses, (std::vector<ModalResponse>{kModalResponseCancel}));
  EXPECT_EQ(seenTitle, "Saving file...");
  EXPECT_EQ(seenName, "Presets");
  EXPECT_TRUE(panel.urls().empty());
  EXPECT_FALSE(panel.isVisible());
}

TEST_F(OpenSavePanelTest, OpenPanelsKeepOneChoiceUnlessSeveralAreAllowed) {
  OpenPanel panel;
  panel.setCanChooseDirectories(true);
  answer(std::vector<fs::path>{"/a.nwv3", "/b.nwv3"});
  EXPECT_EQ(panel.runModal(), kModalResponseOK);
  EXPECT_EQ(panel.urls(), (std::vector<fs::path>{"/a.nwv3"}));
  panel.setAllowsMultipleSelection(true);
  EXPECT_EQ(panel.runModal(), kModalResponseOK);
  EXPECT_EQ(panel.urls(), (std::vector<fs::path>{"/a.nwv3", "/b.nwv3"}));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[0]->isOpenPanel());
  answer(std::vector<fs::path>{});
  EXPECT_EQ(panel.runModal(), kModalResponseCancel) << "choosing nothing is cancelling";
  EXPECT_TRUE(panel.urls().empty());
}

TEST_F(OpenSavePanelTest, ARealPanelIsOnScreenUntilItIsCancelled) {
  OpenPanel panel;
  panel.setTitle("Load file...");
  panel.setAllowedFileTypes({"nwv3"});
  std::vector<ModalResponse> responses;
  panel.begin([&](ModalResponse r) { responses.push_back(r); });
  EXPECT_TRUE(panel.isVisible());
  auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  if (!dialog)
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Load file...");
  EXPECT_EQ(dialog->nameFilters().join(';').toStdString(), "*.nwv3");
  panel.begin([&](ModalResponse r) { responses.push_back(r + 100); });  // already on screen: nothing
  panel.cancel();
  EXPECT_EQ(responses, (std::vector<ModalResponse>{kModalResponseCancel}));
  EXPECT_FALSE(panel.isVisible());
}

// A real panel names its files by their names alone: Qt's own way reads a file whose name says
// nothing of its type, on the main thread, and a file that blocks its reader (/proc/kmsg) would
// hold the program for good.
TEST_F(OpenSavePanelTest, ARealPanelNamesItsFilesWithoutReadingThem) {
  TemporaryHome folder({});
  const fs::path picture = folder.root / "picture";  // a PNG image without its extension
  std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(64, '\0');
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, picture.c_str(), IN_OPEN | IN_ACCESS), 0);

  OpenPanel panel;
  panel.setDirectory(folder.root);
  panel.begin([](ModalResponse) {});
  QFileDialog* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->iconProvider(), nullptr);
  const QFileInfo info(QString::fromStdString(picture.string()));
  EXPECT_FALSE(dialog->iconProvider()->icon(info).isNull());
  EXPECT_FALSE(dialog->iconProvider()->type(info).contains("PNG")) << "told by its content";
  EXPECT_EQ(dialog->iconProvider()->type(QFileInfo(QString::fromStdString(folder.root.string()))).toStdString(),
            QFileIconProvider().type(QFileInfo(QString::fromStdString(folder.root.string()))).toStdString());
  char events[4096];
  EXPECT_LE(::read(watch, events, sizeof events), 0) << "the panel opened the file to name it";
  panel.cancel();
  ::close(watch);
}

// A panel given no folder opens where the user last chose something, else in their documents,
// else at home: never in whatever folder the program was started from.
TEST_F(OpenSavePanelTest, APanelWithoutAFolderOpensWhereTheUserLastChoseElseInTheirDocumentsElseAtHome) {
  TemporaryHome environment({"HOME", "XDG_CONFIG_HOME"});
  const fs::path& root = environment.root;
  const fs::path home = root / "home", picked = root / "picked";
  fs::create_directories(home);
  fs::create_directories(picked);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

  SavePanel save;
  answer(std::vector<fs::path>{picked / "Nibwise-Presets.nwv4"});
  EXPECT_EQ(save.runModal(), kModalResponseOK);
  OpenPanel open;
  EXPECT_EQ(open.startDirectory(), picked);
  fs::remove_all(picked);
  EXPECT_EQ(open.startDirectory(), home) << "the last folder is gone; there are no documents";
  fs::create_directories(home / "Documents");
  EXPECT_EQ(open.startDirectory(), home / "Documents");
  open.setDirectory("/usr");
  EXPECT_EQ(open.startDirectory(), "/usr");
  // Never in one of the kernel's pseudo file systems, whose files a listing reads.
  open.setDirectory("/proc");
  EXPECT_EQ(open.startDirectory(), home / "Documents");
  answer(std::vector<fs::path>{"/proc/Nibwise-Presets.nwv4"});  // an export there failed
  EXPECT_EQ(save.runModal(), kModalResponseOK);
  open.setDirectory({});
  EXPECT_EQ(open.startDirectory(), home / "Documents");

  // A real panel opens there.
  SavePanel::setTestResponder({});
  SavePanel shown;
  shown.begin([](ModalResponse) {});
  QFileDialog* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), home / "Documents");
  shown.cancel();
}

// The folder of a choice the user made in a panel is kept in the platform's state folder, where
// the next run reads it; what a test's responder chose stays in this run.
TEST_F(OpenSavePanelTest, TheFolderTheUserChoseInARealPanelIsKeptForTheNextRun) {
  TemporaryHome environment({"XDG_STATE_HOME"});
  const fs::path& root = environment.root;
  const fs::path chosen = root / "chosen", answered = root / "answered";
  fs::create_directories(chosen);
  fs::create_directories(answered);
  setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  const fs::path kept = root / "state" / "nibwise" / "panel-folder";

  answer(std::vector<fs::path>{answered / "Nibwise-Presets.nwv4"});
  SavePanel byTest;
  EXPECT_EQ(byTest.runModal(), kModalResponseOK);
  EXPECT_FALSE(fs::exists(kept)) << "a test's answer was kept for the next run";

  SavePanel::setTestResponder({});
  SavePanel shown;
  shown.setDirectory(chosen);
  std::optional<ModalResponse> response;
  shown.begin([&](ModalResponse r) { response = r; });
  QFileDialog* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
  ASSERT_NE(dialog, nullptr);
  dialog->selectFile(QString::fromStdString((chosen / "Nibwise-Presets.nwv4").string()));
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Save));
  buttons->button(QDialogButtonBox::Save)->click();
  ASSERT_EQ(response, kModalResponseOK);
  EXPECT_EQ(PanelFolderMemory(kept).folder(), chosen) << "the next run does not open where the user chose";
}

}  // namespace
}  // namespace nw::platform
