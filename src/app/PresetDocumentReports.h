#pragma once
// What the user is told when presets reach the older bar's list from a preset document (a file
// handed to the program, the bar's Import) and when stored presets could not be loaded: a line in
// the diagnostics log and an alert, the same from every road.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "presets/PresetManager.h"

namespace nw {

// Reads the document and adds its presets after those of the older bar's list, then logs and
// shows how many (and, when the stored list could not be read, that it was set aside and where).
// Where the older bar is hidden, the alert's first button shows it (`showOlderBar`). False, logged
// without an alert, when nothing was added; `failure` says why.
bool openPresetDocumentForUser(const std::filesystem::path& path, PresetManager& presets,
                               std::string* failure = nullptr, bool olderBarShown = true,
                               const std::function<void()>& showOlderBar = {});

// The alert's button that shows the hidden older bar.
inline constexpr const char* kShowOlderBarButton = "Show Older Menu Bar";

// Logs and shows what the store set aside (at start-up, or at a later read of a list damaged
// meanwhile); nothing when the list is empty.
void reportSetAsidePresets(const std::vector<SetAsideReport>& reports);

// Shows that the document was not opened (refused, unreadable, not stored) and why, by its file
// name; nothing was added.
void reportDocumentNotOpened(const std::filesystem::path& path, const std::string& why);

// Shows that no preset was added and why (the list is full, or it could not be stored).
void reportPresetsNotAdded(const std::string& why);

// The sentence an alert gives for one set-aside list.
std::string setAsideSentence(const SetAsideReport& report);

}  // namespace nw
