#include "ultimate_source.h"

#include "commands.h"
#include "config.h"
#include "first_line.h"
#include "gripes.h"
#include "platform.h"

#include <cerrno>
#include <set>
#include <vector>

namespace tovik {

namespace {

// The part of a name from its last ".", or nothing.
std::optional<std::string> suffix_of(const std::string &name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    return name.substr(dot);
}

// A page that cannot be opened as named may lie compressed beside it: after
// a page read through a decompressor, under the suffix of the first name;
// otherwise as .gz; then as .bz2, each while a decompressor is known for it.
std::vector<std::string> compressed_candidates(const std::string &working, const std::string &name,
                                               bool through_expander)
{
    std::vector<std::string> candidates;
    if (through_expander) {
        if (std::optional<std::string> suffix = suffix_of(name))
            candidates.push_back(working + *suffix);
    } else if (get_expander(".gz")) {
        candidates.push_back(working + ".gz");
    }
    if (get_expander(".bz2"))
        candidates.push_back(working + ".bz2");
    return candidates;
}

// Opens the working name, or the first of its candidates that opens, which
// then becomes the working name. The failure is reported with the last name
// tried.
platform::file_ptr open_working(std::string &working, const std::string &name, bool through_expander)
{
    platform::file_ptr stream = platform::open_for_reading(working);
    if (stream)
        return stream;
    std::string tried = working;
    for (const std::string &candidate : compressed_candidates(working, name, through_expander)) {
        tried = candidate;
        if ((stream = platform::open_for_reading(candidate))) {
            working = candidate;
            return stream;
        }
    }
    system_error("fopen");
    gripe(28, tried);
    return nullptr;
}

std::optional<page_line> first_line_of_working(std::string &working, const std::string &name,
                                               bool &through_expander)
{
    std::optional<std::string> expander = get_expander(working);
    if (expander && !expander->empty()) {
        through_expander = true;
        return read_first_line_through(*expander, working);
    }
    platform::file_ptr stream = open_working(working, name, through_expander);
    if (!stream)
        return std::nullopt;
    return read_first_line_of(stream.get(), working);
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The first word after ".so", which a NUL ends as well as a blank; nothing
// when the word runs into the end of a line that was cut.
std::optional<std::string> link_target(const page_line &line)
{
    std::size_t start = 3;
    while (start < line.text.size() && is_blank(line.text[start]))
        ++start;
    std::size_t end = start;
    while (end < line.text.size() && !is_blank(line.text[end]) && line.text[end] != '\n' && line.text[end] != '\0')
        ++end;
    if (end == line.text.size() && line.cut)
        return std::nullopt;
    return line.text.substr(start, end - start);
}

// The page a link leads to, from the directory of the page that holds it.
std::string linked_page(const std::string &directory, const std::string &target)
{
    std::size_t target_slash = target.rfind('/');
    if (target_slash == std::string::npos)
        return directory + "/" + target;
    std::size_t slash = directory.rfind('/');
    if (slash != std::string::npos && directory.compare(slash + 1, 3, "man") == 0)
        return directory.substr(0, slash) + "/" + target;
    return directory + target.substr(target_slash);
}

bool fits_name_buffer(const std::string &name)
{
    if (name.size() < command_buffer)
        return true;
    refuse(long_name, static_cast<int>(command_buffer - 1), name);
    return false;
}

} // namespace

std::optional<std::string> ultimate_source(const std::string &name)
{
    std::string working = name;
    bool through_expander = false;
    std::set<std::string> visited;
    for (int links = 0;; ++links) {
        if (!fits_name_buffer(working))
            return std::nullopt;
        if (links > so_link_limit || !visited.insert(working).second) {
            // The links go round: the page's text is never reached.
            gripe(29, working);
            return std::nullopt;
        }
        std::optional<page_line> line = first_line_of_working(working, name, through_expander);
        if (!line)
            return std::nullopt;
        if (!line->text.starts_with(".so"))
            return working;
        std::optional<std::string> target = link_target(*line);
        if (!target) {
            refuse(long_name, static_cast<int>(command_buffer - 1), line->text);
            return std::nullopt;
        }
        std::size_t slash = working.rfind('/');
        if (slash == std::string::npos)
            return std::nullopt;
        working = linked_page(working.substr(0, slash), *target);
    }
}

} // namespace tovik
