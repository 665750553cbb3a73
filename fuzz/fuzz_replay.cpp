// A main for the fuzz targets where libFuzzer is absent (gcc, or the test
// builds): runs the target once on each file named and on each file of each
// directory named, in name order, in one process as libFuzzer replays a
// corpus. A failed check stops the process; naming no input at all fails.
//   fuzz_draw_replay fuzz/corpus/fuzz_draw [more files or directories]
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size);

namespace
{

bool isDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files of a directory (not its subdirectories), sorted by name.
std::vector<std::string> filesIn(const std::string &dir)
{
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string path = dir + "/" + e->d_name;
            if (e->d_name[0] != '.' && !isDirectory(path))
                files.push_back(path);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool runFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (isDirectory(argv[i])) {
            std::vector<std::string> files = filesIn(argv[i]);
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s file-or-directory...: no input found\n", argv[0]);
        return 2;
    }
    for (const std::string &path : inputs) {
        if (!runFile(path))
            return 1;
    }
    std::printf("%zu inputs ran\n", inputs.size());
    return 0;
}
