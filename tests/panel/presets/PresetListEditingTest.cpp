// The preset list's moves, folder operations and drop rules on a fixed list, and the scroll
// geometry of the section: what each operation leaves in the list, whether it counts as
// performed and whether the list was stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/AppCoordinator.h"
#include "overlay/support/QtTestApplication.h"
#include "panel/presets/PresetListRow.h"
#include "panel/presets/PresetsSectionView.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Updater.h"
#include "presets/PresetManager.h"
#include "presets/PresetSetAside.h"
#include "settings/SettingsStore.h"
#include "support/TempDataHome.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Uuid;
using Kind = PresetTransferPayload::Kind;

// Lines as in the section: "P1", "F1", "  A" (a member), "F1 (closed)".
std::vector<std::string> outline(const std::vector<PresetListEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) {
        if (e.isPreset()) {
            lines.push_back(e.presetValue().title);
            continue;
        }
        lines.push_back(e.groupValue().name + (e.groupValue().collapsed ? " (closed)" : ""));
        for (const auto& p : e.groupValue().presets) lines.push_back("  " + p.title);
    }
    return lines;
}

PresetDataSnapshot preset(const std::string& title) {
    PresetDataSnapshot p;
    p.id = Uuid::random();
    p.title = title;
    return p;
}

class PresetListEditingTest : public ::testing::Test {
public:  // the case tables' functions take the fixture
    PresetListEditingTest()
        : settings(&platform::UserDefaults::standard()), presets(&platform::UserDefaults::standard()),
          coordinator(settings) {
        test::ensureQtApplication();
        coordinator.setPresetManager(&presets);
        // [P1, F1 {A, B}, P2, F2 {C}, F3 {}]
        PresetGroup f1{Uuid::random(), "F1", false, {preset("A"), preset("B")}};
        PresetGroup f2{Uuid::random(), "F2", true, {preset("C")}};
        PresetGroup f3{Uuid::random(), "F3", false, {}};
        presets.saveEntries({PresetListEntry::preset(preset("P1")), PresetListEntry::group(f1),
                             PresetListEntry::preset(preset("P2")), PresetListEntry::group(f2),
                             PresetListEntry::group(f3)});
        view = std::make_unique<PresetsSectionView>(&coordinator);
        for (const auto& e : view->entries()) {
            ids[e.isPreset() ? e.presetValue().title : e.groupValue().name] = e.id();
            if (e.isGroup())
                for (const auto& p : e.groupValue().presets) ids[p.title] = p.id;
        }
    }

    PresetTransferPayload payload(const std::string& name, Kind kind) { return {ids.at(name), name, kind}; }
    PresetDataSnapshot presetNamed(const std::string& name) {
        for (const auto& e : view->entries()) {
            if (e.isPreset() && e.presetValue().title == name) return e.presetValue();
            if (e.isGroup())
                for (const auto& p : e.groupValue().presets)
                    if (p.title == name) return p;
        }
        throw std::runtime_error("no preset " + name);
    }
    PresetGroup groupNamed(const std::string& name) {
        for (const auto& e : view->entries())
            if (e.isGroup() && e.groupValue().name == name) return e.groupValue();
        throw std::runtime_error("no folder " + name);
    }
    bool stored() const { return platform::UserDefaults::standard().objectForKey(PresetManager::entriesKey).has_value(); }

    test::TempDefaults temp;
    SettingsStore settings;
    PresetManager presets;
    AppCoordinator coordinator;
    std::unique_ptr<PresetsSectionView> view;
    std::map<std::string, Uuid> ids;
};

