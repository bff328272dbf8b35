// The order of the result list's rows: the columns, the sort keys and their comparison, and
// the sort of a whole list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/row_store.h"

namespace kelvane {

// The columns of the result list, in their order on screen.
enum class ListColumn { Name, Folder, Reason, Size, Modified };
inline constexpr int ListColumnCount = 5;

// A column's place on screen (0 name, 1 folder, 2 reason, 3 size, 4 modification time), the
// number the window's header and model speak in, and the column at a place (none outside
// 0..ListColumnCount - 1).
constexpr int ColumnPlace(ListColumn column) {
    return static_cast<int>(column);
}
std::optional<ListColumn> ColumnAt(int place);

// Which way a sort goes: by rising or by falling sort keys.
enum class SortOrder { Ascending, Descending };

constexpr SortOrder Reversed(SortOrder order) {
    return order == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
}

// The byte string a row is sorted by for a column: the name field (0xFF for an empty name),
// a tick byte (0xFF ticked, 0x20 not), the folder field and the reason field, joined without
// separators in the column's order (name: name, tick, folder, reason; folder: folder, tick,
// name, reason; reason: reason, tick, folder, name). The reason field is the reason text in
// Shift-JIS, whose bytes order the reasons otherwise than their UTF-8 bytes do: the reason
// column goes "サイズが０バイト", "強制削除対象", "空のディレクトリ", "単独のファイル".
// The size and time columns put a number first, 8 bytes big-endian so that the bytes compare
// as the numbers do (the time with its sign bit flipped), then the folder column's key: size:
// Bytes(), folder, tick, name, reason; time: Modified(), folder, tick, name, reason.
// The program never builds a key (DelListCompare and SortedOrder read the fields in place):
// SortKey is the plain statement of the order that both are checked against.
std::string SortKey(const DeleteCandidate& row, ListColumn column);

// Compares the sort keys of two rows byte by byte as unsigned values (a key that ends first is
// the smaller): -1, 0 or +1, the sign turned round for a descending `direction`. Builds no
// key: it walks the fields in place, so sorting a million rows allocates nothing per compare.
int DelListCompare(const DeleteCandidate& a, const DeleteCandidate& b, ListColumn column,
                   SortOrder direction);

// The order a stable sort under (column, direction) gives `rows`: position k takes the row now
// at index result[k]. Only reads `rows`. Thread: any (the rows must not change meanwhile).
std::vector<std::uint32_t> SortedOrder(const std::vector<DeleteCandidate>& rows, ListColumn column,
                                       SortOrder direction);

// Sorts `rows` as SortedOrder orders them, moving them in place round the cycles of that
// order: no second list of rows and no list of indexes beside the sort's own items (a sort's
// peak is most of the memory at a search's end).
void SortInPlace(std::vector<DeleteCandidate>& rows, ListColumn column, SortOrder direction);

}  // namespace kelvane
