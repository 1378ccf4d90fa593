// Times the folder scan and the file collection of a dropped folder
// (ListSubfolders, then AddFolderFiles with "*.*") on a folder tree.
//
//   cleftwise-scan-bench DIR [RUNS]
//
// Prints one line per run: "<seconds> <folders> <files>" and the split
// between scan and collection.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filelist/file_list.h"
#include "files/fs.h"
#include "folders/folder_scan.h"

namespace {

class StderrReporter final : public cleftwise::ErrorReporter {
public:
    void showErrorReport(const cleftwise::ErrorReport& report) override {
        std::fprintf(stderr, "%s\n", report.text().c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cleftwise-scan-bench DIR [RUNS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
    cleftwise::NoYield noYield;
    StderrReporter reporter;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        cleftwise::FolderList list{folder + cleftwise::kSeparator};
        cleftwise::ListSubfolders(
            list, true, cleftwise::ScanServices{cleftwise::RealFileSystem(), noYield, reporter});
        const auto scanned = std::chrono::steady_clock::now();
        cleftwise::FileList files;
        cleftwise::AddFolderFiles(list, "*.*", files, cleftwise::RealFileSystem());
        const auto end = std::chrono::steady_clock::now();
        const std::chrono::duration<double> total = end - start, scan = scanned - start;
        std::printf("%.4f %zu %zu (scan %.4f s, collection %.4f s)\n", total.count(), list.size(),
                    files.rowCount(), scan.count(), total.count() - scan.count());
    }
    return 0;
}
