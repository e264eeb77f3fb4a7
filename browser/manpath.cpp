/*
 * Turns a ";"-separated list into the ordered directories that page lookup walks. init_manpath
 * splits the list, the functions after it derive the language or other-system subdirectories of
 * each element, and add_to_list alone decides what enters manpath.mandirlist. The order of the
 * add_to_list calls is therefore the search order. The options must be settled first, as -M, -m
 * and the debug setting are read here.
 */
#include "manpath.h"

#include "gripes.h"
#include "options.h"
#include "platform.h"

#include <algorithm>
#include <cstdio>

namespace tovik {

manpath_state manpath;

void split(const std::optional<std::string> &list, const std::function<void(const std::string &)> &fn)
{
    if (!list)
        return;
    std::size_t start = 0;
    // "a;;b" gives "a", "" and "b", and an empty list gives one empty element; a trailing ";" adds
    // an empty one too.
    for (;;) {
        std::size_t end = list->find(';', start);
        fn(list->substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

void split2(const std::string &dir, const std::optional<std::string> &list,
            const std::function<void(const std::string &, const std::string &)> &fn)
{
    split(list, [&](const std::string &element) { fn(dir, element); });
}

void init_manpath()
{
    if (manpath.built)
        return;
    // Without -M and MANPATH, the system's own manual directories.
    std::optional<std::string> source = opt.opt_manpath;
    if (!source)
        source = platform::getenv("MANPATH");
    if (!source)
        source = platform::system_manual_path();
    split(source, to_mandirlist);
    // Set even if no directory was accepted, so an empty path is not built again.
    manpath.built = true;
}

void prmanpath()
{
    std::string line;
    for (std::size_t i = 0; i < manpath.mandirlist.size(); ++i) {
        if (i > 0)
            line += ';';
        line += manpath.mandirlist[i];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

void to_mandirlist(const std::string &element)
{
    // An empty element would otherwise be composed into the working directory.
    if (!element.empty())
        add_to_mandirlist(element);
}

void add_to_mandirlist(const std::string &dir)
{
    // For another system only its subdirectory is added: neither the language directories nor dir
    // itself follow.
    if (opt.alt_system) {
        add_to_list(dir, opt.alt_system_name);
        return;
    }
    // Language directories go ahead of the plain one, so translated pages are found first.
    // Variables with equal values do no harm, as add_to_list drops repeats.
    for (const char *variable : {"LANG", "LANGUAGE", "LC_MESSAGES"})
        if (auto value = platform::getenv(variable))
            split2(dir, value, [](const std::string &d, const std::string &lang) { add_to_mandirlist_x(d, lang); });
    add_to_mandirlist_x(dir, std::nullopt);
}

void add_to_mandirlist_x(const std::string &dir, const std::optional<std::string> &lang)
{
    // "ja_JP" adds dir/ja and then dir/ja_JP; a plain "ja" is added once.
    if (lang && lang->size() > 2)
        add_to_list(dir, lang->substr(0, 2));
    add_to_list(dir, lang);
}

bool is_absolute(const std::string &dir)
{
    return (!dir.empty() && dir[0] == '/') || (dir.size() >= 2 && dir[1] == ':');
}

namespace {

// dir joined with the working directory: one leading "./" is dropped, and
// one leading "../" takes the working directory up a level.
std::optional<std::string> compose_relative(const std::string &dir, const std::string &sub)
{
    std::optional<std::string> cwd = platform::current_directory();
    if (!cwd)
        return std::nullopt;
    // The 3 stands for two slashes and the terminator: "/home/u", "man" and "ja" need 7 + 3 + 2 +
    // 3 = 15 bytes.
    if (cwd->size() + dir.size() + sub.size() + 3 > composed_path_buffer)
        return std::nullopt;
    std::string rest = dir;
    if (rest.starts_with("./"))
        rest.erase(0, 2);
    // Tested after "./" is gone, so in /home/u both "../man" and "./../man" give /home/man. A
    // second "../" stays in the path as written.
    if (rest.starts_with("../")) {
        rest.erase(0, 3);
        std::size_t slash = cwd->rfind('/');
        if (slash != std::string::npos)
            cwd->erase(slash);
    }
    std::string path = *cwd + "/" + rest;
    if (!sub.empty())
        path += "/" + sub;
    return path;
}

std::optional<std::string> compose(const std::string &dir, const std::string &sub)
{
    if (!is_absolute(dir))
        return compose_relative(dir, sub);
    if (sub.empty())
        return dir;
    if (dir.size() + sub.size() + 2 > composed_path_buffer)
        return std::nullopt;
    return dir + "/" + sub;
}

} // namespace

void add_to_list(const std::string &dir, const std::optional<std::string> &sub)
{
    std::optional<std::string> path = compose(dir, sub.value_or(""));
    if (!path)
        return;
    std::vector<std::string> &list = manpath.mandirlist;
    // Compared as text, so two spellings of one directory are two entries. The first occurrence
    // keeps its place in the order.
    if (std::find(list.begin(), list.end(), *path) != list.end())
        return;
    // Leaves out paths without a status (-1) as well as those that are not directories (0).
    if (is_directory(*path) != 1)
        return;
    if (opt.debug)
        gripe(50, *path);
    list.push_back(*path);
}

int is_directory(const std::string &path)
{
    std::optional<platform::file_status> status = platform::status_of(path);
    if (!status)
        return -1;
    return status->is_directory ? 1 : 0;
}

} // namespace tovik
