/*
 * Answers questions about page files from their paths, and puts together the environment for child
 * programs. The table of decompressors serves two ends: decompressor_for picks the program from
 * it, and page_name_of_file uses it to tell a compression extension from a section, so a new entry
 * changes both.
 */
#include "lookup.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>

#include "query.h"
#include "spawn.h"

namespace darvaze {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const std::map<std::string, std::vector<std::string>> &decompressors()
{
    // The "--" ends the options, so that a file name beginning with a dash is not read as one.
    static const std::map<std::string, std::vector<std::string>> table = {
        {".gz", {"gzip", "-dc", "--"}},  {".z", {"gzip", "-dc", "--"}},    {".Z", {"gzip", "-dc", "--"}},
        {".bz2", {"bzip2", "-dc", "--"}}, {".xz", {"xz", "-dc", "--"}},     {".lzma", {"xz", "-dc", "--"}},
        {".zst", {"zstd", "-dcq", "--"}},
    };
    return table;
}

}  // namespace

std::vector<std::string> decompressor_for(const std::string &file)
{
    std::size_t dot = file.rfind('.');
    std::size_t slash = file.rfind('/');
    // A dot before the last slash belongs to a directory, as in "man.d/ls", and is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    auto it = decompressors().find(file.substr(dot));
    return it == decompressors().end() ? std::vector<std::string>{} : it->second;
}

std::string page_name_of_file(const std::string &file)
{
    std::string name = file;
    if (!decompressor_for(name).empty())
        name.erase(name.rfind('.'));
    std::size_t dot = name.rfind('.');
    // "ls", ".1" and "ls." have no name or no section and give an empty result.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(0, dot);
}

std::vector<std::string> child_environment(const settings &s, const environment &env)
{
    std::vector<std::string> out = {"PATH=/usr/bin:/bin"};
    if (!s.config.empty())
        out.push_back("MAN_CONF=" + s.config);
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char *v = env(name))
            out.push_back(std::string(name) + "=" + v);
    }
    if (const char *epoch = env("SOURCE_DATE_EPOCH")) {
        std::string v = epoch;
        // Passed on when it is a plain number of at most 19 digits, which fits an unsigned 64-bit
        // integer.
        if (!v.empty() && v.size() < 20 && std::all_of(v.begin(), v.end(), is_digit))
            out.push_back("SOURCE_DATE_EPOCH=" + v);
    }
    return out;
}

bool inside_manual_path(const std::string &path, const std::vector<std::string> &manpath, std::string &root)
{
    for (const std::string &dir : manpath) {
        // The byte behind the root must be a slash, or the root /usr/share/man would also take
        // /usr/share/manual/x.
        if (path.size() <= dir.size() + 1 || path.compare(0, dir.size(), dir) != 0 || path[dir.size()] != '/')
            continue;
        std::string rest = path.substr(dir.size() + 1);
        std::size_t slash = rest.find('/');
        if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos)
            continue;
        std::string section_dir = rest.substr(0, slash), file = rest.substr(slash + 1);
        if (section_dir.size() <= 3 || section_dir.compare(0, 3, "man") != 0 || file.empty() || file == "." ||
            file == ".." || section_dir.find("..") != std::string::npos)
            continue;
        // stat follows links, so a link to a regular file counts as one.
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        root = dir;
        return true;
    }
    return false;
}

}  // namespace darvaze
