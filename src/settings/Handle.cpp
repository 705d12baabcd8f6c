/*
 * Reads a handle with the inherited break point reader, so lineSelected and lineLength keep their
 * defaults.
 */
#include "settings/Handle.h"

namespace nw {

std::shared_ptr<Handle> Handle::fromJson(const platform::JsonDecoder& d) {
    auto h = std::make_shared<Handle>();
    h->readJson(d);
    return h;
}

}  // namespace nw
