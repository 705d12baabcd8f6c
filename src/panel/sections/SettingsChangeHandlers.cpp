#include "panel/sections/SettingsChangeHandlers.h"

#include "platform/DispatchQueue.h"

namespace nw {

SettingsChangeHandlers::~SettingsChangeHandlers() {
    for (auto& e : entries_) e.stop();
}

void SettingsChangeHandlers::scheduleUpdate() {
    if (scheduled_) return;
    scheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::async([this, alive] {
        if (!alive.expired() && scheduled_) update();
    });
}

void SettingsChangeHandlers::flush() {
    if (scheduled_) update();
}

void SettingsChangeHandlers::update() {
    scheduled_ = false;
    // Every change is judged first; what the handlers change goes to the next update.
    std::vector<const Entry*> changed;
    for (const auto& e : entries_)
        if (e.take()) changed.push_back(&e);
    for (const auto* e : changed) e->handler();
}

}  // namespace nw
