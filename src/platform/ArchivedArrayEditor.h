#pragma once
// A keyed archive whose root is an array of objects (a stored list), changed without archiving
// again what it already holds: elements that stay keep their archived objects and are named in
// the new root array by their UIDs, new elements are archived alone and added after them, and the
// root array, "$objects" and the archive dictionary are written anew. What the list no longer
// holds stays in the file, unreached, until the caller writes the archive whole again; readers
// take the file as any other keyed archive.
//
// One thread at a time (an editor belongs to one stored value); it may be opened and made ready
// on another thread than the one that edits.
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/KeyedArchive.h"
#include "platform/PropertyListBinary.h"

namespace nw::platform {

class ArchivedArrayEditor {
public:
    // Nothing when the bytes are not a binary keyed archive of this program's writer whose root
    // is an array.
    static std::optional<ArchivedArrayEditor> open(PlistData bytes);

    // The UIDs of the root array's elements, in order.
    const std::vector<std::uint64_t>& elements() const { return elements_; }
    // One element of the new root array: one archived already (its UID, from elements()) or a
    // value to archive now.
    using Element = std::variant<std::uint64_t, ArchiveValue>;
    // The archive with the root array made of `elements`, as a value to store (data); null when
    // it cannot be made this way (an unknown UID, a value that does not archive, a file that
    // cannot take more objects): then the editor is as it was. Afterwards elements() names the
    // new root array.
    std::shared_ptr<const PropertyList> edit(const std::vector<Element>& elements);
    // Makes the memory that the next edits write ready now (on the thread that opened the editor,
    // off the one that edits): the room the file grows into and the buffer of the next archive.
    // Each edit then has the buffer of the one after it made ready on another thread, holding
    // what the two archives share already. Without it, edits work the same, only slower for a
    // large file.
    void prepareForEdits();

    // Storage for an archive, its pages present, and what it holds already of the archive that
    // will be written into it.
    struct Spare {
        PlistData bytes;             // its first `bytes.size()` bytes are those of the archive
        PlistData table;             // the first entries of the archive's offset table
        unsigned offsetSize = 0;     // bytes of each of those entries
    };

private:
    explicit ArchivedArrayEditor(binary_plist::Appender file) : file_(std::move(file)) {}
    void objectsRoom(std::size_t more);
    Spare takeSpare();
    void prepareSpare(std::size_t capacity, std::shared_ptr<const PropertyList> archive, bool now);

    binary_plist::Appender file_;
    std::vector<std::uint64_t> objects_;  // the file object of each archived object that stays, by UID
    std::uint64_t kept_ = 0;              // file objects before those written anew at every edit
    std::vector<std::uint64_t> elements_;
    Spare spare_;                          // made ready for the next archive
    std::future<Spare> nextSpare_;         // the same, being made on another thread
};

}  // namespace nw::platform
