/*
 * Finds the files that hold a page by turning directory, section, name and extension into glob
 * patterns. manfile walks the sections, manfile_from_section the directories of the path,
 * manfile_from_sec_and_dir the kinds of file, and the glob functions below them the extensions and
 * the exact name. The naming bits and the cat naming are file-wide state that manfile sets, so the
 * lower functions follow whatever its latest call left there. Throughout, no value means an
 * unreadable directory and an empty list means no match, and the fallbacks depend on that
 * difference.
 */
#include "manfile.h"

#include "glob.h"

#include <utility>

namespace tovik {

namespace {

// The state of the lookup that is running: its naming bits and the cat
// naming it was given.
int standards = 0;
// May be null; cached cat pages are then looked for in the cat directory beside the man directory.
cat_naming to_cat_filename = nullptr;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A digit followed by more, as in 3x or 3perl.
bool has_subsection(const std::string &section)
{
    // A lone "3" does not count: its first character is the whole section, so falling back to it
    // would repeat the same search.
    return section.size() > 1 && is_digit(section[0]);
}

// False for an unreadable directory as well as for one with matches, so no further extension is
// tried where nothing can be read.
bool is_empty(const found_paths &paths)
{
    return paths && paths->empty();
}

// The directory part of a lookup pattern, as the pattern names it.
std::string section_directory(const std::string &dir, const char *prefix, const std::string &section,
                              const std::string &dir_suffix)
{
    return dir + "/" + prefix + section + dir_suffix + "/";
}

// A lookup that goes through every section reads every man section
// directory of every tree: their listings are read ahead together.
void read_section_directories_ahead(glob_listing_cache &listings, const std::vector<std::string> &section_list,
                                    const std::vector<std::string> &dirlist)
{
    std::string dir_suffix = (standards & hp_naming) ? ".Z" : "";
    std::vector<std::string> dirs;
    for (const std::string &section : section_list)
        for (const std::string &dir : dirlist)
            dirs.push_back(section_directory(dir, "man", section, dir_suffix));
    listings.read_ahead(dirs);
}

} // namespace

void append(std::vector<manpage> &head, std::vector<manpage> more)
{
    for (manpage &page : more)
        head.push_back(std::move(page));
}

std::vector<manpage> manfile(const std::string &name, const std::optional<std::string> &section, int flags,
                             const std::vector<std::string> &section_list, const std::vector<std::string> &dirlist,
                             cat_naming naming)
{
    // Both must be set before any lookup below, because the glob functions read them instead of
    // taking them as parameters.
    standards = flags & naming_bits;
    to_cat_filename = naming;
    // The lookup reads each section directory several times (extensions,
    // exact names) and changes nothing: one reading each serves.
    glob_listing_cache listings(name);
    if (dirlist.empty())
        return {};
    // A section given by the caller is searched alone, and section_list plays no part.
    if (section)
        return manfile_from_section(name, *section, flags, dirlist);
    // source_page and want_source are the same bit, so this asks whether source pages are wanted.
    // With either "first" flag the loop may stop early, and listings read ahead could go unused.
    if ((flags & source_page) && !(flags & (first_only | first_section_only)))
        read_section_directories_ahead(listings, section_list, dirlist);
    std::vector<manpage> result;
    for (const std::string &each : section_list) {
        append(result, manfile_from_section(name, each, flags, dirlist));
        // Under first_section_only alone, the section that ends the loop still contributes its
        // pages from every directory.
        if (!result.empty() && (flags & (first_only | first_section_only)))
            break;
    }
    return result;
}

namespace {

std::vector<manpage> walk_directories(const std::string &name, const std::string &section, int flags,
                                      const std::vector<std::string> &dirlist)
{
    std::vector<manpage> result;
    for (const std::string &dir : dirlist) {
        append(result, manfile_from_sec_and_dir(dir, section, name, flags));
        // Without first_only the walk goes on, and the result keeps the order of dirlist.
        if (!result.empty() && (flags & first_only))
            break;
    }
    return result;
}

} // namespace

std::vector<manpage> manfile_from_section(const std::string &name, const std::string &section, int flags,
                                          const std::vector<std::string> &dirlist)
{
    std::vector<manpage> result = walk_directories(name, section, flags, dirlist);
    // The shorter section is tried only after every directory has failed: "3x" is looked up along
    // the whole path before "3" is.
    if (result.empty() && has_subsection(section))
        result = walk_directories(name, section.substr(0, 1), flags, dirlist);
    return result;
}

std::vector<manpage> manfile_from_sec_and_dir(const std::string &dir, const std::string &section,
                                              const std::string &name, int flags)
{
    std::vector<manpage> result;
    // The kinds have the same values as the want_ flags, so each serves as its own mask. Their
    // order is the preference: once source pages are found here, no cat page is looked for.
    for (int type : {source_page, cached_cat_page, beside_cat_page}) {
        if (!(flags & type))
            continue;
        found_paths paths = glob_for_file(dir, section, name, type);
        if (!paths)
            continue;
        for (std::string &path : *paths) {
            result.push_back({std::move(path), type});
            if (flags & first_only)
                break;
        }
        if (!result.empty())
            return result;
    }
    return result;
}

found_paths glob_for_file(const std::string &dir, const std::string &section, const std::string &name, int type)
{
    // IRIX naming gives no extension, so the pattern ends in "name.*" and one search covers them
    // all.
    if (standards & irix_naming)
        return glob_for_file_ext(dir, section, name, "", type);
    // For section 3x the extensions tried are "3x", "3" and "man", all in the directory of section
    // 3x; the first with a match ends the search.
    found_paths result = glob_for_file_ext(dir, section, name, section, type);
    if (is_empty(result) && has_subsection(section))
        result = glob_for_file_ext(dir, section, name, section.substr(0, 1), type);
    if (is_empty(result))
        result = glob_for_file_ext(dir, section, name, "man", type);
    return result;
}

found_paths glob_for_file_ext(const std::string &dir, const std::string &section, const std::string &name,
                              const std::string &ext, int type)
{
    // Under HP naming the ".Z" directory is searched first; the plain one
    // only when that cannot be read.
    std::string dir_suffix = (standards & hp_naming) ? ".Z" : "";
    found_paths result = glob_for_file_ext_glob(dir, section, name, ext, dir_suffix, 1, type);
    if (!result && !dir_suffix.empty()) {
        dir_suffix.clear();
        result = glob_for_file_ext_glob(dir, section, name, ext, dir_suffix, 1, type);
    }
    if (!result)
        return std::nullopt;
    // The wildcard search comes first: if "ls.1*" finds nothing, "ls.1" cannot either. If it finds
    // ls.1 and ls.1.gz, the second search returns ls.1 alone.
    if (!result->empty()) {
        // The exact name wins over its compressed variants.
        found_paths exact = glob_for_file_ext_glob(dir, section, name, ext, dir_suffix, 0, type);
        if (exact && !exact->empty())
            return exact;
    }
    return result;
}

found_paths glob_for_file_ext_glob(const std::string &dir, const std::string &section, const std::string &name,
                                   const std::string &ext, const std::string &dir_suffix, int glob, int type)
{
    const char *star = glob ? "*" : "";
    const char *prefix = type == beside_cat_page ? "cat" : "man";
    // With dir /usr/man, section 1, name ls and extension 1 this gives "/usr/man/man1/ls.1*". The
    // name goes in unescaped, so the "[lL][sS]" that man builds for any case still works as a
    // pattern.
    std::string pattern = section_directory(dir, prefix, section, dir_suffix) + name + "." + ext + star;
    if (type == cached_cat_page) {
        // The cat naming is given the source pattern, star included, and its answer is used as a
        // pattern in turn.
        std::optional<std::string> cat =
            to_cat_filename ? to_cat_filename(pattern, std::nullopt, standards) : std::nullopt;
        pattern = cat ? *cat : section_directory(dir, "cat", section, dir_suffix) + name + "." + ext + star;
    }
    glob_result expansion = glob_filename(pattern);
    // Kept apart from an empty match, since this is what sends glob_for_file_ext from the ".Z"
    // directory to the plain one.
    if (!expansion.has_paths())
        return std::nullopt;
    return std::move(expansion.paths);
}

} // namespace tovik
