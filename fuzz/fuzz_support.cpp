/*
 * Gives the fuzz targets a scratch directory on disk that is made when first asked for, kept for
 * the life of the process and deleted at its normal exit. Every path goes through scratch_dir,
 * whose function-local static makes the tree once and registers its removal. Scratch files land
 * beside root, not in it, so writing an input never alters the listing that patterns are expanded
 * against. A failure to build, write or enter the tree aborts.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz_support {

namespace {

void write_file(const std::string &path, const char *data, std::size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::abort();
    }
    // An empty input may come with a null pointer; the file is still created, or cut to zero
    // length by "wb".
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void write_text(const std::string &path, const std::string &text)
{
    write_file(path, text.data(), text.size());
}

std::string make_tree()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-tree-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::string root = pattern + "/root";
    // The empty name comes first because it makes root itself, without which the directories below
    // it could not be made.
    for (const char *dir : {"", "/man1", "/man3", "/cat1", "/mann"})
        mkdir((root + dir).c_str(), 0755);
    write_text(root + "/man1/inc.1", ".\\\" included text\n.B included\n.so man1/inc.1\n");
    write_text(root + "/man1/plain.1", ".TH PLAIN 1\n.SH NAME\nplain \\- a page\n");
    for (const char *name : {"ls.1", "ls.1.gz", ".hidden", "a b", "[x]", "star*name"})
        write_text(root + "/man1/" + name, "x\n");
    write_text(root + "/man3/printf.3", ".TH PRINTF 3\n");
    write_text(root + "/cat1/ls.1.bz2", "");
    write_text(root + "/mann/tcl.n", "");
    return pattern;
}

const std::string &scratch_dir();

void remove_tree()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir(), ignored);
}

const std::string &scratch_dir()
{
    // Kept alive to the end of the process: the exit handler needs it.
    static const std::string *dir = [] {
        auto *made = new std::string(make_tree());
        std::atexit(remove_tree);
        return made;
    }();
    return *dir;
}

}  // namespace

std::string scratch_root() { return scratch_dir() + "/root"; }

void enter_scratch_tree()
{
    if (chdir(scratch_root().c_str()) != 0) {
        std::perror("chdir");
        std::abort();
    }
}

std::string write_scratch_file(const char *name, const char *data, std::size_t size)
{
    std::string path = scratch_dir() + "/" + name;
    write_file(path, data, size);
    return path;
}

void silence_stdout()
{
    // Text already buffered goes to the old output before descriptor 1 is replaced.
    std::fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

}  // namespace fuzz_support
