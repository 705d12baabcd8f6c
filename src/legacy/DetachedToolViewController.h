#pragma once
// A tool popover's controller in a torn-off window: the same content in the detached container,
// with a close button at the top left and the window moved by drags on the background (not on
// the tool buttons). The controller needs kContentSize, buildContent(root) and toolButtons().
#include <memory>
#include <vector>

#include "legacy/DetachedWindowDragging.h"
#include "legacy/MenuButton.h"
#include "legacy/PopupContainerView.h"
#include "platform/ui/Window.h"

namespace nw {

template <class Controller>
class DetachedToolViewController : public Controller {
public:
    using Controller::Controller;
    DetachedWindowDragging dragging;

    void viewDidLoad() override {
        Controller::viewDidLoad();
        dragging.closeButton->delegate = this;
        dragging.closeButton->type = MenufunctionalityType::CloseWindow;
    }
    void didPressMenuButton(MenuButton& sender) override {
        if (sender.type == MenufunctionalityType::CloseWindow) {
            if (auto* w = this->view()->window()) w->close();
            return;
        }
        Controller::didPressMenuButton(sender);
    }

protected:
    std::shared_ptr<platform::View> loadView() override {
        auto root = std::make_shared<PopupContainerViewDetached>(platform::Rect{{0, 0}, Controller::kContentSize});
        this->buildContent(*root);
        dragging.install(*root, [this] {
            const auto buttons = this->toolButtons();
            return std::vector<const platform::View*>(buttons.begin(), buttons.end());
        });
        return root;
    }
};

}  // namespace nw
