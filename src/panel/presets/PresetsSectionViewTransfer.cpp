// Preset files: exporting the list into one file and importing the presets of chosen files.
#include <string>

#include "app/AppCoordinator.h"
#include "panel/presets/PresetsSectionView.h"
#include "platform/AtomicFile.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Screen.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"

namespace nw {

using platform::Uuid;

namespace {
// The result alerts of export and import are German, word for word as users know them.
std::string presetCount(std::size_t n) { return std::to_string(n) + " Preset(s)"; }
constexpr const char* kExportFailed = "Export fehlgeschlagen";
}  // namespace

PresetDataList PresetsSectionView::exportRecords() const {
    PresetDataList records;
    // What the older record cannot hold travels beside it in the file.
    auto add = [&](const PresetDataSnapshot& p) {
        records.push_back(std::make_shared<PresetData>(p.title, p.id, p.preset.makeLegacyPreset()));
        records.back()->fieldsBeyondRecord = p.preset.fieldsBeyondLegacy();
    };
    for (const auto& e : entries_) {
        if (e.isPreset())
            add(e.presetValue());
        else
            for (const auto& p : e.groupValue().presets) add(p);
    }
    return records;
}

void PresetsSectionView::exportPresets(platform::ModalResponse response, const std::filesystem::path& url,
                                       const PresetDataList& records) {
    if (response != platform::kModalResponseOK || url.empty()) return;
    const platform::PlistData bytes = archivePresetFile(records);
    if (bytes.empty()) {
        platform::Log::error("[Presets] Export: Archiv konnte nicht erstellt werden");
        showAlert(kExportFailed, "The presets could not be archived.");
        return;
    }
    // A file that the import would refuse is no backup: the list is written only when it reads again.
    if (records.size() > kMaxPresetRecords || bytes.size() > kMaxPresetFileBytes) {
        const std::string why = std::to_string(records.size()) + " presets in " + std::to_string(bytes.size()) +
                                " bytes; a preset file holds at most " + std::to_string(kMaxPresetRecords) +
                                " presets in " + std::to_string(kMaxPresetFileBytes) + " bytes";
        platform::Log::error("[Presets] Export abgelehnt, die Datei wäre nicht wieder importierbar: " + why);
        showAlert(kExportFailed, "The file could not be imported again (" + why + "); nothing was written.");
        return;
    }
    // Written beside the target and renamed over it: a failed write leaves the old file whole.
    const platform::AtomicFileResult written = platform::writeFileAtomically(url, bytes);
    if (!written) {
        platform::Log::error("[Presets] Export fehlgeschlagen: " + written.message);
        showAlert(kExportFailed, written.message);
        return;
    }
    showAlert(presetCount(records.size()) + " exportiert",
              "Gespeichert als " + platform::isolatedName(url.filename().string()) + ".");
}

void PresetsSectionView::importPresets(platform::ModalResponse response, const std::vector<std::filesystem::path>& urls) {
    if (response != platform::kModalResponseOK || urls.empty()) return;
    std::size_t imported = 0;
    std::vector<std::string> failed;
    bool listFull = false;
    // The list holds at most as many presets as one preset file: a file whose presets do not fit
    // is not imported at all.
    std::size_t inList = 0;
    for (const auto& e : entries_) inList += e.isPreset() ? 1 : e.groupValue().presets.size();
    for (const auto& url : urls) {
        DocumentError error;
        const auto records = Document::readPresetList(url, &error);
        if (!records) {
            platform::Log::error("[Presets] Import von " + url.filename().string() +
                                 " fehlgeschlagen: " + error.localizedDescription);
            failed.push_back(url.filename().string());  // the reason is in the log line
            continue;
        }
        std::size_t usable = 0;
        for (const auto& record : *records) usable += record->preset != nullptr;
        if (inList + usable > kMaxPresetRecords) {
            platform::Log::error("[Presets] Import von " + url.filename().string() + " abgelehnt: " +
                                 std::to_string(usable) + " Presets passen nicht mehr in die Liste (" +
                                 std::to_string(inList) + " von höchstens " + std::to_string(kMaxPresetRecords) + ")");
            failed.push_back(url.filename().string());
            listFull = true;
            continue;
        }
        inList += usable;
        for (const auto& record : *records) {
            if (!record->preset) continue;
            PresetDataSnapshot preset;
            preset.id = Uuid::random();
            preset.title = record->title.value_or("Untitled");
            preset.preset = PresetSnapshot::fromLegacyPreset(*record->preset, record->fieldsBeyondRecord);
            recenterOffscreenPoints(preset.preset);
            entries_.push_back(PresetListEntry::preset(std::move(preset)));
            ++imported;
        }
    }
    // A refused save is the outcome the user hears of (every time, since no success alert
    // stands in for it): the presets show in the list but are not stored.
    const bool stored = imported == 0 || save(true);
    refresh();
    if (failed.empty()) {
        if (stored && imported > 0)
            showAlert(presetCount(imported) + " importiert", "Die Presets wurden als Top-Level-Eintraege hinzugefuegt.");
        return;
    }
    std::string names;
    // Each file's name set apart from the list and the line around it.
    for (const auto& name : failed) names += (names.empty() ? "" : ", ") + platform::isolatedName(name);
    showAlert("Import teilweise fehlgeschlagen",
              presetCount(imported) + " importiert.\nFehler bei: " + names +
                  (listFull ? "\nDie Liste fasst höchstens " + std::to_string(kMaxPresetRecords) + " Presets." : ""));
}

void PresetsSectionView::recenterOffscreenPoints(PresetSnapshot& snapshot) {
    const auto screens = platform::Screen::screens();
    if (screens.empty()) return;
    const platform::Rect first = screens.front()->frame();
    const platform::Point centre{first.midX(), first.midY()};
    auto recenter = [&](const RulerPointList& points) {
        if (points.empty() || !points.front()) return;
        const platform::Point f = points.front()->position;
        if (isPointOnAnyScreen(f)) return;
        const double dx = centre.x - f.x, dy = centre.y - f.y;
        for (const auto& p : points)
            if (p) p->position = platform::Point{p->position.x + dx, p->position.y + dy};
    };
    if (snapshot.oneLockRulerPoint) recenter(RulerPointList{snapshot.oneLockRulerPoint});
    for (auto* set : {&snapshot.twoLockRulerPoints, &snapshot.bendyRulerPoints, &snapshot.circularRulerPoints,
                      &snapshot.perspectiveOnePointData, &snapshot.perspectiveTwoPointData,
                      &snapshot.perspectiveThreePointData})
        if (*set) recenter(**set);
}

}  // namespace nw
