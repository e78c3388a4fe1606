// The stand-in for the console's menu program that the test builds hand off
// to. It writes what it was started with, one "name value" line each: its
// argument count and each argument, its working directory, the variable
// STICKSCOPE_PROBE, and the files it was left open beyond standard input,
// output and error; into the file that STICKSCOPE_RECORD names.

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What each open file descriptor above 2 refers to, in order.
void write_open_files(std::FILE* record, int own_descriptor)
{
    DIR* descriptors = opendir("/proc/self/fd");
    if (!descriptors)
        return;
    const int listing = dirfd(descriptors);
    while (const dirent* entry = readdir(descriptors)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == listing || fd == own_descriptor)
            continue;
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) < 0)
            std::strcpy(target, "?");
        std::fprintf(record, "open %s\n", target);
    }
    closedir(descriptors);
}

} // namespace

int main(int argc, char* argv[])
{
    const char* path = std::getenv("STICKSCOPE_RECORD");
    if (!path) {
        std::fputs("menu-stub: STICKSCOPE_RECORD is not set\n", stderr);
        return 2;
    }
    std::FILE* record = std::fopen(path, "w");
    if (!record) {
        std::perror(path);
        return 2;
    }
    std::fprintf(record, "argc %d\n", argc);
    for (int i = 0; i < argc; ++i)
        std::fprintf(record, "argv[%d] %s\n", i, argv[i]);
    char cwd[PATH_MAX];
    std::fprintf(record, "cwd %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    const char* probe = std::getenv("STICKSCOPE_PROBE");
    std::fprintf(record, "STICKSCOPE_PROBE %s\n", probe ? probe : "(unset)");
    write_open_files(record, fileno(record));
    return std::fclose(record) == 0 ? 0 : 2;
}
