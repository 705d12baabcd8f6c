#include "platform/ArchivedArrayEditor.h"

#include <algorithm>
#include <cstring>

#include "platform/DispatchQueue.h"

namespace nw::platform {

namespace {

// The value with every UID passed through `map`; false when one is outside it.
bool remapUids(PropertyList& value, const std::vector<std::uint64_t>& map) {
    if (value.isUid()) {
        const std::uint64_t u = value.asUid();
        if (u >= map.size()) return false;
        value = PlistUid{map[u]};
        return true;
    }
    if (value.isArray()) {
        for (auto& e : value.mutableArray())
            if (!remapUids(e, map)) return false;
    } else if (value.isDictionary()) {
        for (auto& e : value.mutableDictionary())
            if (!remapUids(e.second, map)) return false;
    }
    return true;
}

}  // namespace

std::optional<ArchivedArrayEditor> ArchivedArrayEditor::open(PlistData bytes) {
    auto file = binary_plist::Appender::open(std::move(bytes));
    if (!file) return std::nullopt;
    ArchivedArrayEditor editor(std::move(*file));
    const auto& f = editor.file_;
    const std::uint64_t top = f.topObject();
    const auto archiver = f.valueFor(top, "$archiver");
    const auto objects = f.valueFor(top, "$objects");
    const auto topDict = f.valueFor(top, "$top");
    if (!archiver || f.asciiString(*archiver) != "NSKeyedArchiver" || !objects || !topDict) return std::nullopt;
    const auto entries = f.container(*objects);
    const auto rootRef = f.valueFor(*topDict, "root");
    if (!entries || entries->isDictionary || !rootRef) return std::nullopt;
    const std::uint64_t root = f.uid(*rootRef).value_or(0);
    if (root == 0 || root >= entries->refs.size()) return std::nullopt;
    const auto members = f.valueFor(entries->refs[root], "NS.objects");
    const auto list = members ? f.container(*members) : std::nullopt;
    if (!list || list->isDictionary) return std::nullopt;
    editor.elements_.reserve(list->refs.size());
    for (const std::uint64_t ref : list->refs) {
        const auto u = f.uid(ref);
        if (!u || *u >= entries->refs.size()) return std::nullopt;
        editor.elements_.push_back(*u);
    }
    editor.objects_ = std::move(entries->refs);
    editor.kept_ = f.objectCount();
    return editor;
}

std::shared_ptr<const PropertyList> ArchivedArrayEditor::edit(const std::vector<Element>& elements) {
    // The new values, archived on their own: their objects follow those of the file.
    ArchiveValue::ArrayType values;
    for (const auto& e : elements) {
        if (const auto* v = std::get_if<ArchiveValue>(&e)) {
            values.push_back(*v);
        } else if (std::get<std::uint64_t>(e) == 0 || std::get<std::uint64_t>(e) >= objects_.size()) {
            return nullptr;
        }
    }
    PropertyList part;
    try {
        part = KeyedArchiver::archivedPropertyList(ArchiveValue(std::move(values)));
    } catch (const std::exception&) {
        return nullptr;
    }
    const PropertyList* partObjects = part.get("$objects");
    const PropertyList* partTop = part.get("$top");
    const PropertyList* partRoot = partTop ? partTop->get("root") : nullptr;
    if (!partObjects || !partObjects->isArray() || !partRoot || !partRoot->isUid()) return nullptr;
    const PlistArray& added = partObjects->asArray();
    const std::uint64_t partRootUid = partRoot->asUid();
    if (partRootUid == 0 || partRootUid >= added.size()) return nullptr;

    // UIDs of the part: "$null" stays 0, its own root array is replaced by the whole list's, the
    // rest follow the file's objects in their order.
    const std::uint64_t first = objects_.size();
    std::vector<std::uint64_t> map(added.size(), 0);
    std::uint64_t next = first;
    for (std::uint64_t u = 1; u < added.size(); ++u)
        if (u != partRootUid) map[u] = next++;
    const std::uint64_t rootUid = next;
    map[partRootUid] = rootUid;

    const std::size_t keptObjects = objects_.size();
    auto fail = [&]() -> std::shared_ptr<const PropertyList> {
        file_.truncate(kept_);
        objects_.resize(keptObjects);
        return nullptr;
    };
    file_.truncate(kept_);
    std::vector<std::uint64_t> addedObjects;
    addedObjects.reserve(added.size());
    for (std::uint64_t u = 1; u < added.size(); ++u) {
        if (u == partRootUid) continue;
        PropertyList entry = added[u];
        if (!remapUids(entry, map)) return fail();
        const auto at = file_.add(entry);
        if (!at) return fail();
        addedObjects.push_back(*at);
    }
    const std::uint64_t kept = file_.objectCount();

    // The root array: the part's, naming every element.
    PropertyList rootEntry = added[partRootUid];
    const PropertyList* partMembers = rootEntry.get("NS.objects");
    if (!partMembers || !partMembers->isArray()) return fail();
    const PlistArray partList = partMembers->asArray();
    PlistArray members;
    members.reserve(elements.size());
    std::vector<std::uint64_t> uids;
    uids.reserve(elements.size());
    std::size_t nextValue = 0;
    for (const auto& e : elements) {
        std::uint64_t u = 0;
        if (const auto* existing = std::get_if<std::uint64_t>(&e)) {
            u = *existing;
        } else {
            if (nextValue >= partList.size() || !partList[nextValue].isUid() ||
                partList[nextValue].asUid() >= map.size())
                return fail();
            u = map[partList[nextValue++].asUid()];
        }
        uids.push_back(u);
        members.emplace_back(PlistUid{u});
    }
    rootEntry.set("NS.objects", std::move(members));
    if (!remapUids(*rootEntry.get("$class"), map)) return fail();
    const auto rootAt = file_.add(rootEntry);
    if (!rootAt) return fail();

    const PropertyList* version = part.get("$version");
    const PropertyList* archiver = part.get("$archiver");
    if (!version || !archiver) return fail();
    // "$objects": the kept objects, the added ones and the root array (made anew at every edit),
    // written from the list of them itself (a copy of a long list would cost as much again).
    objects_.insert(objects_.end(), addedObjects.begin(), addedObjects.end());
    objects_.push_back(*rootAt);
    const auto entriesAt = file_.addArrayOfObjects(objects_);
    objects_.pop_back();
    const auto rootRefAt = file_.add(PropertyList(PlistUid{rootUid}));
    const auto versionAt = file_.add(*version);
    const auto archiverAt = file_.add(*archiver);
    if (!entriesAt || !rootRefAt || !versionAt || !archiverAt) return fail();
    const auto topAt = file_.addDictionaryOfObjects({{"root", *rootRefAt}});
    if (!topAt) return fail();
    const auto archiveAt = file_.addDictionaryOfObjects(
        {{"$version", *versionAt}, {"$objects", *entriesAt}, {"$archiver", *archiverAt}, {"$top", *topAt}});
    if (!archiveAt) return fail();

    // Into the storage made ready for it: a new buffer of the file's size would cost a page fault
    // for every 4 KB of it on this thread, and the objects the last archive had before the ones
    // written anew at every edit are there already.
    Spare spare = takeSpare();
    file_.bytesInto(*archiveAt, spare.bytes, spare.bytes.size(), spare.table, spare.offsetSize);
    const std::size_t size = spare.bytes.size();
    auto archive = std::make_shared<const PropertyList>(std::move(spare.bytes));
    kept_ = kept;
    elements_ = std::move(uids);
    prepareSpare(size + size / 8 + (std::size_t{1} << 20), archive, false);
    return archive;
}

void ArchivedArrayEditor::prepareForEdits() {
    // Room for the edits until the list is archived whole again (at half again its size).
    const std::size_t size = file_.size();
    file_.reserveRoom(size / 2 + (std::size_t{1} << 20), file_.objectCount() / 2 + 4096);
    objectsRoom(objects_.size() / 2 + 4096);
    // The archive: the objects and their table of offsets (at most 8 bytes each).
    const std::size_t archive = size + 8 * file_.objectCount();
    prepareSpare(archive + archive / 8 + (std::size_t{1} << 20),
                 std::make_shared<const PropertyList>(file_.bytes(file_.topObject())), true);
}

void ArchivedArrayEditor::objectsRoom(std::size_t more) {
    const std::size_t size = objects_.size();
    objects_.reserve(size + more);
    objects_.resize(size + more);
    objects_.resize(size);
}

ArchivedArrayEditor::Spare ArchivedArrayEditor::takeSpare() {
    // One being made is waited for: what is left of making it is never more than making another.
    if (spare_.bytes.capacity() == 0 && nextSpare_.valid()) spare_ = nextSpare_.get();
    return std::move(spare_);
}

void ArchivedArrayEditor::prepareSpare(std::size_t capacity, std::shared_ptr<const PropertyList> archive, bool now) {
    // The next edit writes anew only what follows the objects kept now: the rest of the archive
    // is copied from this one, its objects and their offsets.
    const std::size_t unchanged = kept_ < file_.objectCount() ? file_.offsetOf(kept_) : file_.size();
    const std::uint64_t keptObjects = kept_;
    auto make = [capacity, archive = std::move(archive), unchanged, keptObjects]() mutable {
        Spare spare;
        spare.bytes.resize(std::max(capacity, unchanged));  // every page written once
        const PlistData& from = archive->asData();
        // The trailer of the archive: its offsets' size, its count of objects, where its table is.
        const auto word = [&](std::size_t at) {
            std::uint64_t v = 0;
            for (std::size_t i = 0; i < 8; ++i) v = v << 8 | from[at + i];
            return v;
        };
        const std::size_t trailer = from.size() - 32;
        const unsigned offsetSize = from[trailer + 6];
        const std::uint64_t tableAt = word(trailer + 24);
        std::size_t copied = 0;
        if (unchanged <= tableAt && keptObjects <= word(trailer + 8)) {
            std::memcpy(spare.bytes.data(), from.data(), unchanged);
            copied = unchanged;
            spare.table.assign(from.begin() + std::ptrdiff_t(tableAt),
                               from.begin() + std::ptrdiff_t(tableAt + keptObjects * offsetSize));
            spare.offsetSize = offsetSize;
        }
        spare.bytes.resize(copied);
        archive.reset();  // its pages given back here, not where the edits are made
        return spare;
    };
    spare_ = Spare();
    if (now) {
        spare_ = make();
        return;
    }
    auto promise = std::make_shared<std::promise<Spare>>();
    nextSpare_ = promise->get_future();
    // A queue of its own: behind other work (a list being read) the buffer would be late.
    static DispatchQueue& queue = *new DispatchQueue("ArchiveBuffers");
    queue.async([promise, make = std::move(make)]() mutable { promise->set_value(make()); });
}

}  // namespace nw::platform
