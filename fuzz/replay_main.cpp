// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Feeds files to a fuzz target's LLVMFuzzerTestOneInput, for the seed
// corpus and the kept crashes to run as ordinary tests on every
// architecture and compiler.  Arguments are files or directories (their
// files are taken in name order, hidden ones left out).  A failed check
// in the target aborts the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "alloc_track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

std::vector<std::string> inputs_of(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return {};
    if (!S_ISDIR(status.st_mode))
        return {path};
    std::vector<std::string> files;
    if (DIR *dir = opendir(path.c_str())) {
        while (struct dirent *item = readdir(dir))
            if (item->d_name[0] != '.')
                files.push_back(path + "/" + item->d_name);
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char **argv)
{
    std::size_t count = 0;
    for (int i = 1; i < argc; i++) {
        struct stat status;
        if (stat(argv[i], &status) != 0) {
            fprintf(stderr, "replay: cannot find %s\n", argv[i]);
            return 2;
        }
        for (const std::string &file : inputs_of(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.eof() && in.fail()) {
                fprintf(stderr, "replay: cannot read %s\n", file.c_str());
                return 2;
            }
            printf("%s\n", file.c_str());
            fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
            count++;
        }
    }
    printf("replayed %zu inputs (heap blocks %s)\n", count,
           alloc_track::can_track() ? "tracked" : "not tracked in this build");
    return count > 0 ? 0 : 1;
}
