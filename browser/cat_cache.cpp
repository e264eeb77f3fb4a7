#include "cat_cache.h"

#include "commands.h"
#include "config.h"
#include "glob.h"
#include "gripes.h"
#include "options.h"
#include "platform.h"
#include "roff_command.h"

#include <cerrno>

namespace tovik {

int is_newer(const std::string &source, const std::string &cat)
{
    std::optional<platform::file_status> s = platform::status_of(source);
    std::optional<platform::file_status> c = platform::status_of(cat);
    bool source_ok = s && s->size != 0;
    bool cat_ok = c && c->size != 0;
    if (source_ok && cat_ok)
        return s->modified > c->modified ? source_newer : cat_current;
    return -((source_ok ? 0 : 1) + (cat_ok ? 0 : 2));
}

void remove_file(const std::string &name)
{
    int error = platform::remove_file(name);
    if (!opt.debug)
        return;
    if (error == 0) {
        gripe(25, name);
    } else {
        errno = error;
        system_error(name);
    }
}

namespace {

// Removes a cat page; when the system refuses and use_command is set, the
// command interpreter is asked.
void discard_cat_page(const std::string &cat, bool use_command)
{
    if (platform::remove_file(cat) != 0 && use_command)
        do_buffered_command("rm " + quote_file_name(cat), 1);
}

// Creates the cat page through the command interpreter, quietly.
bool create_through_command(const std::string &cat)
{
    return do_buffered_command(": 2>/dev/null >" + quote_file_name(cat), 1) == 0;
}

// The cat page opened for writing and closed again, so that it exists and is
// empty. False when it cannot be made.
bool prepare_cat_page(const std::string &cat)
{
    int error = platform::create_empty_file(cat);
    if (error == 0) {
        if (opt.suid && platform::change_mode(cat, 0666) != 0) {
            discard_cat_page(cat, true);
            platform::create_empty_file(cat);
        }
        return true;
    }
    if (error == ENOENT)
        return false;
    error = platform::remove_file(cat);
    if (error == 0)
        error = platform::create_empty_file(cat);
    if (error == 0)
        return true;
    if (error == EROFS)
        return false;
    if (opt.debug)
        gripe(42, cat);
    if (!opt.suid)
        return false;
    if (create_through_command(cat)) {
        if (opt.debug)
            gripe(68);
        return true;
    }
    if (opt.debug)
        gripe(67);
    return false;
}

// A cat page being written. Unless the formatting is seen through, the page
// is removed again, also when an interrupt ends the browser meanwhile; the
// interrupt signal is ignored around the formatting and then has its default
// action again.
class cat_page_in_making {
public:
    explicit cat_page_in_making(const std::string &cat) : cat_(cat) { platform::ignore_interrupts(); }
    ~cat_page_in_making()
    {
        if (!finished_)
            discard_cat_page(cat_, false);
        platform::default_interrupts();
    }
    cat_page_in_making(const cat_page_in_making &) = delete;
    cat_page_in_making &operator=(const cat_page_in_making &) = delete;
    void finished() { finished_ = true; }

private:
    const std::string &cat_;
    bool finished_ = false;
};

// Every file whose path begins with base. The directory is read as named
// and the name is matched literally: a page name that holds wildcard
// characters never reaches other pages.
glob_result glob_literal_prefix(const std::string &base)
{
    std::size_t slash = base.rfind('/');
    std::string dir = slash == std::string::npos ? "" : base.substr(0, slash + 1);
    std::string pattern;
    for (char c : base.substr(dir.size())) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '*';
    return glob_dir_to_array(dir, glob_vector(pattern, dir.empty() ? "." : dir));
}

std::string cat_command(const std::string &roff, const std::string &cat)
{
    if (opt.do_compress)
        return roff + "  | " + getval("COMPRESS") + "  > " + quote_file_name(cat);
    return roff + "  > " + quote_file_name(cat);
}

} // namespace

int make_cat_file(const std::string &source, const std::string &cat)
{
    if (!prepare_cat_page(cat))
        return 0;
    std::optional<std::string> roff = make_roff_command(source);
    if (!roff)
        return 0;
    const std::string command = cat_command(*roff, cat);

    cat_page_in_making page(cat);
    gripe(40);
    if (do_buffered_command(command, 0) == 0) {
        page.finished();
        if (opt.debug) {
            std::optional<platform::file_status> status = platform::status_of(cat);
            gripe(41, cat, status ? status->mode : 0u);
        }
    } else {
        page.finished();
        discard_cat_page(cat, opt.suid != 0);
    }
    return 1;
}

void remove_other_catfiles(const std::string &cat)
{
    const std::string ext = getval("COMPRESS_EXT");
    std::size_t dot = cat.rfind('.');
    if (dot == std::string::npos || cat.compare(dot, std::string::npos, ext) != 0)
        return;
    const std::string base = cat.substr(0, dot);
    glob_result matches = glob_literal_prefix(base);
    if (!matches.has_paths())
        return;
    for (const std::string &match : matches.paths) {
        if (match.size() == base.size()) {
            remove_file(match);
            continue;
        }
        if (match.size() < base.size() || match.compare(base.size(), std::string::npos, ext) == 0)
            continue;
        std::size_t own_dot = match.rfind('.');
        if (own_dot == std::string::npos)
            continue;
        std::optional<std::string> expander = get_expander(std::string_view(match).substr(own_dot));
        if (expander && !expander->empty())
            remove_file(match);
    }
}

} // namespace tovik
