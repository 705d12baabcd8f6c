// The panels' last folder from one run to the next: what a restart reads back, what it refuses
// quietly, and a state folder that cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Log.h"
#include "platform/ui/PanelFolderMemory.h"

namespace nw::platform {
namespace fs = std::filesystem;
namespace {

class PanelFolderMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nw-panel-folder-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "Drawings");
    std::ofstream(root / "notes.txt") << "not a folder\n";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  fs::path root;
};

TEST_F(PanelFolderMemoryTest, ARestartReadsBackAnExistingFolderAndQuietlyNothingElse) {
  const std::string drawings = (root / "Drawings").string();
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    std::optional<fs::path> folder;
  };
  const Case cases[] = {
      {"no file", std::nullopt, std::nullopt},
      {"an existing folder", drawings + "\n", root / "Drawings"},
      {"without the line's end", drawings, root / "Drawings"},
      {"empty", "", std::nullopt},
      {"a relative path", "Drawings\n", std::nullopt},
      {"a folder gone since", (root / "Gone").string() + "\n", std::nullopt},
      {"a file", (root / "notes.txt").string() + "\n", std::nullopt},
      {"a path cut by a NUL", drawings + std::string(1, '\0') + "x\n", std::nullopt},
      {"a line far too long", "/" + std::string(10000, 'a') + "\n", std::nullopt},
      // The kernel's pseudo file systems: a panel listing them reads their files (/proc/kmsg
      // blocks its reader for good).
      {"the processes' folder", "/proc\n", std::nullopt},
      {"a folder below it", "/proc/self\n", std::nullopt},
      {"the devices' folder", "/sys/kernel\n", std::nullopt},
      {"the device nodes", "/dev\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root / "state" / c.name / "panel-folder";
    if (c.bytes) write(file, *c.bytes);
    EXPECT_EQ(PanelFolderMemory(file).folder(), c.folder);
  }
  // A folder where the file should be (unreadable as a file).
  fs::create_directories(root / "state" / "folder" / "panel-folder");
  EXPECT_EQ(PanelFolderMemory(root / "state" / "folder" / "panel-folder").folder(), std::nullopt);
  // A FIFO where the file should be: opening it to read waits for a writer without end, and the
  // file dialog that asked with it.
  const fs::path fifo = root / "state" / "fifo" / "panel-folder";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return PanelFolderMemory(fifo).folder(); });
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // lets the reader go
    if (writer >= 0) ::close(writer);
    read.wait();
    ADD_FAILURE() << "the FIFO was waited on";
  }
  EXPECT_EQ(read.get(), std::nullopt);
}

TEST_F(PanelFolderMemoryTest, AFolderKeptIsTheNextRunsAndOneForThisRunOnlyIsNot) {
  const fs::path file = root / "state" / "nibwise" / "panel-folder";
  PanelFolderMemory run(file);
  run.remember(root / "Drawings", true);
  EXPECT_EQ(run.folder(), root / "Drawings");
  EXPECT_EQ(PanelFolderMemory(file).folder(), root / "Drawings") << "the next run";

  run.remember(root, false);
  EXPECT_EQ(run.folder(), root);
  EXPECT_EQ(PanelFolderMemory(file).folder(), root / "Drawings") << "a folder for this run only was kept";
}

// A choice that failed below /proc (an export there) leaves the folder remembered before, for this
// run and the next: the next panel must not open where its listing hangs the program.
TEST_F(PanelFolderMemoryTest, AFolderNoPanelMayOpenInLeavesTheOneRememberedBefore) {
  const fs::path file = root / "state" / "nibwise" / "panel-folder";
  PanelFolderMemory run(file);
  run.remember(root / "Drawings", true);
  for (const fs::path refused : {"/proc", "/proc/sys", "/sys", "/dev", "relative", ""}) {
    SCOPED_TRACE(refused.string());
    run.remember(refused, true);
    EXPECT_EQ(run.folder(), root / "Drawings");
    EXPECT_EQ(PanelFolderMemory(file).folder(), root / "Drawings") << "the next run";
  }
  // A folder the user may not list (root lists every folder).
  if (::geteuid() != 0) {
    fs::create_directories(root / "Locked");
    fs::permissions(root / "Locked", fs::perms::none);
    run.remember(root / "Locked", true);
    EXPECT_EQ(run.folder(), root / "Drawings");
    fs::permissions(root / "Locked", fs::perms::owner_all);
  }
  EXPECT_TRUE(PanelFolderMemory::isBrowsable(root / "Drawings"));
  EXPECT_TRUE(PanelFolderMemory::isBrowsable("/tmp"));
  EXPECT_TRUE(PanelFolderMemory::isBrowsable("/"));
}

TEST_F(PanelFolderMemoryTest, AStateFolderThatCannotBeWrittenIsLoggedOnceAndTheFolderKeptForThisRun) {
  std::ofstream(root / "state") << "a file where the state folder should be\n";
  LogCapture log;
  PanelFolderMemory run(root / "state" / "nibwise" / "panel-folder");
  run.remember(root / "Drawings", true);
  run.remember(root, true);
  EXPECT_EQ(log.count("[Panels]"), 1u);
  EXPECT_EQ(run.folder(), root);
}

TEST(PanelFolderMemoryFile, LiesInTheStateFolderTheEnvironmentNamesElseBelowHome) {
  struct Saved {
    std::optional<std::string> state = get("XDG_STATE_HOME"), home = get("HOME");
    static std::optional<std::string> get(const char* name) {
      const char* v = std::getenv(name);
      return v ? std::optional<std::string>(v) : std::nullopt;
    }
    ~Saved() {
      state ? setenv("XDG_STATE_HOME", state->c_str(), 1) : unsetenv("XDG_STATE_HOME");
      home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME");
    }
  } saved;
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_STATE_HOME", "/var/state/someone", 1);
  EXPECT_EQ(PanelFolderMemory::standardFile(), "/var/state/someone/nibwise/panel-folder");
  setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored, as XDG has it
  EXPECT_EQ(PanelFolderMemory::standardFile(), "/home/someone/.local/state/nibwise/panel-folder");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(PanelFolderMemory::standardFile(), "/home/someone/.local/state/nibwise/panel-folder");
}

}  // namespace
}  // namespace nw::platform
