// File inclusion (.so): the included text is interpreted as if it stood
// in the page in place of the request line.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "budget.h"
#include "output.h"
#include "platform.h"
#include "requests.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

// A file that includes itself, directly or through others, is included
// this many levels deep and no further; and a page includes at most
// max_includes files in all, so that files which include themselves more
// than once cannot multiply the work beyond bounds.
constexpr int max_include_depth = 20;
constexpr int max_includes = 1000;

int include_depth = 0;
int includes = 0;

// The include root given on the command line (its real path; empty when
// it cannot be resolved, which lets no include through), and whether one
// was given.
std::string given_root;
bool root_given = false;

// Every file an include looked for, found or not, as an absolute path.
std::vector<std::string> looked_for;

struct include_level {
    include_level()
    {
        include_depth++;
        includes++;
    }
    ~include_level() { include_depth--; }
    include_level(const include_level &) = delete;
    include_level &operator=(const include_level &) = delete;
};

// Where included files may come from: the directory given by -I, else
// the directory that a relative name's "../" leads to, the parent of the
// working directory (the directory above the manual tree of the page). A
// page cannot reach beyond it, whatever its include names say or its
// symbolic links lead to.
std::string include_root() { return root_given ? given_root : platform::real_path(".."); }

// Notes a file an include looks for, so that whoever keeps the converted
// page knows what it depends on.
void note_looked_for(const std::string &path, bool relative)
{
    looked_for.push_back(relative ? platform::current_directory() + "/" + path : path);
}

bool lies_inside(const std::string &real, const std::string &root)
{
    if (real.empty() || root.empty())
        return false;
    if (root.back() == '/')  // the root of a file system ("/", "Z:/")
        return real.size() > root.size() && real.compare(0, root.size(), root) == 0;
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

// A file that an include may read: its real path, inside the root, naming
// a regular file with something in it.
struct include_file {
    std::string real;
    std::size_t size = 0;
};

std::optional<include_file> usable_include(const std::string &path, const std::string &root)
{
    std::string real = platform::real_path(path.c_str());
    if (!lies_inside(real, root))
        return std::nullopt;
    long size = platform::regular_file_size(real.c_str());
    if (size <= 0)
        return std::nullopt;
    return include_file{real, static_cast<std::size_t>(size)};
}

// The contents of an include. Its size is charged to the expansion budget
// before anything is read, so that a huge file that the budget cannot
// take is never read at all.
bool read_include(const include_file &file, std::string &data)
{
    if (!charge_expansion(file.size))
        return false;
    return platform::read_regular_file(file.real.c_str(), file.size, data) && !data.empty();
}

// The file name of the request line with its escapes and strings expanded.
std::string expanded_name(char *args, char *end)
{
    scratch_text raw(std::string_view(args, static_cast<std::size_t>(end - args)));
    std::string name;
    scan_troff(raw.text(), 1, &name);
    return name;
}

void report_unreadable(const std::string &path)
{
    platform::write_stderr("parvane: unable to open or read file " + path);
    out_html("<BLOCKQUOTE>parvane: unable to open or read file\n");
    out_html(path);
    out_html("</BLOCKQUOTE>\n");
}

// Interprets an included text, framed like the page.
void scan_included(std::string &data)
{
    if (data.find('\0') != std::string::npos)
        data.erase(std::remove(data.begin(), data.end(), '\0'), data.end());
    data += '\n';
    scratch_text text(data, '\n');
    scan_troff(text.text(), 0, nullptr);
}

}  // namespace

// A relative name is looked for in the parent of the working directory
// first (beside the page's own section directory); when it is not there,
// in the working directory itself (the root of the manual tree, where the
// page's section directory lies, as in "man3/x.3"). A file outside the
// parent of the working directory, or one that is no regular file, is
// answered like one that cannot be read; so is one larger than what is
// left of the expansion budget.
char *request_so(const request &req)
{
    curpos = 0;
    char *end = line_end(req.args);
    char *behind = *end ? end + 1 : end;
    if (include_depth >= max_include_depth || includes >= max_includes)
        return end_tail(behind);
    std::string name = expanded_name(req.args, end);
    bool relative = req.args[0] != '/' && (name.empty() || name[0] != '/');
    std::string path = relative ? "../" + name : name;
    std::string root = include_root();
    note_looked_for(path, relative);
    std::optional<include_file> file = usable_include(path, root);
    if (!file && relative) {
        note_looked_for(name, relative);
        file = usable_include(name, root);
    }
    std::string data;
    if (!file || !read_include(*file, data)) {
        report_unreadable(path);
    } else {
        include_level level;
        scan_included(data);
    }
    return end_tail(behind);
}

void set_include_root(const char *dir)
{
    root_given = true;
    given_root = platform::real_path(dir);
}

const std::vector<std::string> &included_paths() { return looked_for; }

void reset_include_state()
{
    include_depth = 0;
    includes = 0;
    root_given = false;
    given_root.clear();
    looked_for.clear();
}

}  // namespace parvane
