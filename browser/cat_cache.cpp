#include "cat_cache.h"

#include "commands.h"
#include "config.h"
#include "glob.h"
#include "gripes.h"
#include "options.h"
#include "pipelines.h"
#include "platform.h"
#include "platform_commands.h"
#include "roff_command.h"

#include <cerrno>
#include <vector>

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

// Creates the new cat page through the command interpreter, for a browser
// installed set-user-id whose own rights cannot create it: the interpreter
// gives up those rights, so the real user's rights decide.
bool create_through_command(const std::string &name)
{
    return do_buffered_command(platform::create_file_command(name), 1) == 0;
}

// The new cat page, made beside the cat page. False when it cannot be made
// (the caller then formats directly).
bool prepare_cat_page(const std::string &cat, platform::replacement_file &page)
{
    int error = page.create_beside(cat);
    if (error == 0)
        return true;
    if (error == ENOENT || error == EROFS)
        return false;
    if (opt.debug)
        gripe(42, cat);
    if (!opt.suid)
        return false;
    page.adopt_fresh_name_beside(cat);
    if (create_through_command(page.path())) {
        if (opt.debug)
            gripe(68);
        return true;
    }
    page.release();
    if (opt.debug)
        gripe(67);
    return false;
}

// Removes the new cat page; one that the browser's own rights cannot remove
// (made through the command interpreter) is removed through it.
void discard(platform::replacement_file &page)
{
    const std::string name = page.path();
    int error = page.remove();
    if (error != 0 && error != ENOENT && opt.suid)
        do_buffered_command(platform::remove_file_command(name), 1);
}

// Puts the new cat page in place of the cat page, replacing whatever lies at
// that name (a link is replaced, not written through). False, with the new
// page removed, when that cannot be done.
bool install(platform::replacement_file &page, const std::string &cat)
{
    int error = page.rename_over(cat);
    if (error == 0)
        return true;
    // A page made through the command interpreter may lie where only the
    // real user's rights can rename it.
    if (opt.suid && page.descriptor() < 0 && (error == EACCES || error == EPERM) &&
        do_buffered_command(platform::rename_file_command(page.path(), cat), 1) == 0) {
        page.release();
        return true;
    }
    discard(page);
    return false;
}

// A new cat page worth keeping: a regular file (not a link that replaced
// it) with something in it.
bool holds_text(const platform::replacement_file &page)
{
    std::optional<platform::file_status> status = page.status();
    return status && status->is_regular && status->size > 0;
}

// The interrupt signal ignored around the formatting (an interrupt while the
// command runs still ends the browser, see system1), and then back to its
// default action.
class interrupts_ignored {
public:
    interrupts_ignored() { platform::ignore_interrupts(); }
    ~interrupts_ignored() { platform::default_interrupts(); }
    interrupts_ignored(const interrupts_ignored &) = delete;
    interrupts_ignored &operator=(const interrupts_ignored &) = delete;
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

} // namespace

int make_cat_file(const std::string &source, const std::string &cat)
{
    platform::replacement_file page;
    if (!prepare_cat_page(cat, page))
        return 0;
    std::optional<std::vector<std::string>> stages = make_roff_stages(source);
    if (!stages) {
        discard(page);
        return 0;
    }
    std::optional<std::string> compressor;
    if (opt.do_compress)
        compressor = getval("COMPRESS");
    const platform::command_line command = cat_page_command(*stages, compressor, page, cat);
    if (!fits_command_buffer(command.text)) {
        discard(page);
        return 0;
    }

    interrupts_ignored quiet;
    gripe(40);
    if (do_buffered_command(command, 0, page.descriptor()) != 0 || (commands_are_run() && !holds_text(page))) {
        discard(page);
        return 1;
    }
    std::optional<platform::file_status> status = page.status();
    const unsigned mode = status ? status->mode : platform::replacement_mode;
    if (!commands_are_run()) {
        // Only shown: nothing was written, and the cat page stays as it was.
        if (opt.debug)
            gripe(41, cat, mode);
        discard(page);
        return 1;
    }
    if (!install(page, cat)) {
        if (opt.debug)
            gripe(42, cat);
        return 0;
    }
    if (opt.debug)
        gripe(41, cat, mode);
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
