// File-name patterns: matching, and expansion over real directories.
#include "glob.h"
#include "platform.h"
#include "tovik_test.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace tovik;
using tovik_test::tree;

// Checks patterns from the bottom up: telling a pattern from a plain name, matching single
// strings, then expanding patterns over real directories, and last expanding them through a
// listing cache. The expansion tests build their files in the fixture's tree before calling the
// glob functions, and compare full paths under that tree. They keep two outcomes apart: a list of
// paths, which may be empty, and the error value for directories that could not be found or read.
// Where the order of names is not the point, results are sorted or only counted, because the file
// system decides the order.
TEST(glob, patterns_are_told_from_plain_names)
{
    // A bracket counts only when a later unquoted one closes it, so "[ab" and "[a\]" are plain
    // names. A backslash takes the special meaning from the character after it.
    const std::vector<std::pair<std::string, int>> cases = {
        {"ls.1", 0}, {"ls.1*", 1}, {"l?", 1}, {"[ab]", 1}, {"[ab", 0}, {"ab]", 0}, {"]ab[", 0},
        {"\\*", 0}, {"\\?x", 0}, {"\\[a]", 0}, {"[a\\]", 0}, {"a\\", 0}, {"", 0}, {"/usr/man/man1/", 0},
    };
    for (const auto &[pattern, expected] : cases)
        EXPECT_EQ(glob_pattern_p(pattern), expected) << pattern;
}

TEST(glob, matching_names)
{
    // With dot_special set, a leading dot in the text is not matched by * or ?, but a literal dot,
    // a quoted one or a set such as [.] does match it.
    struct match {
        std::string pattern, text;
        int dot_special;
        int expected;
    };
    // A ] right after the dash is the end of a range, not of the set. "[+-]]" therefore spans +
    // (0x2b) to ] (0x5d) and holds 5 (0x35) but not a (0x61); "[a-]]" runs backwards and is empty;
    // "[a-]" is never closed and matches nothing. Range ends compare as signed chars: \x80 to \x01
    // is -128 to 1, which holds \xff (-1) but not a (97). Only ! negates a set, ^ is an ordinary
    // member. A pattern that ends in a lone backslash fails even against a text that ends in one.
    const std::vector<match> cases = {
        {"ls.1*", "ls.1", 1, 1},
        {"ls.1*", "ls.1.bz2", 1, 1},
        {"ls.1*", "ls.12", 1, 1},
        {"ls.1*", "ls.", 1, 0},
        {"ls.1", "LS.1", 1, 0},
        {"*", "", 1, 1},
        {"", "", 1, 1},
        {"", "a", 1, 0},
        {"?", "", 1, 0},
        {"a?c", "abc", 1, 1},
        {"a?c", "ac", 1, 0},
        {"*", ".profile", 1, 0},
        {"*", ".profile", 0, 1},
        {"?profile", ".profile", 1, 0},
        {".*", ".profile", 1, 1},
        {"[.]*", ".profile", 1, 1},
        {"\\.*", ".profile", 1, 1},
        {"a*", "a.b", 1, 1},
        {"*.1", "a.1", 1, 1},
        {"[!a-c]x", "dx", 1, 1},
        {"[!a-c]x", "bx", 1, 0},
        {"[a-c]x", "bx", 1, 1},
        {"[]]", "]", 1, 1},
        {"[]]", "a", 1, 0},
        {"[!]]", "a", 1, 1},
        {"[!]]", "]", 1, 0},
        {"[+-]]", "5", 1, 1},
        {"[+-]]", "]", 1, 1},
        {"[+-]]", "a", 1, 0},
        {"[a-]]", "]", 1, 0},
        {"[a-]", "a", 1, 0},
        {"[abc", "a", 1, 0},
        {"[abc", "", 1, 0},
        {"x[", "x", 1, 0},
        {"[\\]]", "]", 1, 1},
        {"[\\!a]", "!", 1, 1},
        {"[a\\-z]", "-", 1, 1},
        {"[a\\-z]", "m", 1, 0},
        {"[a-\\z]", "m", 1, 1},
        {"[a\\", "a", 1, 0},
        {"\\*", "*", 1, 1},
        {"\\*", "a", 1, 0},
        {"a\\", "a", 1, 0},
        {"a\\", "a\\", 1, 0},
        {"*\\", "x", 1, 0},
        {"*\\", "", 1, 0},
        {"*[", "x", 1, 0},
        {"[\x80-\x01]", "\xff", 1, 1},
        {"[\x80-\x01]", "a", 1, 0},
        {"[\x01-\x7f]", "\x80", 1, 0},
        {"[\x01-\x7f]", "a", 1, 1},
        {"*a*b", "xaxxb", 1, 1},
        {"*a*b", "xaxxbx", 1, 0},
        {"*?", "", 1, 0},
        {"**?", "a", 1, 1},
        {"*[ab]c", "xxbc", 1, 1},
        {"[^a]", "b", 1, 0},
        {"[^a]", "^", 1, 1},
        {"\xe6\x97\xa5*", "\xe6\x97\xa5\xe6\x9c\xac", 1, 1},
    };
    for (const match &each : cases)
        EXPECT_EQ(glob_match(each.pattern, each.text, each.dot_special), each.expected)
            << each.pattern << " against " << each.text;
}