TEST_F(PresetListEditingTest, DropRules) {
    using Self = PresetListEditingTest;
    struct Case {
        const char* name;
        std::function<bool(Self&)> drop;
        bool performed;
        std::vector<std::string> after;
    };
    const std::vector<std::string> unchanged{"P1", "F1", "  A", "  B", "P2", "F2 (closed)", "  C", "F3"};
    const std::vector<Case> cases{
        {"preset on the next preset: order kept, performed",
         [](Self& t) { return t.view->dropOnPresetRow({t.payload("A", Kind::preset)}, t.presetNamed("B"), true); }, true,
         unchanged},
        {"preset on a preset further down lands above it",
         [](Self& t) { return t.view->dropOnPresetRow({t.payload("P1", Kind::preset)}, t.presetNamed("P2"), false); },
         true, {"F1", "  A", "  B", "P1", "P2", "F2 (closed)", "  C", "F3"}},
        {"last member on the top-level preset after the folder",
         [](Self& t) { return t.view->dropOnPresetRow({t.payload("B", Kind::preset)}, t.presetNamed("P2"), false); },
         true, {"P1", "F1", "  A", "B", "P2", "F2 (closed)", "  C", "F3"}},
        {"preset on its own row: refused",
         [](Self& t) { return t.view->dropOnPresetRow({t.payload("P1", Kind::preset)}, t.presetNamed("P1"), false); },
         false, unchanged},
        {"member on its own folder's header: last of the folder",
         [](Self& t) { return t.view->dropOnGroupHeader({t.payload("A", Kind::preset)}, t.groupNamed("F1")); }, true,
         {"P1", "F1", "  B", "  A", "P2", "F2 (closed)", "  C", "F3"}},
        {"preset on a closed folder: last member, the folder opens",
         [](Self& t) { return t.view->dropOnGroupHeader({t.payload("P1", Kind::preset)}, t.groupNamed("F2")); }, true,
         {"F1", "  A", "  B", "P2", "F2", "  C", "  P1", "F3"}},
        {"only member out of a folder leaves it empty",
         [](Self& t) { return t.view->dropOnEndZone({t.payload("C", Kind::preset)}); }, true,
         {"P1", "F1", "  A", "  B", "P2", "F2 (closed)", "F3", "C"}},
        {"folder on a member row: refused",
         [](Self& t) { return t.view->dropOnPresetRow({t.payload("F2", Kind::group)}, t.presetNamed("A"), true); },
         false, unchanged},
        {"folder on a top-level preset",
         [](Self& t) { return t.view->dropOnPresetRow({t.payload("F2", Kind::group)}, t.presetNamed("P1"), false); },
         true, {"F2 (closed)", "  C", "P1", "F1", "  A", "  B", "P2", "F3"}},
        {"folder on its own header: refused",
         [](Self& t) { return t.view->dropOnGroupHeader({t.payload("F1", Kind::group)}, t.groupNamed("F1")); }, false,
         unchanged},
        {"folder on the next folder's header: order kept, performed",
         [](Self& t) { return t.view->dropOnGroupHeader({t.payload("F2", Kind::group)}, t.groupNamed("F3")); }, true,
         unchanged},
        {"last entry on the end strip: performed",
         [](Self& t) { return t.view->dropOnEndZone({t.payload("F3", Kind::group)}); }, true, unchanged},
        {"folder to the end",
         [](Self& t) { return t.view->dropOnEndZone({t.payload("F1", Kind::group)}); }, true,
         {"P1", "P2", "F2 (closed)", "  C", "F3", "F1", "  A", "  B"}},
        {"several items: only the first moves",
         [](Self& t) {
             return t.view->dropOnEndZone({t.payload("P1", Kind::preset), t.payload("P2", Kind::preset)});
         },
         true, {"F1", "  A", "  B", "P2", "F2 (closed)", "  C", "F3", "P1"}},
        {"no items: refused", [](Self& t) { return t.view->dropOnEndZone({}); }, false, unchanged},
        {"unknown id: refused",
         [](Self& t) { return t.view->dropOnEndZone({{Uuid::random(), "P1", Kind::preset}}); }, false, unchanged},
        {"a folder's id as a preset: refused",
         [](Self& t) { return t.view->dropOnEndZone({{t.ids.at("F1"), "F1", Kind::preset}}); }, false, unchanged},
        {"a preset's id as a folder: refused",
         [](Self& t) { return t.view->dropOnPresetRow({{t.ids.at("P2"), "P2", Kind::group}}, t.presetNamed("P1"), false); },
         false, unchanged},
    };
    const auto initial = view->entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presets.saveEntries(initial);
        view->reloadEntries();
        platform::UserDefaults::standard().removeObjectForKey(PresetManager::entriesKey);
        EXPECT_EQ(c.drop(*this), c.performed);
        EXPECT_EQ(outline(view->entries()), c.after);
        // Performed drops store the list once; refused ones store nothing.
        EXPECT_EQ(stored(), c.performed);
        if (c.performed) {
            EXPECT_EQ(outline(presets.loadEntries()), c.after);
        }
        EXPECT_FALSE(view->dropTargetID());
        EXPECT_FALSE(view->dropAtEnd());
    }
}

