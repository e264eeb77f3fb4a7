// File inclusion (.so): the included text is interpreted as if it stood
// in the page in place of the request line.
#include <algorithm>
#include <string>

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

// The whole contents of a file; false when it is empty or cannot be read.
bool read_whole(const std::string &path, std::string &data)
{
    long size = platform::file_size(path.c_str());
    if (size <= 0)
        return false;
    if (!platform::read_file(path.c_str(), size, data))
        return false;
    return !data.empty();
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
// page's section directory lies, as in "man3/x.3").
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
    std::string data;
    bool found = read_whole(path, data) || (relative && read_whole(name, data));
    if (!found) {
        report_unreadable(path);
    } else if (charge_expansion(data.size())) {
        include_level level;
        scan_included(data);
    }
    return end_tail(behind);
}

void reset_include_state()
{
    include_depth = 0;
    includes = 0;
}

}  // namespace parvane
