#include "engine/del_preview.h"

#include <algorithm>
#include <unordered_map>

namespace kelvane {

namespace {

std::string ItemOf(const std::string& plan) {
    return !plan.empty() && plan.back() == '/' ? plan.substr(0, plan.size() - 1) : plan;
}

std::size_t ReasonSlot(DeleteReason reason) {
    const auto value = static_cast<std::size_t>(reason);
    return value >= 1 && value <= 4 ? value - 1 : 0;
}

// The sizes of the listed regular files below the folder `plan`, read from `files` (the
// row paths of the ticked file rows, sorted).
std::uint64_t BytesBelow(const std::string& plan, const std::vector<std::string>& files,
                         TrashDestinations& trash) {
    std::uint64_t bytes = 0;
    for (auto it = std::lower_bound(files.begin(), files.end(), plan);
         it != files.end() && it->compare(0, plan.size(), plan) == 0; ++it) {
        bytes += trash.FileBytes(*it);
    }
    return bytes;
}

void AppendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out.push_back(c);
        }
    }
}

}  // namespace

DeletionPreview PreviewDeletion(const std::vector<DeleteCandidate>& rows,
                                const SearchRootIdentity& root, TrashDestinations& trash,
                                const StopRequested& stop) {
    DeletionPreview preview;
    // In the order Delete puts them in first (folder, ascending): the row that spares another
    // is the first in that order.
    std::vector<DeleteCandidate> ordered;
    ordered.reserve(rows.size());
    for (std::uint32_t i : SortedOrder(rows, ListColumn::Folder, SortOrder::Ascending)) {
        ordered.push_back(rows[i]);
    }
    std::vector<SparedPath> spared;
    const std::vector<std::string> plan = PlanRows(ordered, root, stop, &spared);

    std::unordered_map<std::string, DeleteReason> reasons;  // by plan path
    std::vector<std::string> files;
    for (const auto& row : rows) {
        std::string path = PlanPath(row);
        if (row.Checked() && !row.IsDirectory()) {
            files.push_back(path);
        }
        reasons.emplace(std::move(path), row.Reason());
    }
    std::sort(files.begin(), files.end());

    preview.targets.reserve(plan.size());
    for (const auto& path : plan) {
        if (stop && stop()) {
            preview.stopped = true;
            break;
        }
        PreviewTarget target;
        target.path = path;
        target.directory = !path.empty() && path.back() == '/';
        target.reason = reasons[path];
        const std::string item = ItemOf(path);
        const std::string refusal = TargetRefusal(item, root);
        std::uint64_t fileBytes = 0;
        if (refusal.empty()) {
            target.trash = trash.For(item, &fileBytes);
        } else {
            target.trash = {TrashPlace::None, {}, refusal};
            fileBytes = target.directory ? 0 : trash.FileBytes(item);
        }
        target.bytes = target.directory ? BytesBelow(path, files, trash) : fileBytes;
        if (target.trash.place == TrashPlace::None) {
            ++preview.refused;
        } else {
            PreviewTotal& total = preview.byReason[ReasonSlot(target.reason)];
            ++total.items;
            total.bytes += target.bytes;
            ++preview.all.items;
            preview.all.bytes += target.bytes;
        }
        preview.targets.push_back(std::move(target));
    }
    preview.spared.reserve(spared.size());
    for (auto& s : spared) {
        const DeleteReason reason = reasons[s.ticked];
        preview.spared.push_back({std::move(s.ticked), std::move(s.sparedBy), reason});
    }
    if (stop && stop()) {
        preview.stopped = true;
    }
    return preview;
}

std::string BytesText(std::uint64_t bytes) {
    std::string digits = std::to_string(bytes);
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), ",");
    }
    return digits + " バイト";
}

std::string PreviewText(const DeletionPreview& preview) {
    std::string out = "ごみ箱に移す項目: " + std::to_string(preview.all.items) + " 個、" +
                      BytesText(preview.all.bytes) + "\n";
    if (preview.refused != 0) {
        out += "ごみ箱に移せない項目: " + std::to_string(preview.refused) + " 個\n";
    }
    out += "残す項目: " + std::to_string(preview.spared.size()) + " 個\n";
    std::size_t order = 0;
    for (const auto& t : preview.targets) {
        out += std::to_string(++order) + "\t" + (t.directory ? "フォルダ" : "ファイル") + "\t" +
               BytesText(t.bytes) + "\t";
        out += t.trash.place == TrashPlace::None ? "移せません: " + t.trash.reason : t.trash.folder;
        out += "\t";
        AppendEscaped(out, t.path);
        out += "\n";
    }
    for (const auto& s : preview.spared) {
        out += "残す\t";
        AppendEscaped(out, s.path);
        out += "\t残す: ";
        AppendEscaped(out, s.sparedBy);
        out += "\n";
    }
    return out;
}

}  // namespace kelvane
