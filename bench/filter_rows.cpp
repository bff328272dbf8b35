// filter-rows: times the result list's filter (the line above the list) on the rows of a
// search.
//
//   build/bench/filter-rows ROOT
//
// Searches ROOT as kelvane-scan does, sorts the rows by folder as the search's end does, and
// times the model's filter for a few texts: one no row holds, a common one, one in Japanese,
// one with letters outside ASCII that have a case (matched the slower way), and back to none.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "cli/scan_host.h"
#include "engine/find_th.h"
#include "platform/directory.h"
#include "ui/del_list_model.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: filter-rows ROOT\n", stderr);
        return 2;
    }
    kelvane::RealDirectoryLister lister;
    kelvane::ScanHost host;
    host.root = argv[1];
    {
        kelvane::FFind search(host, lister);
        search.Start();
        search.WaitFor();
    }
    kelvane::DelListModel model(host.Rows());
    std::printf("rows %zu\n", host.Rows().size());
    for (const char* text : {"zzzq", "a", "ファイル", "Ärger", "e", ""}) {
        const auto start = std::chrono::steady_clock::now();
        model.SetFilter(QString::fromUtf8(text));
        const auto filtered = std::chrono::steady_clock::now();
        const std::size_t hidden = model.HiddenCheckedRows();
        const auto counted = std::chrono::steady_clock::now();
        std::printf("%-10s shown %8zu  filter %6.1f ms  hidden ticked %8zu  count %5.1f ms\n",
                    text[0] == '\0' ? "(none)" : text, model.ShownRows(),
                    std::chrono::duration<double, std::milli>(filtered - start).count(), hidden,
                    std::chrono::duration<double, std::milli>(counted - filtered).count());
    }
    return 0;
}
