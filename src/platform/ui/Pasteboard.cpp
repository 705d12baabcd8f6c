/*
 * Holds typed byte strings in an ordered list in the program's own memory, one list per
 * pasteboard. A writer first declares types or clears, which drops the old data and raises the
 * change count, then sets the data type by type. Readers get copies, and setting data leaves the
 * count as it was.
 */
#include "platform/ui/Pasteboard.h"

#include <algorithm>

namespace nw::platform {

Pasteboard& Pasteboard::general() {
  static Pasteboard board("Apple CFPasteboard general");
  return board;
}

Pasteboard& Pasteboard::drag() {
  static Pasteboard board("Apple CFPasteboard drag");
  return board;
}

int Pasteboard::declareTypes(std::vector<std::string> types, const void* owner) {
  items_.clear();
  declared_ = std::move(types);
  owner_ = owner;
  return ++changeCount_;
}

int Pasteboard::clearContents() {
  items_.clear();
  declared_.reset();
  owner_ = nullptr;
  return ++changeCount_;
}

bool Pasteboard::setData(Bytes data, const std::string& type) {
  // An empty declared list refuses every type, while no list at all lets any type in.
  if (declared_ && std::find(declared_->begin(), declared_->end(), type) == declared_->end()) return false;
  for (auto& [t, bytes] : items_) {
    if (t == type) {
      // Data set again for a type keeps that type's first place in the order.
      bytes = std::move(data);
      return true;
    }
  }
  items_.emplace_back(type, std::move(data));
  return true;
}

bool Pasteboard::setString(const std::string& text, const std::string& type) {
  return setData(Bytes(text.begin(), text.end()), type);
}

std::optional<Pasteboard::Bytes> Pasteboard::dataForType(const std::string& type) const {
  for (const auto& [t, bytes] : items_)
    if (t == type) return bytes;
  return std::nullopt;
}

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const {
  auto data = dataForType(type);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

std::vector<std::string> Pasteboard::types() const {
  std::vector<std::string> out;
  for (const auto& item : items_) out.push_back(item.first);
  return out;
}

// The caller's order decides, not the board's: with text set before a file URL, asking for
// {fileURL, string} gives the file URL's type.
std::optional<std::string> Pasteboard::availableTypeFromArray(const std::vector<std::string>& wanted) const {
  for (const auto& w : wanted)
    for (const auto& item : items_)
      if (item.first == w) return w;
  return std::nullopt;
}

}  // namespace nw::platform
