#pragma once
// The software-update controller until the update binding lands: created once, started at once,
// with nothing to check against.
namespace nw::standin {

class UpdaterController final {
public:
    UpdaterController();
    bool started() const { return started_; }

private:
    bool started_ = false;
};

}  // namespace nw::standin
