#pragma once
// One editing section on its own, over its own settings and defaults, with a coordinator whose
// engine the saves refresh; counts the saves (each ends in the coordinator's settings push) and
// the engine refreshes. Views are laid out 240 pt wide on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "app/AppCoordinator.h"
#include "platform/ui/Updater.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/Menu.h"
#include "settings/SettingsStore.h"
#include "support/ManualTime.h"
#include "support/TempDefaults.h"

namespace nw::test {

class SectionFixture : public ::testing::Test {
protected:
    SectionFixture() {
        ensureQtApplication();
        platform::Color::setDarkAppearance(false);
        settings = std::make_unique<SettingsStore>(&platform::UserDefaults::standard());
        coordinator = std::make_unique<AppCoordinator>(*settings);
        SettingsStore::Hooks hooks;
        hooks.syncEngine = [this](SettingsStore& s) {
            ++syncs;
            coordinator->algorithmState.syncFromSettings(s);
        };
        hooks.applySettings = [this] { ++saves; };
        settings->setHooks(std::move(hooks));
    }
    ~SectionFixture() override {
        view.reset();
        settle();
        platform::Menu::setTestResponder({});
        platform::Color::setDarkAppearance(std::nullopt);
    }

    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    AlgorithmState& engine() { return coordinator->algorithmState; }

    // Takes the section, shows it and lays it out.
    template <class V>
    V& show(V* section) {
        view.reset(section);
        layOut();
        return *section;
    }
    // Runs queued rebuilds, deletes what they replaced and lays the view out again.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            platform::MainQueue::drain();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        layOut();
    }
    void layOut() {
        if (!view) return;
        view->setFixedWidth(240);
        view->show();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            view->adjustSize();
        }
    }

    // The first descendant of that type (the panel's widgets carry no meta-object of their own).
    template <class W>
    static W* find(QWidget* root) {
        for (auto* w : root->findChildren<QWidget*>())
            if (auto* hit = dynamic_cast<W*>(w)) return hit;
        return nullptr;
    }
    static void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(w, &e);
    }
    static void press(QWidget* w, QPointF at) { mouse(w, QEvent::MouseButtonPress, at); }
    static void move(QWidget* w, QPointF at) { mouse(w, QEvent::MouseMove, at, Qt::NoButton); }
    static void release(QWidget* w, QPointF at) {
        mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    static void click(QWidget* w, QPointF at) {
        press(w, at);
        release(w, at);
    }
    static void click(QWidget* w) { click(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }
    // A press, `steps` moves along the straight line and the release.
    static void drag(QWidget* w, QPointF from, QPointF to, int steps = 10) {
        press(w, from);
        for (int i = 1; i <= steps; ++i) move(w, from + (to - from) * (double(i) / steps));
        release(w, to);
    }
    static void rightClick(QWidget* w) {
        const QPoint at(w->width() / 2, w->height() / 2);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &e);
    }
    // Answers the next pop-ups with the item titled `title` (none: dismiss), recording every menu's
    // titles and check marks.
    void answerMenus(std::optional<std::string> title) {
        platform::Menu::setTestResponder([this, title](const platform::Menu& menu) -> std::optional<int> {
            lastMenu.clear();
            std::optional<int> chosen;
            for (int i = 0; i < menu.numberOfItems(); ++i) {
                const auto& item = *menu.itemAt(i);
                std::string row = item.isSeparator() ? "-" : item.title();
                if (item.state() == platform::ControlState::on) row += " *";
                lastMenu.push_back(row);
                if (title && item.title() == *title) chosen = i;
            }
            return chosen;
        });
    }

    TempDefaults temp;
    ManualTime time;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppCoordinator> coordinator;
    std::unique_ptr<QWidget> view;
    int saves = 0;
    int syncs = 0;
    std::vector<std::string> lastMenu;
};

}  // namespace nw::test