// The first argument is what follows the star, and it may match at any position of the text: "b"
// fits the last character of "aab". The leading dot has no special standing here, so "profile" is
// found inside ".profile".
TEST(glob, a_star_lets_any_tail_match)
{
    EXPECT_EQ(glob_match_after_star("b", "aab"), 1);
    EXPECT_EQ(glob_match_after_star("", "anything"), 1);
    EXPECT_EQ(glob_match_after_star("?b", "b"), 0);
    EXPECT_EQ(glob_match_after_star("a", ""), 0);
    EXPECT_EQ(glob_match_after_star("profile", ".profile"), 1);
    EXPECT_EQ(glob_match_after_star("\\", "x"), 0);
}

// A pattern with many stars against a long name that almost matches must
// not take exponential time.
TEST(glob, many_stars_match_in_reasonable_time)
{
    const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    // With no b in the text the match must fail, and a matcher that retried each star at each
    // position would try every way of placing the a's first.
    const std::string text(3000, 'a');
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(glob_match(pattern, text, 1), 0);
    EXPECT_EQ(glob_match(pattern, text + "b", 1), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

class expansion : public ::testing::Test {
protected:
    // The names of dir in the order the system delivers them, reversed.
    std::vector<std::string> reversed_listing(const std::string &dir, const std::vector<std::string> &names)
    {
        std::vector<std::string> result;
        auto entries = platform::read_directory(dir);
        // Listing order differs between file systems, so the expected order is taken from the
        // directory itself. The directory must exist, as the listing is dereferenced unchecked.
        for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry)
            if (std::find(names.begin(), names.end(), entry->name) != names.end())
                result.push_back(dir + "/" + entry->name);
        return result;
    }
    tree t;
};

TEST_F(expansion, files_come_in_the_reverse_of_the_directory_order)
{
    for (const char *name : {"ls.1", "ls.1.bz2", "ls.1.gz", "lsattr.1", ".ls.1", "cat.1"})
        t.file(std::string("man/man1/") + name);
    glob_result result = glob_filename(t.at("man/man1/ls.1*"));
    ASSERT_TRUE(result.has_paths());
    // Compared unsorted on purpose: the order is what is being tested.
    EXPECT_EQ(result.paths, reversed_listing(t.at("man/man1"), {"ls.1", "ls.1.bz2", "ls.1.gz"}));

    glob_result exact = glob_filename(t.at("man/man1/ls.1"));
    EXPECT_EQ(exact.paths, std::vector<std::string>{t.at("man/man1/ls.1")});
}

TEST_F(expansion, leading_dots_need_a_literal_dot)
{
    t.file("d/.hidden");
    t.file("d/shown");
    EXPECT_EQ(glob_filename(t.at("d/*")).paths, std::vector<std::string>{t.at("d/shown")});
    // The listing includes the directory's own entries . and .., and a literal dot in the pattern
    // lets them through.
    glob_result dotted = glob_filename(t.at("d/.*"));
    std::vector<std::string> names = dotted.paths;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{t.at("d/."), t.at("d/.."), t.at("d/.hidden")}));
}