TEST_F(PresetListEditingTest, DroppedTextIsTakenOnlyAsAnItemOfThisList) {
    const Uuid p1 = ids.at("P1");
    const std::string good = PresetTransferPayload{p1, "P1", Kind::preset}.jsonText();
    EXPECT_EQ(good, R"({"id":")" + p1.string() + R"(","kind":"preset","title":"P1"})");
    struct Case {
        const char* name;
        std::string text;
        bool taken;
    };
    const std::vector<Case> cases{
        {"a payload of this list", good, true},
        {"lower-case id", R"({"kind":"preset","title":"x","id":")" + QString::fromStdString(p1.string()).toLower().toStdString() + R"("})", true},
        {"a member of a folder", PresetTransferPayload{ids.at("A"), "A", Kind::preset}.jsonText(), true},
        {"a folder", PresetTransferPayload{ids.at("F1"), "F1", Kind::group}.jsonText(), true},
        {"an id of no item", PresetTransferPayload{Uuid::random(), "P1", Kind::preset}.jsonText(), false},
        {"a member's id as a folder", PresetTransferPayload{ids.at("A"), "A", Kind::group}.jsonText(), false},
        {"unknown kind", R"({"id":")" + p1.string() + R"(","title":"P1","kind":"folder"})", false},
        {"no title", R"({"id":")" + p1.string() + R"(","kind":"preset"})", false},
        {"id not a UUID", R"({"id":"P1","title":"P1","kind":"preset"})", false},
        {"plain words", "Preset 1", false},
        {"an array", "[" + good + "]", false},
        {"very long text", good + std::string(100000, ' '), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(view->dropItems(c.text).size(), c.taken ? 1u : 0u);
    }

    // Text dropped from elsewhere onto a row goes the same way.
    view->show();
    view->refresh();
    auto* target = view->rowFor(ids.at("P2"));
    ASSERT_NE(target, nullptr);
    auto dropText = [&](const std::string& text) {
        QMimeData mime;
        mime.setText(QString::fromStdString(text));
        // As the window system delivers it: the drag enters the row, then drops on it.
        QDragEnterEvent enter(QPoint(20, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_EQ(view->dropTargetID(), ids.at("P2"));
        QDropEvent drop(QPointF(20, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_FALSE(view->dropTargetID());
        return drop.isAccepted();
    };
    const auto before = outline(view->entries());
    EXPECT_FALSE(dropText(PresetTransferPayload{Uuid::random(), "P1", Kind::preset}.jsonText()));
    EXPECT_EQ(outline(view->entries()), before);
    EXPECT_TRUE(dropText(PresetTransferPayload{ids.at("A"), "A", Kind::preset}.jsonText()));
    EXPECT_EQ(outline(view->entries()),
              (std::vector<std::string>{"P1", "F1", "  B", "A", "P2", "F2 (closed)", "  C", "F3"}));
}

TEST_F(PresetListEditingTest, FolderOperationsAndRenaming) {
    // A name of blanks ends the rename without storing anything.
    view->beginGroupRename(ids.at("F1"));
    EXPECT_EQ(view->editingName(), "F1");
    view->setEditingName(" \t ");
    platform::UserDefaults::standard().removeObjectForKey(PresetManager::entriesKey);
    view->commitGroupRename(ids.at("F1"));
    EXPECT_FALSE(view->editingID());
    EXPECT_FALSE(stored());
    EXPECT_EQ(groupNamed("F1").name, "F1");
    // An unchanged name is stored all the same.
    view->beginGroupRename(ids.at("F1"));
    view->commitGroupRename(ids.at("F1"));
    EXPECT_TRUE(stored());
    // Starting another rename drops the first edit.
    view->beginRename(ids.at("A"));
    view->setEditingName("changed");
    view->beginGroupRename(ids.at("F2"));
    EXPECT_EQ(view->editingID(), ids.at("F2"));
    EXPECT_EQ(view->editingName(), "F2");
    view->cancelRename();
    EXPECT_EQ(presetNamed("A").title, "A");
    // A member renamed in place; the last applied preset keeps its old title.
    presets.setLastActivePresetSnapshot(presetNamed("A"));
    view->beginRename(ids.at("A"));
    view->setEditingName(" Alpha\t");
    view->commitPresetRename(ids.at("A"));
    EXPECT_EQ(outline(presets.loadEntries()),
              (std::vector<std::string>{"P1", "F1", "  Alpha", "  B", "P2", "F2 (closed)", "  C", "F3"}));
    EXPECT_EQ(presets.lastActivePresetSnapshot()->title, "A");
    // Deleting a folder puts its members in its place; an empty one just goes.
    view->deleteGroup(ids.at("F1"));
    view->deleteGroup(ids.at("F3"));
    view->deleteGroup(ids.at("P1"));  // not a folder: nothing
    EXPECT_EQ(outline(presets.loadEntries()), (std::vector<std::string>{"P1", "Alpha", "B", "P2", "F2 (closed)", "  C"}));
}

// Spaces of any width at the ends of a new name go, as spaces and tabs do: a name of nothing but
// the spaces an input method types keeps the old name and stores nothing. Line breaks stay.
TEST_F(PresetListEditingTest, RenamesTrimSpacesOfEveryWidth) {
    const struct {
        const char* typed;
        const char* kept;  // nullptr: the old name stays and nothing is stored
    } cases[] = {
        {"\u00A0Beta\u3000", "Beta"},
        {"\u2009\tx y\u202F ", "x y"},
        {"\u3000\u3000", nullptr},
        {" \u00A0\u205F\u1680\u200A\t", nullptr},
        {"\u00A0\n", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const bool folder : {false, true}) {
            const auto name = [this, folder] {
                const auto& e = view->entries();
                return folder ? e[1].groupValue().name : e[0].presetValue().title;
            };
            const std::string old = name();
            presets.saveEntries(view->entries());  // a refused name leaves nothing stored
            if (folder) view->beginGroupRename(ids.at("F1"));
            else view->beginRename(ids.at("P1"));
            ASSERT_TRUE(view->editingID());
            view->setEditingName(c.typed);
            platform::UserDefaults::standard().removeObjectForKey(PresetManager::entriesKey);
            if (folder) view->commitGroupRename(ids.at("F1"));
            else view->commitPresetRename(ids.at("P1"));
            EXPECT_FALSE(view->editingID());
            EXPECT_EQ(name(), c.kept ? c.kept : old);
            EXPECT_EQ(stored(), c.kept != nullptr);
        }
    }
}

// Another program wrote a value nothing reads over the stored list, and there is no folder to set
// it aside in: the store refuses the section's saves. The user is told once, the list shown keeps
// every change, and the first save that goes through stores them all, the settings saved into a
// preset meanwhile included.
TEST_F(PresetListEditingTest, ASaveTheStoreRefusesIsToldOnceAndNothingIsLostOnceOneGoesThrough) {
    test::TempDataHome data;
    std::vector<std::string> alerts;
    platform::Alert::setTestResponder([&](const platform::Alert& a) {
        alerts.push_back(a.messageText());
        return platform::kAlertFirstButton;
    });
    auto& defaults = platform::UserDefaults::standard();
    const std::filesystem::path inTheWay = PresetSetAside::folder();
    std::filesystem::create_directories(inTheWay.parent_path());
    std::ofstream(inTheWay) << "a file where the folder belongs";
    defaults.setString(PresetManager::entriesKey, "written by another program");

    settings.setPositionPullSlider(0.9);
    settings.savePersistedSettings();
    view->saveCurrentSettings(presetNamed("P1"));
    view->beginRename(ids.at("P2"));
    view->setEditingName("Second");
    view->commitPresetRename(ids.at("P2"));
    EXPECT_EQ(alerts, std::vector<std::string>{"The preset list was not saved"}) << "told once, not at every change";
    EXPECT_EQ(presetNamed("Second").id, ids.at("P2")) << "the list shown keeps the change";
    EXPECT_EQ(presetNamed("P1").preset.positionPullSlider, 0.9);
    EXPECT_TRUE(defaults.objectForKey(PresetManager::entriesKey)->isString()) << "the other program's value stays";

    std::filesystem::remove(inTheWay);
    view->beginRename(ids.at("B"));
    view->setEditingName("Beta");
    view->commitPresetRename(ids.at("B"));
    EXPECT_EQ(alerts.size(), 1u);
    const auto stored = PresetManager(&defaults).loadEntries();
    EXPECT_EQ(outline(stored), (std::vector<std::string>{"P1", "F1", "  A", "  Beta", "Second", "F2 (closed)", "  C", "F3"}));
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0].presetValue().preset.positionPullSlider, 0.9) << "the settings saved into P1 while refused";
    platform::Alert::setTestResponder({});
}

// A row's context menu: saving only for the modified row; "Delete" looks destructive and deletes
// at once, with no question.
TEST_F(PresetListEditingTest, TheRowsContextMenu) {
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        const auto menu = view->presetContextMenu(presetNamed("P2"), modified);
        ASSERT_EQ(menu.size(), 4u);
        EXPECT_EQ(menu[0].title, "Save current settings to this preset");
        EXPECT_EQ(menu[0].enabled, modified);
        EXPECT_EQ(menu[1].title, "Rename");
        EXPECT_EQ(menu[2].kind, PopupMenuEntry::Kind::separator);
        EXPECT_EQ(menu[3].title, "Delete");
        for (std::size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(menu[i].destructive, i == 3) << i;
    }
    view->presetContextMenu(presetNamed("P2"), false)[3].action();
    EXPECT_EQ(outline(presets.loadEntries()), (std::vector<std::string>{"P1", "F1", "  A", "  B", "F2 (closed)", "  C", "F3"}));
}

TEST_F(PresetListEditingTest, ScrollingFormAndThumb) {
    view->show();
    // [P1, F1 {A, B}, P2, F2 (closed) {C}, F3] shows 7 rows.
    EXPECT_EQ(view->visibleRowCount(), 7);
    for (int i = 0; i < 3; ++i) view->addPreset();
    EXPECT_EQ(view->visibleRowCount(), 10);
    EXPECT_FALSE(view->needsScrolling());
    const int plain = view->scrollArea()->height();
    view->toggleGroupCollapsed(ids.at("F2"));  // its member makes 11
    EXPECT_TRUE(view->needsScrolling());
    EXPECT_EQ(view->scrollArea()->height(), 280);  // 10 rows of 28 points
    EXPECT_GT(plain, 280);                          // 10 rows and the end strip, at their own height

    struct Case {
        PanelScrollMetrics m;
        double thumbOffset, thumbHeight;
        bool below;
        bool topFade;
    };
    const std::vector<Case> cases{
        {{0, 0, 0}, 0, 20, false, false},                // before any report
        {{0, 200, 280}, 0, 280, false, false},           // content not taller: a full thumb
        {{0, 560, 280}, 0, 140, true, false},
        {{1, 560, 280}, 1.0 / 280 * 140, 140, true, false},  // scrolled by exactly 1 point: no top fade
        {{280, 560, 280}, 140, 140, false, true},
        {{279, 560, 280}, 279.0 / 280 * 140, 140, false, true},  // 1 point or less below: no fade
        {{278, 560, 280}, 278.0 / 280 * 140, 140, true, true},
        {{100, 5600, 280}, 100.0 / 5320 * 260, 20, true, true},   // never shorter than 20 points
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m.offsetY);
        view->reportScrollMetrics(c.m);
        const auto t = view->thumbMetrics();
        EXPECT_DOUBLE_EQ(t.thumbOffset, c.thumbOffset);
        EXPECT_DOUBLE_EQ(t.thumbHeight, c.thumbHeight);
        EXPECT_EQ(view->hasContentBelow(), c.below);
        // The mask: clear at an edge only where more of the list lies beyond it, opaque between.
        const QBrush mask = view->scrollFadeMask(280);
        ASSERT_TRUE(mask.gradient());
        const auto stops = mask.gradient()->stops();
        ASSERT_EQ(stops.size(), 4);
        EXPECT_EQ(stops.front().second.alpha() == 0, c.topFade);
        EXPECT_EQ(stops.back().second.alpha() == 0, c.below);
        EXPECT_DOUBLE_EQ(stops[1].first, 16.0 / 280);  // the band is 16 points
        EXPECT_EQ(stops[1].second.alpha(), 255);
    }
}

}  // namespace
}  // namespace nw
