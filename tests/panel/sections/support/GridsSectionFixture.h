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

#include "app/OverlayViewControllerFixture.h"
#include "panel/controls/PanelNumberField.h"
#include "panel/controls/PopUpMenuButton.h"
#include "panel/main/PanelHost.h"
#include "panel/sections/GridsSectionView.h"
#include "panel/sections/SectionTile.h"
#include "platform/ui/Menu.h"
#include "panel/support/PanelClicks.h"

namespace nw::test {

class GridsSectionFixture : public OverlayControllerFixture {
protected:
    GridsSectionFixture() {
        load();
        coordinator->installSettingsHooks();
        auto& hooks = settings->hooks();
        hooks.applySettings = [this, push = hooks.applySettings] {
            ++saves;
            push();
        };
        PanelHost::shared() = PanelHost{};
        PanelHost::shared().overlayView = [this]() -> OverlayView* {
            return controller ? &controller->overlayView() : nullptr;
        };
    }
    ~GridsSectionFixture() override {
        view.reset();
        platform::MainQueue::drain();
        platform::Menu::setTestResponder({});
        PanelHost::shared() = PanelHost{};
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
        QLineEdit* edit = field(name)->field()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        for (char c : typed) {
            QKeyEvent press(QEvent::KeyPress, int(QChar(c).toUpper().unicode()), Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(edit, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        edit->clearFocus();
        settle();
    }
    // Presses on the field, moves the pointer sideways through `xs` (points from the press) and
    // releases at the last one.
    void drag(const char* name, const std::vector<double>& xs) {
        PanelNumberField* f = field(name)->field();
        const QPointF start(f->width() / 2.0, f->height() / 2.0);
        QWidget* layer = f->childAt(start.toPoint());
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer, f->lineEdit());
        const QPointF at = layer->mapFrom(f, start);
        sendMouse(layer, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        for (double x : xs) sendMouse(layer, QEvent::MouseMove, at + QPointF(x, 0), Qt::NoButton, Qt::LeftButton);
        sendMouse(layer, QEvent::MouseButtonRelease, at + QPointF(xs.empty() ? 0 : xs.back(), 0), Qt::LeftButton,
                  Qt::NoButton);
        settle();
    }
    // Opens the pop-up menu and chooses the item with the title.
    void choose(const char* menu, const std::string& title) {
        platform::Menu::setTestResponder([title](const platform::Menu& m) -> std::optional<int> {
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

    platform::UserDefaults& stored() { return settings->defaults(); }
    OverlayView& overlay() { return controller->overlayView(); }

    std::unique_ptr<GridsSectionView> view;
    int saves = 0;
};

}  // namespace nw::test