TEST_F(expansion, wildcard_directories_are_searched_one_by_one)
{
    t.file("man/man1/ls.1");
    t.file("man/man8/ls.8");
    t.file("man/man3/printf.3");
    // This name fits man* but cannot be listed; it must not spoil the results of the real
    // directories.
    t.file("man/mandb", "not a directory\n");
    glob_result result = glob_filename(t.at("man/man*/ls.*"));
    ASSERT_TRUE(result.has_paths());
    std::vector<std::string> paths = result.paths;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{t.at("man/man1/ls.1"), t.at("man/man8/ls.8")}));

    // No directory fits the wildcard, which is an error. Below, directories are found but no name
    // in them fits, which is an empty list instead.
    EXPECT_TRUE(glob_filename(t.at("man/cat*/ls.*")).is_error());
    EXPECT_TRUE(glob_filename(t.at("nothing*/deeper/ls.*")).is_error());
    glob_result none = glob_filename(t.at("man/man*/nothing"));
    EXPECT_TRUE(none.has_paths());
    EXPECT_TRUE(none.paths.empty());
}

// The listing is filtered by the pattern's first character before names
// are matched; the result must be what matching every name gives.
TEST_F(expansion, a_directory_listing_gives_what_matching_every_name_gives)
{
    const std::vector<std::string> names = {"ls.1",  "ls.1.gz", "als.1", "lsattr.1", ".ls.1", "l",
                                            "[ls].1", "\\ls.1",  "?x",    "*y",       "L.1"};
    for (const std::string &name : names)
        t.file("d/" + name);
    // Quoted patterns matter most here: \?x begins with a backslash, yet must find the name ?x.
    // The empty pattern and x* fit no name and must still give a list, not an error.
    for (const char *pattern : {"ls.*", "l*", "*ls*", "?s.1", "[al]s*", "\\[ls\\].1", "\\\\ls.1",
                                "\\?x", "\\*y", ".ls*", ".*", "L*", "", "x*"}) {
        SCOPED_TRACE(pattern);
        std::vector<std::string> expected;
        std::vector<std::string> listed = names;
        // A real listing holds these two as well, and .* matches both.
        listed.insert(listed.end(), {".", ".."});
        for (const std::string &name : listed)
            if (glob_match(pattern, name, 1))
                expected.push_back(name);
        glob_result result = glob_vector(pattern, t.at("d"));
        ASSERT_TRUE(result.has_paths());
        std::vector<std::string> found = result.paths;
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
}

TEST_F(expansion, unreadable_directories_give_the_error_value)
{
    t.file("man/man1", "a file where a directory should be\n");
    EXPECT_TRUE(glob_filename(t.at("man/man1/ls.1*")).is_error());
    EXPECT_TRUE(glob_filename(t.at("missing/ls.1*")).is_error());
    EXPECT_TRUE(glob_vector("*", t.at("missing")).is_error());
}

TEST_F(expansion, a_path_ending_in_a_slash_comes_back_as_it_is)
{
    // Nothing follows the last slash, so there is no name to look for, and the path is returned
    // although the directory does not exist.
    EXPECT_EQ(glob_filename(t.at("missing/")).paths, std::vector<std::string>{t.at("missing/")});
    EXPECT_EQ(glob_filename("").paths, std::vector<std::string>{""});
}

TEST_F(expansion, names_without_a_directory_come_back_bare)
{
    t.file("here/ls.1");
    tovik_test::scoped_cwd here(t.at("here"));
    EXPECT_EQ(glob_filename("ls.*").paths, std::vector<std::string>{"ls.1"});
    EXPECT_EQ(glob_filename("/").paths, std::vector<std::string>{"/"});
}

TEST_F(expansion, joining_names_to_their_directory)
{
    glob_result names{glob_result::kind::paths, {"a", "b"}};
    EXPECT_EQ(glob_dir_to_array("", names).paths, (std::vector<std::string>{"a", "b"}));
    // One slash joins directory and name whether or not the directory already ends in one; an
    // empty directory adds none.
    EXPECT_EQ(glob_dir_to_array("/x/", names).paths, (std::vector<std::string>{"/x/a", "/x/b"}));
    EXPECT_EQ(glob_dir_to_array("/x", names).paths, (std::vector<std::string>{"/x/a", "/x/b"}));
}

TEST_F(expansion, long_and_deep_patterns_end_without_harm)
{
    std::string deep;
    for (int i = 0; i < 3000; ++i)
        deep += "*/";
    // The tree is empty, so the first * already finds no directory to descend into.
    EXPECT_TRUE(glob_filename(t.path() + "/" + deep + "x").is_error());
    EXPECT_TRUE(glob_filename(t.path() + "/" + std::string(10000, 'x') + "/y*").is_error());
    glob_result long_name = glob_filename(t.path() + "/" + std::string(10000, '*'));
    EXPECT_TRUE(long_name.has_paths());
}

} // namespace

