// Reads every entry of each directory named, one after the other, and
// prints how many there were: the system's share of a lookup that lists
// the same directories, which the benchmark prints beside the lookups.
//
//   bench_list DIRECTORY ...
#include <cstdio>
#include <dirent.h>

int main(int argc, char **argv)
{
    long entries = 0;
    for (int i = 1; i < argc; i++) {
        DIR *dir = opendir(argv[i]);
        if (!dir)
            continue;
        while (readdir(dir))
            entries++;
        closedir(dir);
    }
    std::printf("%ld\n", entries);
    return 0;
}
