/*
 * Turns the outcome of loading presets into English sentences for modal alerts and into lines for
 * the diagnostics log. setAsideSentence words one report, and both the set-aside alert and a
 * document opening use it, so a damaged list is described alike in either case. A successful
 * opening is logged first and shown second. A failed one is logged and its reason handed back,
 * which leaves the alert to the caller, with reportDocumentNotOpened as the means.
 */
#include "app/PresetDocumentReports.h"

#include "hid/HIDDiagnosticsLog.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Window.h"
#include "presets/Document.h"

namespace nw {

namespace {

// Passed to readFromURL for whatever path comes in; the file's extension is not looked at here.
constexpr const char* kDocumentType = "com.quorvale.nibwise-doc";

void log(const std::string& line) { HIDDiagnosticsLog::shared().log(line, true); }

// The answer: the first button, or the second where there is one more.
platform::ModalResponse showAlert(const std::string& message, const std::string& informative,
                                  const std::vector<std::string>& buttons = {"OK"}) {
    platform::Alert alert;
    alert.setStyle(platform::AlertStyle::informational);
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    // The order of the vector decides the answer: openPresetDocumentForUser compares with
    // kAlertFirstButton, so its action button has to stay at the front of the list.
    for (const auto& b : buttons) alert.addButton(b);
    alert.setLevel(platform::WindowLevel::floating);
    // Asked for from the older bar's popover or from another program (a file opened with this
    // one): the program comes forward for the answer.
    alert.setActivatesApplication(true);
    return alert.runModal();
}

// Any list name other than "panel" is worded as the menu bar's.
std::string listName(const SetAsideReport& report) {
    return report.list == "panel" ? "The preset browser's stored preset list" : "The menu bar's stored preset list";
}

}  // namespace

// The order of the tests matters, as each branch relies on what the ones above ruled out. Past the
// three tests of report.files the list was saved aside, past the unreadable test no single entry
// was damaged, and the last sentence is reached only with both presets and kept above zero.
std::string setAsideSentence(const SetAsideReport& report) {
    if (!report.files && report.unreadable > 0) {
        // With unreadable 2 and kept 10 the text says "held 2 entries", "They could not be saved
        // aside" and "The other 10 presets were loaded"; with unreadable 1 it switches to "an
        // entry" and "It".
        const bool one = report.unreadable == 1;
        return listName(report) + " held " + (one ? std::string("an entry") : std::to_string(report.unreadable) + " entries") +
               " that could not be read (" + report.reason + "). " + (one ? "It" : "They") +
               " could not be saved aside (" + report.files.error + "), so " + (one ? "it stays" : "they stay") +
               " stored with the list, unchanged; the next start tries again. The other " +
               std::to_string(report.kept) + " presets were loaded.";
    }
    // Only the panel's list with nothing read from it gets the warning that changes are not saved.
    // The menu bar's list in the same state falls through to the next sentence, which says nothing
    // about later saves.
    if (!report.files && report.list == "panel" && report.presets == 0 && report.kept == 0)
        return listName(report) + " could not be read (" + report.reason + ") and could not be saved aside (" +
               report.files.error + "); it stays stored as it was. Changes to the list are not saved until it can "
               "be saved aside: every save and the next start try again.";
    if (!report.files)
        return listName(report) + " could not be loaded whole (" + report.reason + ") and could not be saved aside (" +
               report.files.error + "); it stays stored as it was.";
    if (report.unreadable > 0)
        return listName(report) + " held " +
               (report.unreadable == 1 ? std::string("an entry") : std::to_string(report.unreadable) + " entries") +
               " that could not be read (" + report.reason + "); " + (report.unreadable == 1 ? "it was" : "they were") +
               " saved unchanged as " + PresetSetAside::describe(report.files) + ". The other " +
               std::to_string(report.kept) + " presets were loaded.";
    // No preset could be counted, so the text offers no import. The sentence about restored
    // presets appears only when restored is above zero.
    if (report.presets == 0)
        return listName(report) + " could not be read (" + report.reason + "); it was saved unchanged as " +
               PresetSetAside::describe(report.files) + "." +
               (report.restored > 0 ? " The " + std::to_string(report.restored) +
                                          (report.restored == 1 ? " preset" : " presets") +
                                          " the list showed before were stored again in its place."
                                    : "");
    if (report.kept == 0)
        return listName(report) + " could not be read (" + report.reason + "); its " + std::to_string(report.presets) +
               " presets were saved as " + PresetSetAside::describe(report.files) + ", from where they can be imported.";
    // The total is the sum of both parts: kept 200 and presets 15 read as 215 held, the first 200
    // loaded and the other 15 saved aside.
    return listName(report) + " held " + std::to_string(report.kept + report.presets) + " presets, more than the " +
           std::to_string(kMaxPresetRecords) + " a list holds: the first " + std::to_string(report.kept) +
           " were loaded, the other " + std::to_string(report.presets) + " were saved as " +
           PresetSetAside::describe(report.files) +
           ", from where they can be imported once there is room (beside them, the list's own text of them keeps "
           "their folders and every setting).";
}

// Nothing here adds the presets explicitly: reading does it, through the manager given to the
// Document, so on success the list has already changed before any alert appears. The result is
// true whichever button the user then presses.
bool openPresetDocumentForUser(const std::filesystem::path& path, PresetManager& presets, std::string* failure,
                               bool olderBarShown, const std::function<void()>& showOlderBar) {
    Document document(&presets);
    DocumentError error;
    if (!document.readFromURL(path, kDocumentType, &error)) {
        log("[PresetManager] Preset-Dokument nicht geöffnet (" + path.string() + "): " + error.localizedDescription);
        // A caller that passes no failure string finds the reason only in the log.
        if (failure) *failure = error.localizedDescription;
        return false;
    }
    // The document's presets come after the stored ones (nothing the user had is replaced): say
    // how many, and where they went.
    const std::size_t added = document.presets.size();
    // The file's name, quoted in the alert's sentences, set apart from them.
    const std::string file = platform::isolatedName(path.filename().string());
    // Written before the modal alert, so the log has the result while the alert still waits for an
    // answer.
    log("[PresetManager] Preset-Dokument " + path.string() + " geöffnet: " + std::to_string(added) +
        " Presets an die Preset-Liste der Menüleiste angehängt");
    std::string informative;
    if (document.setAside) {
        // The stored list was one the reader refuses: it did not stay in the list, and saying it
        // was kept would be false.
        log("[PresetManager] Gespeicherte Preset-Liste der Menüleiste beiseitegelegt: " +
            PresetSetAside::describe(document.setAside->files));
        informative = setAsideSentence(*document.setAside) + " The presets of " + file +
                      " now make up the older menu bar's preset list.";
    } else {
        informative = "The presets of " + file +
                      " were added to the end of the older menu bar's preset list; the presets already there were kept.";
    }
    // The panel keeps a list of its own: where the older bar is hidden, the alert shows it.
    const std::string title = std::to_string(added) + (added == 1 ? " preset added" : " presets added");
    // Without a callback there is nothing a button could do, so a hidden bar is then explained by
    // its setting instead. The alert keeps its single OK button in both cases handled here.
    if (olderBarShown || !showOlderBar) {
        informative += olderBarShown ? " The bar's presets button lists them."
                                     : " The older menu bar is hidden; it shows with \"legacyMenuBar\" set in the "
                                       "settings, and its presets button lists them.";
        showAlert(title, informative);
        return true;
    }
    informative += " The older menu bar is hidden: \"" + std::string(kShowOlderBarButton) +
                   "\" shows it, and its presets button lists them.";
    // The callback runs after the alert has closed. It cannot be empty at this point, because the
    // branch above returned for that case; calling an empty std::function would throw.
    if (showAlert(title, informative, {kShowOlderBarButton, "OK"}) == platform::kAlertFirstButton) showOlderBar();
    return true;
}

void reportDocumentNotOpened(const std::filesystem::path& path, const std::string& why) {
    // The replacement also keeps the next line valid, since back() on an empty string is
    // undefined.
    std::string reason = why.empty() ? std::string("it could not be read") : why;
    // The alert adds its own full stop after the reason: "the disk is full." loses its stop here,
    // so the text does not end up with two.
    if (reason.back() == '.') reason.pop_back();
    showAlert("Preset document not opened", "\"" + platform::isolatedName(path.filename().string()) + "\" was not opened: " + reason +
                                                ". No presets were added; the stored presets are unchanged.");
}

void reportPresetsNotAdded(const std::string& why) { showAlert("No preset was added", why); }

// Each report gets a log line of its own, but all of them share one alert, so the user answers
// once. Two reports give two paragraphs with a blank line between them and none before the first.
void reportSetAsidePresets(const std::vector<SetAsideReport>& reports) {
    if (reports.empty()) return;
    std::string informative;
    for (const auto& r : reports) {
        const std::string sentence = setAsideSentence(r);
        log("[PresetManager] " + sentence);
        informative += (informative.empty() ? "" : "\n\n") + sentence;
    }
    showAlert("Some stored presets were not loaded", informative);
}

}  // namespace nw
