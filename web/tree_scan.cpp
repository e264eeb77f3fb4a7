#include "tree_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

#include "languages.h"
#include "lookup.h"
#include "query.h"
#include "tree_file.h"

namespace darvaze {

namespace {

std::int64_t mtime_of(const struct stat &st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

struct entry {
    std::string name;
    unsigned char type;  // DT_DIR, DT_REG, DT_LNK, DT_UNKNOWN...
};

// The entries of a directory that `keep` accepts (all when not given),
// sorted by name.
std::vector<entry> entries_of(int dir_fd, const std::function<bool(std::string_view)> &keep = {})
{
    std::vector<entry> out;
    int copy = dup(dir_fd);
    if (copy < 0)
        return out;
    DIR *d = fdopendir(copy);
    if (!d) {
        close(copy);
        return out;
    }
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] != '.' && (!keep || keep(e->d_name)))
            out.push_back({e->d_name, e->d_type});
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const entry &a, const entry &b) { return a.name < b.name; });
    return out;
}

// The name and section of a page file, as views into its name: false when
// it has none.
bool split_page_view(std::string_view file, std::string_view &name, std::string_view &section)
{
    // The compression extensions the pages are read through (lookup.h).
    static const std::string_view compressed[] = {".gz", ".z", ".Z", ".bz2", ".xz", ".lzma", ".zst"};
    std::string_view plain = file;
    for (std::string_view ext : compressed) {
        if (plain.size() > ext.size() && plain.substr(plain.size() - ext.size()) == ext) {
            plain.remove_suffix(ext.size());
            break;
        }
    }
    std::size_t dot = plain.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == plain.size())
        return false;
    // The section is what the extension begins with: letters and digits
    // ("1", "3ssl"); a file "x.1.orig" or "x.1~" is still page x of 1.
    std::size_t end = dot + 1;
    while (end < plain.size() && std::isalnum(static_cast<unsigned char>(plain[end])))
        ++end;
    if (end == dot + 1)
        return false;
    name = plain.substr(0, dot);
    section = plain.substr(dot + 1, end - dot - 1);
    return true;
}

