// sort-rows: times the sort of the result list on real rows.
//
//   build/kelvane-scan --walk-order ROOT > rows.txt
//   build/bench/sort-rows rows.txt
//
// Reads rows as kelvane-scan writes them, in the order the search added them, and sorts them
// by every column and direction, as the search's last step (folder, ascending) and the list's
// header clicks do. Prints the time of each sort and checks the order.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "engine/result_list.h"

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
    const std::string reason = line.substr(c + 1);
    DeleteReason code = DeleteReason::ForcedTarget;
    for (auto r :
         {DeleteReason::EmptyDirectory, DeleteReason::ZeroSizeFile, DeleteReason::LoneFile}) {
        if (reason == kelvane::ReasonText(r)) {
            code = r;
        }
    }
    row = DeleteCandidate(line[0] == '1', Unescape(line.substr(a + 1, b - a - 1)),
                          Unescape(line.substr(b + 1, c - b - 1)), code);
    return true;
}

// Wall and processor time of one call of `work`. On a busy machine the processor time is the
// steadier figure.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename Work>
Timing Time(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ThreadCpuSeconds() - cpuStart};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sort-rows ROWS_FILE (kelvane-scan --walk-order output)\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sort-rows: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<DeleteCandidate> rows;
    std::string line;
    while (std::getline(in, line)) {
        DeleteCandidate row;
        if (!ParseRow(line, row)) {
            std::fprintf(stderr, "sort-rows: not a row: %s\n", line.c_str());
            return 1;
        }
        rows.push_back(std::move(row));
    }
    std::printf("%zu rows\n", rows.size());

    bool allOrdered = true;
    using kelvane::ListColumn;
    using kelvane::SortOrder;
    for (ListColumn column : {ListColumn::Folder, ListColumn::Name, ListColumn::Reason}) {
        for (SortOrder direction : {SortOrder::Ascending, SortOrder::Descending}) {
            kelvane::ResultList list;
            list.Append(rows);
            list.SetSortState(column, direction);
            const Timing timing = Time([&list] { list.Sort(); });
            bool ordered = true;
            for (std::size_t i = 1; i < list.size(); ++i) {
                ordered = ordered &&
                          kelvane::DelListCompare(list[i - 1], list[i], column, direction) <= 0;
            }
            allOrdered = allOrdered && ordered;
            std::printf("column %d direction %+d: %.3f s (processor %.3f s)%s\n",
                        kelvane::ColumnPlace(column), direction == SortOrder::Ascending ? 1 : -1,
                        timing.wall, timing.cpu, ordered ? "" : ", NOT IN ORDER");
        }
    }
    return allOrdered ? 0 : 1;
}
