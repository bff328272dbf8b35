// bench-sort-rows: times the sort of the result list on real rows.
//
//   build/kelvane-scan --walk-order ROOT > rows.txt
//   bench-sort-rows rows.txt
//
// Reads rows as kelvane-scan writes them, in the order the search added them, and sorts a
// copy by every column and direction, as the search's last step and the list's header clicks
// do. Prints the time of each sort and checks that each order is the one the row comparison
// (DelListCompare, applied by a plain stable sort) gives.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/rows.h"

namespace {

using kelvane::DeleteCandidate;
using kelvane::DeleteReason;

std::string Unescape(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out.push_back(field[i]);
            continue;
        }
        const char c = field[++i];
        out.push_back(c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c);
    }
    return out;
}

bool ParseRow(const std::string& line, DeleteCandidate& row) {
    const auto a = line.find('\t');
    const auto b = line.find('\t', a + 1);
    const auto c = line.find('\t', b + 1);
    if (a != 1 || b == std::string::npos || c == std::string::npos) {
        return false;
    }
    row.checked = line[0] == '1';
    row.name = Unescape(line.substr(a + 1, b - a - 1));
    row.folder = Unescape(line.substr(b + 1, c - b - 1));
    const std::string reason = line.substr(c + 1);
    row.reason = DeleteReason::ForcedTarget;
    for (auto r :
         {DeleteReason::EmptyDirectory, DeleteReason::ZeroSizeFile, DeleteReason::LoneFile}) {
        if (reason == kelvane::ReasonText(r)) {
            row.reason = r;
        }
    }
    return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench-sort-rows ROWS_FILE (kelvane-scan --walk-order output)\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "bench-sort-rows: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<DeleteCandidate> rows;
    std::string line;
    while (std::getline(in, line)) {
        DeleteCandidate row;
        if (!ParseRow(line, row)) {
            std::fprintf(stderr, "bench-sort-rows: not a row: %s\n", line.c_str());
            return 1;
        }
        rows.push_back(std::move(row));
    }
    std::printf("%zu rows\n", rows.size());

    bool allSame = true;
    for (int column : {kelvane::FolderColumn, kelvane::NameColumn, kelvane::ReasonColumn}) {
        for (int direction : {1, -1}) {
            kelvane::ResultList list;
            list.Append(rows);
            list.SetSortState(column, direction);
            auto start = std::chrono::steady_clock::now();
            list.Sort();
            const double fast = Seconds(start);

            auto reference = rows;
            start = std::chrono::steady_clock::now();
            std::stable_sort(reference.begin(), reference.end(),
                             [column, direction](const auto& x, const auto& y) {
                                 return kelvane::DelListCompare(x, y, column, direction) < 0;
                             });
            const double plain = Seconds(start);
            const bool same = list.Rows() == reference;
            allSame = allSame && same;
            std::printf("column %d direction %+d: Sort %.3f s, plain stable sort %.3f s, %s\n",
                        column, direction, fast, plain, same ? "same order" : "ORDER DIFFERS");
        }
    }
    return allSame ? 0 : 1;
}