// Whether the entry of `dir` (whose real path is inside the tree) is, or
// leads to, something inside the tree of real path `tree`; a link is
// followed to its end. `link` tells whether it is a link.
bool stays_inside(const std::string &dir, const entry &e, const std::string &tree, bool &link)
{
    link = false;
    if (e.type != DT_LNK && e.type != DT_UNKNOWN)
        return true;
    std::string path = dir + "/" + e.name;
    struct stat st;
    if (e.type == DT_UNKNOWN && lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return true;
    link = true;
    char *real = realpath(path.c_str(), nullptr);
    bool inside = real && lies_inside(real, tree);
    std::free(real);
    return inside;
}

bool stays_inside(const std::string &dir, const entry &e, const std::string &tree)
{
    bool link = false;
    return stays_inside(dir, e, tree, link);
}

open_file open_directory(const std::string &path)
{
    return open_file(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

struct scan {
    const std::function<bool(std::string_view)> &wanted;
    bool with_times;
    tree_listing &out;
};

// The pages of one section directory, ROOT/[LANG/]manS.
void list_section(scan &s, std::uint32_t root, const std::string &root_path, const std::string &tree,
                  const std::string &language, const std::string &relative_dir, const std::string &dir_section)
{
    std::string dir = root_path + "/" + relative_dir;
    open_file dfd = open_directory(dir);
    struct stat st;
    if (!dfd.ok() || fstat(dfd.fd(), &st) != 0)
        return;
    s.out.directories.push_back({dir, mtime_of(st)});
    std::unordered_set<std::string> seen;
    // Only the pages asked for are kept, before anything is made of them.
    std::function<bool(std::string_view)> keep;
    if (s.wanted) {
        keep = [&](std::string_view file) {
            std::string_view name, section;
            return split_page_view(file, name, section) && s.wanted(name);
        };
    }
    std::vector<entry> entries = entries_of(dfd.fd(), keep);
    s.out.pages.reserve(s.out.pages.size() + entries.size());
    for (const entry &e : entries) {
        if (e.type != DT_REG && e.type != DT_LNK && e.type != DT_UNKNOWN)
            continue;
        std::string name, section;
        if (!split_page_file(e.name, name, section) || !name_problem(name).empty() ||
            !section_problem(section).empty())
            continue;
        if (s.wanted && !s.wanted(name))
            continue;
        // ls.1 and ls.1.gz side by side: the first (the plain one) is the page.
        std::string key = name + '/' + section;
        if (seen.count(key))
            continue;
        page_file p;
        if (!stays_inside(dir, e, tree, p.link))
            continue;
        if (s.with_times || e.type != DT_REG) {
            if (fstatat(dfd.fd(), e.name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            p.mtime = mtime_of(st);
            p.size = static_cast<std::int64_t>(st.st_size);
        }
        seen.insert(std::move(key));
        p.root = root;
        p.language = language;
        p.dir_section = dir_section;
        p.name = std::move(name);
        p.section = std::move(section);
        p.file = relative_dir + "/" + e.name;
        s.out.pages.push_back(std::move(p));
    }
}

// The section directories of ROOT or of ROOT/LANG (`relative` empty or
// "LANG/").
void list_sections(scan &s, std::uint32_t root, const std::string &root_path, const std::string &tree,
                   const std::string &language, const std::string &relative, const std::vector<entry> &entries)
{
    std::string dir = root_path + (relative.empty() ? "" : "/" + relative.substr(0, relative.size() - 1));
    for (const entry &e : entries) {
        if (e.name.size() <= 3 || e.name.compare(0, 3, "man") != 0 || !section_problem(e.name.substr(3)).empty())
            continue;
        if (e.type != DT_DIR && e.type != DT_LNK && e.type != DT_UNKNOWN)
            continue;
        if (!stays_inside(dir, e, tree))
            continue;
        list_section(s, root, root_path, tree, language, relative + e.name, e.name.substr(3));
    }
}

}  // namespace

std::int64_t modification_time(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return mtime_of(st);
}

bool split_page_file(std::string_view file, std::string &name, std::string &section)
{
    std::string_view n, s;
    if (!split_page_view(file, n, s))
        return false;
    name = std::string(n);
    section = std::string(s);
    return true;
}

tree_listing list_tree(const std::vector<std::string> &manpath, const std::function<bool(std::string_view)> &wanted,
                       bool with_times)
{
    tree_listing out;
    scan s{wanted, with_times, out};
    for (std::uint32_t r = 0; r < manpath.size(); ++r) {
        const std::string &root = manpath[r];
        char *real = realpath(root.c_str(), nullptr);
        if (!real)
            continue;
        std::string tree = real;
        std::free(real);
        open_file dfd = open_directory(root);
        struct stat st;
        if (!dfd.ok() || fstat(dfd.fd(), &st) != 0)
            continue;
        out.directories.push_back({root, mtime_of(st)});
        std::vector<entry> entries = entries_of(dfd.fd());
        list_sections(s, r, root, tree, std::string(default_language), "", entries);
        for (const entry &e : entries) {
            std::string language = language_of_directory(e.name);
            if (language.empty() || (e.type != DT_DIR && e.type != DT_LNK && e.type != DT_UNKNOWN) ||
                !stays_inside(root, e, tree))
                continue;
            std::string dir = root + "/" + e.name;
            open_file lfd = open_directory(dir);
            if (!lfd.ok() || fstat(lfd.fd(), &st) != 0)
                continue;
            out.directories.push_back({dir, mtime_of(st)});
            list_sections(s, r, root, tree, language, e.name + "/", entries_of(lfd.fd()));
        }
    }
    return out;
}

}  // namespace darvaze
