// row-memory: the result list's memory per row after a search.
//
//   build/bench/row-memory ROOT
//
// Searches ROOT as kelvane-scan does (no rules) and prints the rows listed, the heap the
// finished list holds (the rows and the blocks of their texts, taken from malloc's own count
// before and after the search, with the walk's memory given back) and that divided by the rows.
#include <malloc.h>

#include <cstdio>

#include "cli/scan_host.h"
#include "engine/find_th.h"
#include "platform/directory.h"

namespace {

std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: row-memory ROOT\n", stderr);
        return 2;
    }
    kelvane::RealDirectoryLister lister;
    kelvane::ScanHost host;
    host.root = argv[1];
    const std::size_t before = HeapInUse();
    {
        kelvane::FFind search(host, lister);
        search.Start();
        search.WaitFor();
    }
    malloc_trim(0);
    const std::size_t rows = host.Rows().Rows().size();
    const std::size_t held = HeapInUse() - before;
    std::printf("rows %zu\nheap held %zu bytes\nper row %.1f bytes\n", rows, held,
                rows == 0 ? 0.0 : static_cast<double>(held) / static_cast<double>(rows));
    return 0;
}
