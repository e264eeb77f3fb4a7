/*
 * Derives the path of a cat page from the path of its source. cat_parts_of drops the compression
 * suffix, splits the path and renames the section directory; place_cat then chooses where the
 * parts go, and convert_to_cat adds the extension. Only strings are handled here: whether a
 * directory or page exists is not checked. The configuration decides which suffixes count as
 * compression and which cat directories are paired.
 */
#include "to_cat.h"

#include "config.h"

namespace tovik {

std::optional<std::size_t> mantail_of(std::string_view path)
{
    std::size_t last = path.rfind('/');
    // With last at 0, last - 1 would wrap round to npos and the second search would find the same
    // slash again.
    if (last == std::string_view::npos || last == 0)
        return std::nullopt;
    std::size_t before = path.rfind('/', last - 1);
    if (before == std::string_view::npos)
        return std::nullopt;
    // "/usr/man/man1/ls.1" gives 8, the slash before "man1".
    return before;
}

std::optional<std::string> mandir_of(std::string_view path)
{
    std::optional<std::size_t> tail = mantail_of(path);
    if (!tail)
        return std::nullopt;
    return std::string(path.substr(0, *tail));
}

namespace {

bool has_decompressor(std::string_view name)
{
    // An expander that is set but empty counts as none, so such a suffix stays part of the name.
    std::optional<std::string> expander = get_expander(name);
    return expander && !expander->empty();
}

// A source name without its compression suffix.
std::string without_compression_suffix(const std::string &path)
{
    std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && has_decompressor(std::string_view(path).substr(dot)))
        return path.substr(0, dot);
    return path;
}

// The last component of dir, from its last "/" on ("/ja"), or nothing.
std::optional<std::size_t> last_component(const std::string &dir)
{
    std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    return slash;
}

// Moves the last component of dir in front of tail.
void move_component(std::string &dir, std::string &tail, std::size_t slash)
{
    // The tail must be built before dir is cut. "/usr/share/man/ja" with "/cat1/ls.1" becomes
    // "/usr/share/man" with "/ja/cat1/ls.1".
    tail = dir.substr(slash) + tail;
    dir.erase(slash);
}

// The cat directory that the configuration pairs with the manual directory:
// the first record naming it decides.
std::optional<std::string> configured_catdir(const std::string &mandir)
{
    for (const cfdir &record : config.cfdirlist)
        if (record.mandir == mandir) {
            // An empty catdir ends the search even if a later record names the same directory;
            // place_cat then goes on to the layout rules.
            if (record.catdir.empty())
                return std::nullopt;
            return record.catdir;
        }
    return std::nullopt;
}

} // namespace

// /usr/share/man/man1/ls.1 under /var/cache/man/cat1/ls.1; a language or
// other component below .../man stays in the path.
std::optional<std::string> fhs_cat_name(std::string_view root, std::string mandir, std::string tail)
{
    if (!mandir.starts_with("/"))
        return std::nullopt;
    std::optional<std::size_t> slash = last_component(mandir);
    // Only one component is moved, so a manual directory two levels below "/man" is refused by the
    // next test.
    if (slash && mandir.compare(*slash, std::string::npos, "/man") != 0)
        move_component(mandir, tail, *slash);
    if (mandir.size() < 4 || !mandir.ends_with("/man"))
        return std::nullopt;
    // Four characters go, so the slash after "/usr" stays and the rest still ends in "/man".
    if (mandir.starts_with("/usr/"))
        mandir.erase(0, 4);
    mandir.erase(mandir.size() - 4);
    // "/usr/local/share/man" has become "/local/share" here and ends as "/local"; "/usr/share/man"
    // ends empty.
    if (mandir.size() > 5 && mandir.ends_with("/share"))
        mandir.erase(mandir.size() - 6);
    return std::string(root) + mandir + tail;
}

namespace {

// /usr/X11R6/man/man1/x.1 under /var/catman/X11R6/cat1/x.1; every component
// below .../man stays in the path. Nothing when no component is "man".
std::optional<std::string> fsstnd_cat(std::string mandir, std::string tail)
{
    // Each turn shortens mandir by a component, so the loop ends at "/man" or when no slash is
    // left.
    for (;;) {
        std::optional<std::size_t> slash = last_component(mandir);
        if (!slash)
            return std::nullopt;
        if (mandir.compare(*slash, std::string::npos, "/man") == 0) {
            mandir.erase(*slash);
            break;
        }
        move_component(mandir, tail, *slash);
    }
    // No slash follows in this test, because "/usr/man" is just "/usr" by now.
    if (mandir.starts_with("/usr"))
        mandir.erase(0, 4);
    return std::string(fsstnd_cache_root) + mandir + tail;
}

// A configured pairing wins over the layout bits, and FHS over FSSTND. A failure under FHS is
// final, while one under FSSTND falls back to the source tree.
std::optional<std::string> place_cat(const std::string &mandir, const std::string &tail, int layout,
                                     const std::string &copy)
{
    if (std::optional<std::string> catdir = configured_catdir(mandir))
        return *catdir + tail;
    if (layout & layout_fhs)
        return fhs_cat_name(fhs_cache_root, mandir, tail);
    if ((layout & layout_fsstnd) && copy.starts_with("/usr/"))
        if (std::optional<std::string> cat = fsstnd_cat(mandir, tail))
            return cat;
    return mandir + tail;
}

} // namespace

std::optional<cat_parts> cat_parts_of(const std::string &path)
{
    const std::string copy = without_compression_suffix(path);
    std::optional<std::size_t> tail_at = mantail_of(copy);
    if (!tail_at)
        return std::nullopt;
    cat_parts parts{copy.substr(0, *tail_at), copy.substr(*tail_at)};
    // The tail begins with "/", so the name starts at 1. A match also proves that indexes 1 to 3
    // exist for the writes below.
    if (parts.tail.compare(1, 3, "man") != 0)
        return std::nullopt;
    parts.tail[1] = 'c';
    parts.tail[3] = 't';
    return parts;
}

std::optional<std::string> convert_to_cat(const std::string &path, std::optional<std::string_view> ext, int layout)
{
    std::optional<cat_parts> parts = cat_parts_of(path);
    if (!parts)
        return std::nullopt;
    std::optional<std::string> cat = place_cat(parts->mandir, parts->tail, layout, without_compression_suffix(path));
    // Under layout_hp, ext is left off when a decompressor is known for the cat name itself.
    if (cat && ext && !((layout & layout_hp) && has_decompressor(*cat)))
        *cat += *ext;
    return cat;
}

} // namespace tovik