namespace {

TEST_F(expansion, a_listing_cache_reads_each_directory_once)
{
    t.file("d/a.1");
    {
        // The cache is not passed to glob_filename; its being alive is enough to make the calls
        // use it, so the scope decides when it ends.
        glob_listing_cache listings;
        EXPECT_EQ(glob_filename(t.at("d/*")).paths, std::vector<std::string>{t.at("d/a.1")});
        t.file("d/b.1");
        // The file b.1 was added after the directory was first read, so the kept listing does not
        // show it.
        EXPECT_EQ(glob_filename(t.at("d/*")).paths, std::vector<std::string>{t.at("d/a.1")});
        EXPECT_TRUE(glob_filename(t.at("e/*")).is_error());
    }
    EXPECT_EQ(glob_filename(t.at("d/*")).paths.size(), 2u);
}

TEST_F(expansion, a_cache_for_one_name_serves_only_patterns_that_begin_like_it)
{
    for (const char *name : {"d/ls.1", "d/ls.1.gz", "d/lsof.8", "d/cat.1", "d/.ls"})
        t.file(name);
    glob_listing_cache listings("ls");
    EXPECT_EQ(glob_filename(t.at("d/ls.1*")).paths.size(), 2u);
    // Patterns that begin otherwise see the whole directory.
    EXPECT_EQ(glob_filename(t.at("d/*")).paths.size(), 4u);
    EXPECT_EQ(glob_filename(t.at("d/c*")).paths, std::vector<std::string>{t.at("d/cat.1")});
    // These are ., .. and .ls.
    EXPECT_EQ(glob_filename(t.at("d/.*")).paths.size(), 3u);
    t.file("d/ls.2");
    // The pattern l* is shorter than the cache's name, so a listing limited to ls would not do.
    // The whole listing read earlier serves it: ls.1, ls.1.gz and lsof.8, without the new ls.2.
    EXPECT_EQ(glob_filename(t.at("d/l*")).paths.size(), 3u);
}

TEST_F(expansion, directories_read_ahead_are_served_from_the_cache)
{
    for (const char *name : {"man1/ls.1", "man8/ls.8", "man2/x.2"})
        t.file(name);
    glob_listing_cache listings("ls");
    // man3 does not exist yet and man1 is given twice; neither may upset the others.
    listings.read_ahead({t.at("man1/"), t.at("man8/"), t.at("man2/"), t.at("man3/"), t.at("man1/")});
    // Files made after the reading ahead must stay unseen, which shows that the answers below come
    // from the cache.
    t.file("man1/ls.1.gz");
    t.file("man3/ls.3");
    EXPECT_EQ(glob_filename(t.at("man1/ls.*")).paths, std::vector<std::string>{t.at("man1/ls.1")});
    EXPECT_EQ(glob_filename(t.at("man8/ls.*")).paths, std::vector<std::string>{t.at("man8/ls.8")});
    EXPECT_TRUE(glob_filename(t.at("man2/ls.*")).paths.empty());
    // The failed reading is remembered too: man3 exists by now, but still gives the error value.
    // man2, read but without a fitting name, gives an empty list.
    EXPECT_TRUE(glob_filename(t.at("man3/ls.*")).is_error());
}

} // namespace
