/*
 * Works out where an automatically kept cat page goes and creates the directories leading to it.
 * The source path is split into a manual directory and a tail; the shared directory is tried
 * first, then the user's cache, and whichever accepts fills a cache_place. Choosing a place
 * creates nothing here: the caller hands the result to make_cache_directories before writing the
 * page.
 */
#include "cache_place.h"

#include "platform.h"
#include "to_cat.h"

namespace tovik {

namespace {

std::string directory_of(const std::string &path)
{
    // A path with no slash and one whose only slash comes first ("/ls.1") both give an empty
    // string.
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The part of path below base ("/var/cache/man/cat1" below "/var/cache/man"
// is "cat1").
std::string relative_to(const std::string &base, const std::string &path)
{
    // The path must begin with base, since only the length of base is used; a path shorter than
    // base makes substr throw std::out_of_range.
    std::string rest = path.substr(base.size());
    // The result must not start with a slash, as it names directories below base; a base with or
    // without a trailing slash therefore gives the same answer.
    while (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    return rest;
}

// The shared directory, laid out as the FHS lays it out.
std::optional<cache_place> shared_place(const cat_parts &parts, std::optional<std::string_view> ext)
{
    std::optional<std::string> root = platform::shared_cat_directory();
    // Only the root is tested for writing, not the catN directory below it, so a place returned
    // from here can still fail when the page is written.
    if (!root || !platform::can_write_directory(*root))
        return std::nullopt;
    std::optional<std::string> cat = fhs_cat_name(*root, parts.mandir, parts.tail);
    if (!cat)
        return std::nullopt;
    cache_place place;
    place.cat = *cat + std::string(ext.value_or(""));
    place.base = *root;
    // Taken from the name before ext is added, which makes no difference because only the
    // directory part is kept.
    place.below = relative_to(*root, directory_of(*cat));
    place.mode = 0755;
    place.shared = true;
    return place;
}

// The user's own cache: the manual directory's path below it (a drive
// letter's colon left out), then the catN directory.
std::optional<cache_place> user_place(const cat_parts &parts, std::optional<std::string_view> ext)
{
    std::optional<platform::private_directory> cache = platform::user_cache_directory();
    if (!cache)
        return std::nullopt;
    // With the colon dropped and a slash put in front, "C:/usr/man" becomes "/C/usr/man", which
    // can be joined to the cache path as it stands.
    std::string mandir;
    for (char c : parts.mandir)
        if (c != ':')
            mandir += c;
    if (mandir.empty() || mandir.front() != '/')
        mandir.insert(0, "/");
    // No separator is added between mandir and the tail, so the tail has to bring its own leading
    // slash: "/usr/man" and "/cat1/ls.1" give "/usr/man/cat1" after the cache's own part. The
    // directory part of cat below must stay equal to base, a slash and this string, or the
    // directories made would not be those the page needs.
    const std::string below = cache->below + mandir + directory_of(parts.tail);
    cache_place place;
    place.base = cache->base;
    place.below = below;
    place.cat = cache->base + "/" + cache->below + mandir + parts.tail + std::string(ext.value_or(""));
    place.mode = 0700;
    return place;
}

} // namespace

std::optional<cache_place> automatic_cat_place(const std::string &file, std::optional<std::string_view> ext)
{
    std::optional<cat_parts> parts = cat_parts_of(file);
    if (!parts)
        return std::nullopt;
    // Any refusal by the shared directory, whether it is absent, not writable or has no name for
    // this page, leads on to the user's cache.
    if (std::optional<cache_place> place = shared_place(*parts, ext))
        return place;
    return user_place(*parts, ext);
}

bool make_cache_directories(const cache_place &place)
{
    // The platform call reports success as 0; the error code behind a failure is not passed on.
    return platform::make_directories_below(place.base, place.below, place.mode, place.shared) == 0;
}

} // namespace tovik
