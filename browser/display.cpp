#include "display.h"

#include "cache_place.h"
#include "cat_cache.h"
#include "commands.h"
#include "config.h"
#include "different.h"
#include "gripes.h"
#include "options.h"
#include "pager_prompt.h"
#include "pipelines.h"
#include "plain_text.h"
#include "platform.h"
#include "roff_command.h"
#include "to_cat.h"
#include "ultimate_source.h"

#include <cstdio>

namespace tovik {

display_state display;

namespace {

void print_line(const std::string &text)
{
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

bool has_decompressor(const std::optional<std::string> &expander)
{
    return expander && !expander->empty();
}

// The layout bits for naming the cat page of a page being shown.
int cat_layout()
{
    int layout = 0;
    if (config.fhs)
        layout |= layout_fhs;
    if (config.fsstnd)
        layout |= layout_fsstnd;
    if (opt.dohp)
        layout |= layout_hp;
    return layout;
}

// Where a current cat page lies, with the source it was made from.
void print_current_cat(const std::string &cat, const std::string &file)
{
    if (opt.one_per_line) {
        print_line(cat);
        print_line(file);
    } else {
        print_line(cat + " (<-- " + file + ")");
    }
}

// Pages reach a pipe or a file as plain text, without the overstrikes and
// escape sequences that make bold and underlined text at a terminal; a
// non-empty MAN_KEEP_FORMATTING keeps them.
bool plain_text_wanted()
{
    if (platform::stdout_is_terminal())
        return false;
    std::optional<std::string> keep = platform::getenv("MAN_KEEP_FORMATTING");
    return !keep || keep->empty();
}

void write_out(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Runs a command that shows a formatted page (that of file); when plain text
// is wanted, its output passes through the filter on its way to standard
// output. At a terminal, less gets a prompt that names the page.
int do_display_command(const platform::command_line &command, const std::string &file)
{
    if (!plain_text_wanted()) {
        std::optional<pager_prompt> prompt;
        if (platform::stdout_is_terminal())
            prompt.emplace(opt.pager.value_or(""), file);
        return do_buffered_command(command, 0);
    }
    plain_text_filter filter;
    const platform::output_reader reader = [&filter](std::string_view piece) { write_out(filter.filter(piece)); };
    int result = do_buffered_command(command, 0, platform::inherit_output, &reader);
    write_out(filter.finish());
    std::fflush(stdout);
    return result;
}

} // namespace

int format_and_display(const std::string &file)
{
    if (!platform::can_read_regular(file))
        return 0;
    if (!mandir_of(file))
        return 0;
    std::optional<std::string> source = ultimate_source(file);
    if (!source)
        return 0;
    if (opt.do_troff) {
        std::optional<std::vector<std::string>> stages = make_roff_stages(*source);
        if (!stages)
            return 0;
        return do_buffered_command(display_command(*stages, std::nullopt), 0) == 0 ? 1 : 0;
    }
    if (display.can_use_cache && make_and_display_cat_file(*source))
        return 1;
    if (opt.print_where) {
        print_line(*source);
        return 1;
    }
    return display_man_file(*source);
}

namespace {

// The cat page beside the tree serves when it is current and readable.
bool current_beside(const std::string &file, const std::string &cat)
{
    return !opt.nocats && !opt.preformat && is_newer(file, cat) == cat_current && platform::can_read_regular(cat);
}

// A tree whose cat page would lie beside it in a catN directory that is
// missing or that the user may not write keeps its cat pages in the cache
// of cache_place.h instead, unless a current one lies beside it.
std::optional<cache_place> cache_elsewhere(const std::string &file, const std::string &cat,
                                           const std::optional<std::string> &ext)
{
    std::optional<cat_parts> parts = cat_parts_of(file);
    if (!parts || cat != parts->mandir + parts->tail + ext.value_or(""))
        return std::nullopt;
    const std::string directory = cat.substr(0, cat.rfind('/'));
    if (platform::can_write_directory(directory) || current_beside(file, cat))
        return std::nullopt;
    return automatic_cat_place(file, ext);
}

} // namespace

int make_and_display_cat_file(const std::string &file)
{
    std::optional<std::string> ext;
    if (opt.do_compress)
        ext = getval("COMPRESS_EXT");
    std::optional<std::string> cat = convert_to_cat(file, ext, cat_layout());
    if (!cat)
        return 0;
    std::optional<cache_place> place = cache_elsewhere(file, *cat, ext);
    if (place)
        cat = place->cat;
    if (opt.debug)
        gripe(43, *cat);
    int state = (opt.nocats || opt.preformat) ? cat_unusable : is_newer(file, *cat);
    if (opt.debug)
        gripe(44, state);
    if (state == source_unusable || state == both_unusable) {
        gripe(48, file);
        return 0;
    }
    if (state == cat_current && platform::can_read_regular(*cat)) {
        if (opt.print_where)
            print_current_cat(*cat, file);
        else
            display_cat_file(*cat);
        return 1;
    }
    if (opt.print_where) {
        print_line(file);
        return 1;
    }
    // The cache's directories are made when the page is written (under -d
    // nothing is).
    if (place && commands_are_run() && !make_cache_directories(*place))
        return 0;
    if (make_cat_file(file, *cat) == 0)
        return 0;
    // Other programs' cat pages in the shared directory are theirs.
    if (state == cat_unusable && opt.do_compress && !(place && place->shared))
        remove_other_catfiles(*cat);
    display_cat_file(*cat);
    return 1;
}

int display_cat_file(const std::string &cat_file)
{
    if (opt.preformat)
        return 1;
    if (!platform::can_read_regular(cat_file))
        return 0;
    if (different_cat_file(cat_file) == 0)
        return 0;
    const std::string pager = opt.pager.value_or("");
    const std::string quoted = quote_file_name(cat_file);
    std::optional<std::string> expander = get_expander(cat_file);
    const bool terminal = platform::stdout_is_terminal();
    if (has_decompressor(expander)) {
        std::optional<std::string> shown_with;
        if (terminal)
            shown_with = pager;
        return do_display_command(display_command({*expander + " " + quoted}, shown_with), cat_file) == 0 ? 1 : 0;
    }
    return do_display_command((terminal ? pager : getval("CAT")) + " " + quoted, cat_file) == 0 ? 1 : 0;
}

int display_man_file(const std::string &file)
{
    if (!platform::can_read_regular(file))
        return 0;
    if (different_man_file(file) == 0)
        return 0;
    std::optional<std::vector<std::string>> stages = make_roff_stages(file);
    if (!stages)
        return 0;
    if (opt.do_troff)
        return do_buffered_command(display_command(*stages, std::nullopt), 0) == 0 ? 1 : 0;
    return do_display_command(display_command(*stages, opt.pager.value_or("")), file) == 0 ? 1 : 0;
}

} // namespace tovik
