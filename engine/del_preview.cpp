/*
 * Works out what a deletion run would do with the rows and renders the result as text, moving
 * nothing itself. The rows are put in folder order and planned by the same code the run uses; each
 * target is then matched back to its row for reason and size, checked for refusal and given a
 * trash destination, while totals build up. The spared paths follow with what spares them. A
 * second route yields spared rows as indexes, from which the sparing path is rebuilt on demand.
 */
#include "engine/del_preview.h"

#include <algorithm>
#include <unordered_map>

namespace kelvane {

namespace {

// Turns a plan path into the item path the refusal check and the trash lookup take: /d/a/ gives
// /d/a, and a file's path comes back as it is.
std::string ItemOf(const std::string& plan) {
    return !plan.empty() && plan.back() == '/' ? plan.substr(0, plan.size() - 1) : plan;
}

// Maps reasons 1 to 4 to slots 0 to 3; any other value shares slot 0, so the index stays within
// the four slots.
std::size_t ReasonSlot(DeleteReason reason) {
    const auto value = static_cast<std::size_t>(reason);
    return value >= 1 && value <= 4 ? value - 1 : 0;
}

// Keeps each entry on one line with its tab-separated fields intact, whatever bytes a path holds.
// The backslash is doubled so that a real tab (written \t) differs from a backslash followed by t
// (written \\t).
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

    // The row of each plan path (a ticked one before an unticked one with the same path).
    std::unordered_map<std::string, const DeleteCandidate*> rowOf;
    // The map points into the caller's rows, not into the sorted copy, so they must stay unchanged
    // while it is in use.
    for (const auto& row : rows) {
        auto [at, added] = rowOf.emplace(PlanPath(row), &row);
        if (!added && !at->second->Checked() && row.Checked()) {
            at->second = &row;
        }
    }
    const auto reasonOf = [&rowOf](const std::string& path) {
        const auto at = rowOf.find(path);
        return at == rowOf.end() ? DeleteReason::EmptyDirectory : at->second->Reason();
    };

    preview.targets.reserve(plan.size());
    for (const auto& path : plan) {
        if (stop && stop()) {
            preview.stopped = true;
            break;
        }
        PreviewTarget target;
        target.path = path;
        target.directory = !path.empty() && path.back() == '/';
        if (const auto at = rowOf.find(path); at != rowOf.end()) {
            target.reason = at->second->Reason();
            target.bytes = at->second->Bytes();
            target.entries = at->second->Entries();
        }
        const std::string item = ItemOf(path);
        const std::string refusal = TargetRefusal(item, root);
        if (refusal.empty()) {
            target.trash = trash.For(item);
        } else {
            target.trash = {TrashPlace::None, {}, refusal};
        }
        // Covers both a refusal and a lookup that found no place. Such a target stays in the list
        // but out of the totals.
        if (target.trash.place == TrashPlace::None) {
            ++preview.refused;
        } else {
            // Both totals get the same amounts, so the overall one equals the sum of the slots.
            for (PreviewTotal* total :
                 {&preview.byReason[ReasonSlot(target.reason)], &preview.all}) {
                ++total->items;
                total->bytes += target.bytes;
                total->entries += target.entries;
            }
        }
        preview.targets.push_back(std::move(target));
    }
    preview.spared.reserve(spared.size());
    for (auto& s : spared) {
        // Looked up before the next line moves the path away.
        const DeleteReason reason = reasonOf(s.ticked);
        preview.spared.push_back({std::move(s.ticked), std::move(s.sparedBy), reason});
    }
    // Unticked as listed, so never a target: named all the same, since their reason says
    // they would go.
    for (const auto& row : rows) {
        if (!row.Checked() && !row.KeptBelow().empty()) {
            std::string path = PlanPath(row);
            std::string kept = path + std::string(row.KeptBelow());
            preview.spared.push_back({std::move(path), std::move(kept), row.Reason()});
        }
    }
    // A stop during planning can leave the plan short or empty, in which case the loop over the
    // targets may never have noticed it.
    if (stop && stop()) {
        preview.stopped = true;
    }
    return preview;
}

std::vector<SparedRow> PreviewSparedRows(const std::vector<DeleteCandidate>& rows,
                                         const StopRequested& stop) {
    // PreviewDeletion plans the rows in the order Delete puts them in; only the unticked paths'
    // order names a sparing row, so only they are put in that order (a stable sort, as there).
    return SparedRowIndexes(rows, stop, [&rows](std::uint32_t a, std::uint32_t b) {
        return DelListCompare(rows[a], rows[b], ListColumn::Folder, SortOrder::Ascending) < 0;
    });
}

// The indexes must refer to the same rows, in the same order, as when the spared row was computed.
std::string SparedByText(const std::vector<DeleteCandidate>& rows, const SparedRow& spared) {
    const DeleteCandidate& by = rows[spared.sparedBy];
    std::string text = PlanPath(by);
    if (spared.keptEntry) {
        text.append(by.KeptBelow());
    }
    return text;
}

std::string BytesText(std::uint64_t bytes) {
    std::string digits = std::to_string(bytes);
    // Inserts from the right, so positions further left stay valid: 1234567 becomes 1234,567 and
    // then 1,234,567. The index is signed because one or two digits make it negative, which ends
    // the loop at once.
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), ",");
    }
    return digits + " バイト";
}

std::string PreviewText(const DeletionPreview& preview) {
    std::string out = "ごみ箱に移す項目: " + std::to_string(preview.all.items) + " 個 (" +
                      std::to_string(preview.all.entries) + " 項目)、" +
                      BytesText(preview.all.bytes) + "\n";
    if (preview.refused != 0) {
        out += "ごみ箱に移せない項目: " + std::to_string(preview.refused) + " 個\n";
    }
    out += "残す項目: " + std::to_string(preview.spared.size()) + " 個\n";
    std::size_t order = 0;
    // The running number includes targets that cannot be moved, so it may end above the item total
    // in the first line.
    for (const auto& t : preview.targets) {
        out += std::to_string(++order) + "\t" + (t.directory ? "フォルダ" : "ファイル") + "\t" +
               BytesText(t.bytes) + "\t" + std::to_string(t.entries) + " 項目\t";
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
