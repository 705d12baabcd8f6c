#pragma once
// Pasteboards: named stores of typed data that the program's views exchange, the general
// pasteboard and the one drag sessions carry. Types are the platform's type names (plain text is
// "public.utf8-plain-text") or the program's own strings ("dragAndDropRowIdentifier").
//
// Declaring types (declareTypes) clears the contents and allows exactly those types to be set;
// after clearContents any type may be set. Every clearing or declaring raises the change count.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nw::platform {

namespace PasteboardType {
inline constexpr const char* string = "public.utf8-plain-text";
inline constexpr const char* fileURL = "public.file-url";
}  // namespace PasteboardType

class Pasteboard {
 public:
  using Bytes = std::vector<std::uint8_t>;

  /// The general (copy and paste) pasteboard.
  static Pasteboard& general();
  /// The pasteboard of drag sessions.
  static Pasteboard& drag();

  explicit Pasteboard(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  /// Clears the contents and declares the types that may be set; `owner` is kept for
  /// identification only. Returns the new change count.
  int declareTypes(std::vector<std::string> types, const void* owner = nullptr);
  /// Clears the contents (any type may be set afterwards). Returns the new change count.
  int clearContents();
  /// False when types were declared and `type` is not one of them.
  bool setData(Bytes data, const std::string& type);
  bool setString(const std::string& text, const std::string& type = PasteboardType::string);

  std::optional<Bytes> dataForType(const std::string& type) const;
  std::optional<std::string> stringForType(const std::string& type = PasteboardType::string) const;
  /// The types that hold data, in the order they were set.
  std::vector<std::string> types() const;
  /// The first of `wanted` that the pasteboard holds.
  std::optional<std::string> availableTypeFromArray(const std::vector<std::string>& wanted) const;
  int changeCount() const { return changeCount_; }
  const void* owner() const { return owner_; }

 private:
  std::string name_;
  std::vector<std::pair<std::string, Bytes>> items_;
  std::optional<std::vector<std::string>> declared_;
  const void* owner_ = nullptr;
  int changeCount_ = 0;
};

}  // namespace nw::platform
