#pragma once
// The Frame and Grid section over the overlay controller's fixture: its own settings, coordinator
// (whose saves refresh the engine and push into the overlay) and overlay view, reached by the
// section through the panel host. Saves are counted; the section's widgets are driven with
// synthetic mouse and key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>
#include <string>

#include "panel/controls/PanelNumberField.h"
#include "panel/controls/PanelTokens.h"
#include "panel/controls/PopUpMenuButton.h"
#include "panel/sections/support/OverlaySectionFixture.h"
#include "panel/sections/GridsSectionView.h"
#include "panel/sections/SectionTile.h"
#include "platform/ui/Menu.h"
#include "panel/support/FieldInput.h"
#include "panel/support/PanelClicks.h"

namespace nw::test {

class GridsSectionFixture : public OverlaySectionFixture {
protected:
    ~GridsSectionFixture() override {
        view.reset();
        platform::MainQueue::drain();
        platform::Menu::setTestResponder({});
    }

    GridsSectionView& open(bool expanded = true) {
        view = std::make_unique<GridsSectionView>(expanded, *settings);
        view->resize(230, 600);
        view->show();
        settle();
        saves = 0;
        return *view;
    }
    // Runs the main queue: the section follows the settings, its change handlers run.
    void settle() {
        platform::MainQueue::drain();
        if (view) view->adjustSize();
    }

    template <class T = QWidget>
    T* child(const char* name) const {
        auto* w = view->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool shown(const char* name) const {
        auto* w = child(name);
        return w && w->isVisibleTo(view.get());
    }
    SectionTile* tile(const char* name) const { return child<SectionTile>(name); }
    IntDragField* field(const char* name) const { return child<IntDragField>(name); }
    std::string text(const char* name) const { return field(name)->field()->text(); }

    void clickTile(const char* name) {
        click(child<QWidget>(name));
        settle();
    }
    // Types the text into the field and presses Return.
    void type(const char* name, const std::string& typed) {
        typeInto(field(name)->field(), typed);
        settle();
    }
    // Presses on the field, moves the pointer sideways through `xs` (points from the press) and
    // releases at the last one.
    void drag(const char* name, const std::vector<double>& xs) {
        scrubField(field(name)->field(), xs);
        settle();
    }
    // Opens the pop-up menu and chooses the item with the title; notes the font the menu has.
    void choose(const char* menu, const std::string& title) {
        platform::Menu::setTestResponder([this, title](const platform::Menu& m) -> std::optional<int> {
            menuFont = m.font();
            for (int i = 0; i < m.numberOfItems(); ++i)
                if (m.itemAt(i)->title() == title && m.itemAt(i)->isEnabled()) return i;
            ADD_FAILURE() << "no item " << title;
            return std::nullopt;
        });
        click(child<QWidget>(menu));
        settle();
    }
    std::vector<std::string> menuTitles(const char* menu) const {
        std::vector<std::string> out;
        for (const auto& e : child<PopUpMenuButton>(menu)->entries())
            if (e.kind == PopupMenuEntry::Kind::item) out.push_back(e.title);
        return out;
    }

    std::unique_ptr<GridsSectionView> view;
    std::optional<QFont> menuFont;  // of the menu `choose` opened last; none: the toolkit's
};

}  // namespace nw::test
