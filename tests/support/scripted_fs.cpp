/*
 * Parses a short text into a map from full folder path to its ordered entries, then serves
 * listings from that map. The constructor does all the parsing; Open() looks a path up and hands
 * out a reader, which steps through the entries and reports a scripted read error at the end.
 * Readers refer to the map and the hook inside the ScriptedFs, so it must outlive them.
 */
#include "tests/support/scripted_fs.h"

#include <cerrno>
#include <stdexcept>

namespace kelvane::test {

namespace {

// Strips both ends only; spaces inside an item stay part of its names. Blank text gives an empty
// string.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\n");
    if (b == std::string::npos) {
        return {};
    }
    const auto e = s.find_last_not_of(" \t\n");
    return s.substr(b, e - b + 1);
}

class ScriptedReader final : public DirectoryReader {
  public:
    ScriptedReader(const ScriptedFs& fs, std::string folder, const ScriptedFs::Folder& data,
                   const std::function<void(const std::string&, const std::string&)>& onEntry)
        : folder_(std::move(folder)), data_(data), onEntry_(onEntry) {
        (void)fs;
    }

    bool Next(DirEntry& entry) override {
        if (index_ < 2) {
            entry = DirEntry{index_ == 0 ? "." : "..", true, false, EntryType::Directory};
        } else if (index_ - 2 < data_.entries.size()) {
            // The first two indexes stand for "." and "..", so entry 0 is returned at index 2. The
            // test for index_ < 2 comes first, which keeps the unsigned subtraction from wrapping.
            entry = data_.entries[index_ - 2];
        } else {
            // index_ stays put at the end, so calling Next() again gives the same answer. Error()
            // is 0 after a normal end.
            error_ = data_.readFails ? EIO : 0;
            return false;
        }
        ++index_;
        if (onEntry_) {
            onEntry_(folder_, entry.name);
        }
        return true;
    }
    int Error() const override { return error_; }

  private:
    std::string folder_;
    const ScriptedFs::Folder& data_;
    // A reference to the hook, not a copy, so a hook set after the folder was opened still takes
    // effect.
    const std::function<void(const std::string&, const std::string&)>& onEntry_;
    std::size_t index_ = 0;
    int error_ = 0;
};

}  // namespace

ScriptedFs::ScriptedFs(std::string root, const std::string& script) : root_(std::move(root)) {
    // Registers the root even for an empty script, so that opening it gives an empty listing and
    // not ENOENT.
    folders_[root_];
    std::size_t pos = 0;
    // <= lets pos equal the size, as after a final ';' or with an empty script; substr then gives
    // an empty item, which is skipped. Past the last item pos is size + 1 and the loop ends.
    while (pos <= script.size()) {
        auto next = script.find(';', pos);
        if (next == std::string::npos) {
            next = script.size();
        }
        const std::string item = Trim(script.substr(pos, next - pos));
        pos = next + 1;
        if (item.empty()) {
            continue;
        }
        // Walk the folders of the item, making each as needed.
        std::string folder = root_;
        std::size_t start = 0;
        for (;;) {
            const auto slash = item.find('/', start);
            if (slash == std::string::npos) {
                break;
            }
            const std::string name = item.substr(start, slash - start);
            const std::string path = JoinPath(folder, name);
            // A folder is listed in its parent once, at its first mention: "D/a:0 ; B/ ; D/b:1"
            // lists D before B, with a and b both inside D. Files have no such check, so a
            // repeated file is listed twice.
            if (!folders_.count(path)) {
                FolderAt(folder).entries.push_back(
                    DirEntry{name, true, false, EntryType::Directory});
                folders_[path];
            }
            folder = path;
            start = slash + 1;
        }
        const std::string last = item.substr(start);
        if (last.empty()) {
            continue;  // "A/": the folder alone
        }
        // The mark applies to the folder walked to, so a bare "!" or "~" marks the root.
        if (last == "!") {
            FolderAt(folder).openFails = true;
            continue;
        }
        if (last == "~") {
            FolderAt(folder).readFails = true;
            continue;
        }
        // The last colon splits, so a name may contain colons: "a:b:5" is the file "a:b" of 5
        // bytes.
        const auto colon = last.rfind(':');
        if (colon == std::string::npos) {
            throw std::invalid_argument("scripted entry without size: " + item);
        }
        const std::string name = last.substr(0, colon);
        const std::string size = last.substr(colon + 1);
        DirEntry entry{name, false, false};
        if (size == "link") {
            entry.type = EntryType::Link;
        } else {
            entry.size = std::stoull(size);
            entry.isEmptyFile = entry.size == 0;
        }
        FolderAt(folder).entries.push_back(entry);
    }
}

// operator[] adds a missing folder, which is why the const Open() uses find instead.
ScriptedFs::Folder& ScriptedFs::FolderAt(const std::string& path) {
    return folders_[path];
}

OpenedFolder ScriptedFs::Open(const std::string& path, LinkAtPath) const {
    const auto it = folders_.find(path);
    if (it == folders_.end()) {
        return {nullptr, ENOENT};
    }
    if (it->second.openFails) {
        return {nullptr, EACCES};
    }
    return {std::make_unique<ScriptedReader>(*this, path, it->second, onEntry), 0};
}

}  // namespace kelvane::test
