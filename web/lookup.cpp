#include "lookup.h"

#include <algorithm>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>

#include "query.h"
#include "spawn.h"

namespace darvaze {

namespace {

constexpr std::size_t max_lookup_output = 64 * 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string join(const std::vector<std::string> &parts, char with)
{
    std::string out;
    for (const std::string &p : parts) {
        if (!out.empty())
            out += with;
        out += p;
    }
    return out;
}

// The file names in a directory; empty when it cannot be read.
std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            out.push_back(name);
    }
    closedir(d);
    return out;
}

bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const std::map<std::string, std::vector<std::string>> &decompressors()
{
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
        if (!v.empty() && v.size() < 20 && std::all_of(v.begin(), v.end(), is_digit))
            out.push_back("SOURCE_DATE_EPOCH=" + v);
    }
    return out;
}

bool inside_manual_path(const std::string &path, const std::vector<std::string> &manpath, std::string &root)
{
    for (const std::string &dir : manpath) {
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
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        root = dir;
        return true;
    }
    return false;
}

found_page find_page(const settings &s, const environment &env, const std::string &section,
                     const std::string &name, deadline_clock::time_point deadline)
{
    found_page result;
    command cmd;
    cmd.argv = {s.tovik, "-W"};
    if (!s.config.empty()) {
        cmd.argv.push_back("-C");
        cmd.argv.push_back(s.config);
    }
    cmd.argv.push_back("-M");
    cmd.argv.push_back(join(s.manpath, ';'));
    // The section goes in as the section list, so that no word of the
    // request stands where the browser tells sections from names.
    cmd.argv.push_back("-S");
    cmd.argv.push_back(section.empty() ? join(s.sections, ';') : section);
    cmd.argv.push_back(name);
    cmd.env = child_environment(s, env);
    cmd.directory = "/";
    cmd.output_limit = max_lookup_output;
    cmd.cpu_seconds = 10;
    cmd.deadline = deadline;
    outcome out = run(cmd);
    if (out.timed_out || out.interrupted) {
        result.state = found_page::timed_out;
        result.detail = "the lookup " + s.tovik + " was stopped: " +
                        (out.timed_out ? "it ran beyond the request's time" : "the front was told to end");
        return result;
    }
    if (!out.started || !out.exited || out.status == 126 || out.status == 127 || out.truncated) {
        result.state = found_page::failed;
        result.detail = "the lookup " + s.tovik + " did not run to its end";
        return result;
    }
    // The browser may also write warnings to its standard output; the
    // file names are the lines that begin with "/".
    std::size_t start = 0;
    while (start < out.output.size()) {
        std::size_t end = out.output.find('\n', start);
        if (end == std::string::npos)
            end = out.output.size();
        std::string line = out.output.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] != '/')
            continue;
        if (inside_manual_path(line, s.manpath, result.root)) {
            result.state = found_page::found;
            result.path = line;
            return result;
        }
        result.detail = "the lookup gave a file outside the manual path: " + line;
        return result;
    }
    return result;
}

std::vector<std::string> sections_present(const settings &s)
{
    std::set<std::string> found;
    for (const std::string &dir : s.manpath) {
        for (const std::string &entry : entries(dir)) {
            if (entry.size() > 3 && entry.compare(0, 3, "man") == 0) {
                std::string section = entry.substr(3);
                if (section_problem(section).empty() && is_directory(dir + "/" + entry))
                    found.insert(section);
            }
        }
    }
    std::vector<std::string> out;
    for (const std::string &section : s.sections) {
        if (found.erase(section))
            out.push_back(section);
    }
    out.insert(out.end(), found.begin(), found.end());
    return out;
}

std::vector<std::string> pages_of_section(const settings &s, const std::string &section)
{
    std::set<std::string> names;
    for (const std::string &dir : s.manpath) {
        for (const std::string &file : entries(dir + "/man" + section)) {
            std::string name = page_name_of_file(file);
            if (!name.empty() && name_problem(name).empty() && !read_as_section(name, s.sections))
                names.insert(name);
        }
    }
    return {names.begin(), names.end()};
}

}  // namespace darvaze
