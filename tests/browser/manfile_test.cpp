// Page lookup: the search order over sections, directories, kinds of file
// and extensions, in-process and through -w and -W of the built program.
#include "manfile.h"
#include "tovik_test.h"

#include <unistd.h>

namespace {

using namespace tovik;
using tovik_test::run_tovik;
using tovik_test::tree;

// Exercises page lookup at two levels. Tests on the first fixture call manfile() directly with
// chosen flags, sections and directories, and compare path and type of what comes back. Tests on
// the second run the built program with -w and compare its output, error text and status. Both lay
// out small page trees in SetUp and name expected pages relative to them. This variable carries
// the cache directory to the naming callback, which has no access to the fixture, so SetUp must
// assign it before a lookup uses the callback.
std::string cache_root;

// Cat pages kept in one cache tree: .../manS/page becomes <cache>/catS/page.
std::optional<std::string> cache_naming(const std::string &path, std::optional<std::string_view>, int)
{
    std::size_t last = path.rfind('/');
    // A slash at position 0 has to be refused here: last - 1 below would wrap round to npos and
    // the second search would start from the end of the string again.
    if (last == std::string::npos || last == 0)
        return std::nullopt;
    // The slash before the section directory. A relative path such as man1/ls.1 has none, so it
    // gets no cache name.
    std::size_t before = path.rfind('/', last - 1);
    if (before == std::string::npos)
        return std::nullopt;
    std::string section_dir = path.substr(before + 1, last - before - 1);
    if (!section_dir.starts_with("man"))
        return std::nullopt;
    // substr(3) drops "man" and substr(last) keeps the slash: for /x/man1/cached.1 the parts are
    // "/cat", "1" and "/cached.1", giving <cache>/cat1/cached.1.
    return cache_root + "/cat" + section_dir.substr(3) + path.substr(last);
}

class lookup : public tovik_test::fresh_browser {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before this class adds its own state.
        fresh_browser::SetUp();
        // Some entries are there to be awkward: m5/man1 is a plain file where a section directory
        // would be, [.1 is a page whose name is an unfinished glob pattern, and both.1 exists
        // plain and compressed.
        for (const char *page : {"m1/man1/ls.1", "m1/man8/ls.8", "m2/man1/ls.1.bz2", "m1/man1/both.1",
                                 "m1/man1/both.1.bz2", "m1/man3x/foo.3", "m1/man3/bar.3", "m1/man1/old.man",
                                 "m1/man1/src.1", "m1/cat1/src.1", "m1/cat1/onlycat.1", "m1/cat1/beside.1",
                                 "cache/cat1/cached.1", "m3/man1.Z/hp.1", "m3/man1/hp.1", "m3/man8/plainhp.8",
                                 "m3/man5/gone.5", "m4/cat1/foo.z", "m4/man1/irix.abc", "m5/man1",
                                 "m1/man1/[.1"})
            t.file(page);
        // A directory named like a page; the search below still returns it, so manfile() itself
        // does not insist on a regular file.
        t.dir("m1/man1/dir.1");
        // Left empty on purpose: under hp_naming its mere presence hides m3/man5/gone.5.
        t.dir("m3/man5.Z");
        // Taken from the tree of the current test, so it has to be set again for each one.
        cache_root = t.at("cache");
    }
    // Turns tree-relative paths into the records manfile() should return, in the same order, since
    // the vectors are compared element by element.
    std::vector<manpage> found(const std::vector<std::pair<std::string, int>> &relative) const
    {
        std::vector<manpage> pages;
        for (const auto &[path, type] : relative)
            pages.push_back({t.at(path), type});
        return pages;
    }
    std::vector<std::string> dirs(const std::vector<std::string> &relative) const
    {
        std::vector<std::string> result;
        for (const std::string &dir : relative)
            result.push_back(t.at(dir));
        return result;
    }
    tree t;
};

TEST_F(lookup, search_order)
{
    struct search {
        std::string name;
        std::optional<std::string> section;
        std::vector<std::string> section_list;
        // Without first_only and first_section_only the search goes on and gathers matches from
        // later directories and sections.
        int flags;
        std::vector<std::string> dirlist;
        // Path below the tree and record type: 1 for a page from a man directory, 4 for a cat page
        // beside it, 2 for a cat page found by way of the cache.
        std::vector<std::pair<std::string, int>> expected;
    };
    const int first = want_source | first_only | first_section_only;
    // Sections form the outer loop and directories the inner one: with sections 1, 8 and
    // directories m1, m2, both man1 pages come before m1/man8/ls.8. A section given outright beats
    // the list, and 3x or 3perl falls back to man3. A source page hides its cat page, as both.1
    // hides both.1.bz2. An empty section name is passed over, while no section and an empty list
    // find nothing.
    const std::vector<search> cases = {
        {"ls", {}, {"1", "8"}, first, {"m1", "m2"}, {{"m1/man1/ls.1", 1}}},
        {"ls", {}, {"8", "1"}, first, {"m1", "m2"}, {{"m1/man8/ls.8", 1}}},
        {"ls", {}, {"1", "8"}, want_source, {"m1", "m2"},
         {{"m1/man1/ls.1", 1}, {"m2/man1/ls.1.bz2", 1}, {"m1/man8/ls.8", 1}}},
        {"ls", {}, {"1", "8"}, want_source | first_section_only, {"m1", "m2"},
         {{"m1/man1/ls.1", 1}, {"m2/man1/ls.1.bz2", 1}}},
        {"ls", "1", {}, first, {"m2", "m1"}, {{"m2/man1/ls.1.bz2", 1}}},
        {"ls", "8", {"1"}, want_source, {"m1", "m2"}, {{"m1/man8/ls.8", 1}}},
        {"both", "1", {}, want_source, {"m1"}, {{"m1/man1/both.1", 1}}},
        {"foo", "3x", {}, first, {"m1"}, {{"m1/man3x/foo.3", 1}}},
        {"bar", "3x", {}, first, {"m1"}, {{"m1/man3/bar.3", 1}}},
        {"bar", "3perl", {}, first, {"m1"}, {{"m1/man3/bar.3", 1}}},
        {"old", "1", {}, first, {"m1"}, {{"m1/man1/old.man", 1}}},
        {"src", "1", {}, want_source | want_beside_cat, {"m1"}, {{"m1/man1/src.1", 1}}},
        {"onlycat", "1", {}, want_source | want_beside_cat, {"m1"}, {{"m1/cat1/onlycat.1", 4}}},
        {"cached", "1", {}, want_source | want_cached_cat, {"m1"}, {{"cache/cat1/cached.1", 2}}},
        {"hp", "1", {}, want_source | hp_naming, {"m3"}, {{"m3/man1.Z/hp.1", 1}}},
        {"plainhp", "8", {}, want_source | hp_naming, {"m3"}, {{"m3/man8/plainhp.8", 1}}},
        {"gone", "5", {}, want_source | hp_naming, {"m3"}, {}},
        {"gone", "5", {}, want_source, {"m3"}, {{"m3/man5/gone.5", 1}}},
        {"foo", "1", {}, want_source | want_beside_cat | irix_naming, {"m4"}, {{"m4/cat1/foo.z", 4}}},
        {"irix", "1", {}, want_source | irix_naming, {"m4"}, {{"m4/man1/irix.abc", 1}}},
        {"irix", "1", {}, want_source, {"m4"}, {}},
        {"l?", "1", {}, first, {"m1"}, {{"m1/man1/ls.1", 1}}},
        {"[", "1", {}, first, {"m1"}, {}},
        {"dir", "1", {}, first, {"m1"}, {{"m1/man1/dir.1", 1}}},
        {"ls", "1", {}, want_source, {"m5", "missing", "m1"}, {{"m1/man1/ls.1", 1}}},
        {"ls", {}, {}, want_source, {"m1"}, {}},
        {"ls", {}, {"", "1"}, first, {"m1"}, {{"m1/man1/ls.1", 1}}},
        {"ls", "1", {}, first, {}, {}},
    };
    for (const search &each : cases)
        EXPECT_EQ(manfile(each.name, each.section, each.flags, each.section_list, dirs(each.dirlist), cache_naming),
                  found(each.expected))
            << each.name << " " << each.section.value_or("(list)") << " flags " << each.flags;
}

TEST_F(lookup, cached_cat_pages_fall_back_beside_the_tree_without_a_name)
{
    // With no naming function, the cat directory beside man1 serves as the cache. The record still
    // has type 2, not the 4 that want_beside_cat gives.
    EXPECT_EQ(manfile("beside", "1", want_cached_cat, {}, dirs({"m1"}), nullptr), found({{"m1/cat1/beside.1", 2}}));
}

TEST_F(lookup, one_record_per_directory_when_taking_the_first)
{
    // Two compressed forms and no plain page, so neither hides the other, unlike both.1 above. The
    // counts are compared rather than the paths, which leaves open which of the two comes first.
    t.file("m6/man1/ls.1.gz");
    t.file("m6/man1/ls.1.bz2");
    EXPECT_EQ(manfile("ls", "1", want_source | first_only, {}, dirs({"m6"}), nullptr).size(), 1u);
    EXPECT_EQ(manfile("ls", "1", want_source, {}, dirs({"m6"}), nullptr).size(), 2u);
}

// The same kind of layouts through the program's -w and -W.
class where : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ls exists in several sections, trees and language or system directories, so the path
        // printed shows which rule won. catonly, hponly and irix each exist in one form that needs
        // a setting to be found.
        for (const char *page : {"usr/man/man1/ls.1", "usr/man/man1/ls.1.bz2", "usr/man/man8/ls.8",
                                 "usr/man/man1/gzip.1.gz", "usr/man/cat1/catonly.1", "usr/man/ja/man1/ls.1",
                                 "usr/man/man3/printf.3", "usr/man/man3x/curses.3x", "opt/man/man1/ls.1",
                                 "opt/man/man1.Z/hponly.1", "opt/man/cat1/irix.z", "usr/man/mann/tk.n",
                                 "usr/man/sun/man1/ls.1"})
            t.file(page);
        // An empty configuration, passed through MAN_CONF so that the results depend on the tree
        // and not on a configuration of the machine.
        conf = t.file("man.conf", "");
        fhs_conf = t.file("fhs.conf", "FHS\n");
    }
    // The caller's own variables come first and the common ones are appended to the copy. It reads
    // conf, so it works only after SetUp.
    tovik_test::env_list env(tovik_test::env_list more = {}) const
    {
        more.push_back({"MANPATH", t.at("usr/man") + ";" + t.at("opt/man")});
        // Sets the default search order: section 1 comes before 8, which is why a plain "ls" gives
        // man1/ls.1.
        more.push_back({"MANSECT", "1;8;3;n"});
        // A case that brings its own MAN_CONF, such as fhs_conf, keeps it as the single entry of
        // that name.
        if (std::none_of(more.begin(), more.end(), [](const auto &v) { return v.first == "MAN_CONF"; }))
            more.push_back({"MAN_CONF", conf});
        return more;
    }
    // One line per path, as the program prints them. Paths that begin with "/" or "." are kept as
    // they stand, and an empty list gives an empty string.
    std::string lines_at(const std::vector<std::string> &relative) const
    {
        std::string text;
        for (const std::string &path : relative)
            text += (path.starts_with("/") || path.starts_with(".") ? path : t.at(path)) + "\n";
        return text;
    }
    tree t;
    std::string conf, fhs_conf;
};

TEST_F(where, locations_of_pages)
{
    // What a lookup printed: the locations on standard output, or a page
    // not found (on standard error, status 16).
    struct located {
        std::vector<std::string> args;
        tovik_test::env_list env;
        std::string out;
        int status;
        std::string err;
    };
    // With -a the order is section first, then directory: usr/man1, opt/man1, usr/man8. "3x
    // printf" falls back to man3. Section 5 is not in MANSECT, yet "5 ls" is still read as a
    // section and a page, as its message shows. catonly is found just under the FHS configuration.
    const std::vector<located> cases = {
        {{"-w", "ls"}, {}, lines_at({"usr/man/man1/ls.1"}), 0, ""},
        {{"-W", "ls"}, {}, lines_at({"usr/man/man1/ls.1"}), 0, ""},
        {{"-w", "8", "ls"}, {}, lines_at({"usr/man/man8/ls.8"}), 0, ""},
        {{"-a", "-w", "ls"}, {}, lines_at({"usr/man/man1/ls.1", "opt/man/man1/ls.1", "usr/man/man8/ls.8"}), 0, ""},
        {{"-w", "ls"}, {{"LANG", "ja_JP.SJIS"}}, lines_at({"usr/man/ja/man1/ls.1"}), 0, ""},
        {{"-w", "ls"}, {{"LANG", "C"}}, lines_at({"usr/man/man1/ls.1"}), 0, ""},
        {{"-w", "-m", "sun", "ls"}, {}, lines_at({"usr/man/sun/man1/ls.1"}), 0, ""},
        {{"-w", "gzip"}, {}, lines_at({"usr/man/man1/gzip.1.gz"}), 0, ""},
        {{"-w", "printf"}, {}, lines_at({"usr/man/man3/printf.3"}), 0, ""},
        {{"-w", "3x", "curses"}, {}, lines_at({"usr/man/man3x/curses.3x"}), 0, ""},
        {{"-w", "3x", "printf"}, {}, lines_at({"usr/man/man3/printf.3"}), 0, ""},
        {{"-w", "n", "tk"}, {}, lines_at({"usr/man/mann/tk.n"}), 0, ""},
        {{"-w", "catonly"}, {}, "", 16, "No manual entry for catonly\n"},
        {{"-w", "catonly"}, {{"MAN_CONF", fhs_conf}}, lines_at({"usr/man/cat1/catonly.1"}), 0, ""},
        {{"-w", "hponly"}, {{"MAN_HP_DIREXT", ".Z"}}, lines_at({"opt/man/man1.Z/hponly.1"}), 0, ""},
        {{"-w", "irix"}, {{"MAN_IRIX_CATNAMES", ""}, {"MAN_CONF", fhs_conf}}, lines_at({"opt/man/cat1/irix.z"}), 0, ""},
        {{"-w", "irix"}, {{"MAN_CONF", fhs_conf}}, "", 16, "No manual entry for irix\n"},
        {{"-w", "-S", "8", "ls"}, {}, lines_at({"usr/man/man8/ls.8"}), 0, ""},
        {{"-w", "-M", t.at("opt/man"), "ls"}, {}, lines_at({"opt/man/man1/ls.1"}), 0, ""},
        {{"-w", "-M", "", "ls"}, {}, "", 16, "No manual entry for ls\n"},
        {{"-w", "nothing"}, {}, "", 16, "No manual entry for nothing\n"},
        {{"-w", "5", "ls"}, {}, "", 16, "No manual entry for ls in section 5\n"},
        {{"-w", "l*"}, {}, lines_at({"usr/man/man1/ls.1"}), 0, ""},
        {{"-w", "[l"}, {}, "", 16, "No manual entry for [l\n"},
        {{"-w", "ls\\"}, {}, lines_at({"usr/man/man1/ls.1"}), 0, ""},
    };
    for (const located &each : cases) {
        auto result = run_tovik(each.args, env(each.env));
        // Joins the arguments so that a failed case can be told from the others.
        std::string call;
        for (const std::string &arg : each.args)
            call += arg + " ";
        EXPECT_EQ(result.out, each.out) << call;
        EXPECT_EQ(result.status, each.status) << call;
        EXPECT_EQ(result.err, each.err) << call;
    }
}

TEST_F(where, names_with_a_slash_are_files)
{
    // The third argument is the working directory of the run. The name is printed as it was typed,
    // not made absolute.
    auto relative = run_tovik({"-w", "./man1/ls.1"}, env(), t.at("usr/man"));
    EXPECT_EQ(relative.out, "./man1/ls.1\n");
    EXPECT_EQ(relative.status, 0);

    auto absolute = run_tovik({"-w", t.at("opt/man/man1/ls.1")}, env());
    EXPECT_EQ(absolute.out, t.at("opt/man/man1/ls.1") + "\n");

    // Two lines are expected: the system's reason for the file, then the usual line for a page not
    // found.
    auto missing = run_tovik({"-w", "../man9/none.9"}, env(), t.at("usr/man/man1"));
    EXPECT_EQ(missing.err, "../man9/none.9: No such file or directory\nNo manual entry for ../man9/none.9\n");
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.status, 16);

    // A directory is refused here, though the in-process search returns one that is named like a
    // page.
    auto directory = run_tovik({"-w", "../man1"}, env(), t.at("usr/man/man8"));
    EXPECT_EQ(directory.err, "../man1: Is a directory\nNo manual entry for ../man1\n");
    EXPECT_EQ(directory.status, 16);
}

TEST_F(where, source_pages_that_cannot_be_read_are_passed_over)
{
    // The link's target does not exist, so the name is in the directory but cannot be opened.
    // ASSERT ends the test if the link cannot be made, as the checks below would mean nothing.
    ASSERT_EQ(::symlink(t.at("nowhere").c_str(), t.at("usr/man/man1/dangling.1").c_str()), 0);
    t.file("opt/man/man1/dangling.1");
    // Without -a the search settles on its first match, the dangling link in usr/man, and the good
    // page in opt/man is not reached. With -a both are candidates and the link is dropped.
    EXPECT_EQ(run_tovik({"-w", "dangling"}, env()).err, "No manual entry for dangling\n");
    EXPECT_EQ(run_tovik({"-a", "-w", "dangling"}, env()).out, lines_at({"opt/man/man1/dangling.1"}));
}

TEST_F(where, a_long_section_list_keeps_its_first_99_names)
{
    std::string list;
    // The separator goes before each name but the first, giving s1;s2;...;s150 with no empty
    // element.
    for (int i = 1; i <= 150; ++i)
        list += (i > 1 ? ";" : "") + std::string("s") + std::to_string(i);
    // s50 lies within the first 99 names and s120 beyond them, so one page is found and the other
    // is not.
    t.file("usr/man/mans50/early.s50");
    t.file("usr/man/mans120/late.s120");
    auto early = run_tovik({"-w", "-S", list, "early"}, env());
    EXPECT_EQ(early.out, lines_at({"usr/man/mans50/early.s50"}));
    auto late = run_tovik({"-w", "-S", list, "late"}, env());
    EXPECT_EQ(late.err, "No manual entry for late\n");
    // s120 was cut from the list, so it is not recognised as a section and is looked up as a page
    // of its own: hence two messages. s50 below is still known and is taken as the section.
    auto named = run_tovik({"-w", "-S", list, "s120", "late"}, env());
    EXPECT_EQ(named.err, "No manual entry for s120\nNo manual entry for late\n");
    auto listed = run_tovik({"-w", "-S", list, "s50", "early"}, env());
    EXPECT_EQ(listed.out, lines_at({"usr/man/mans50/early.s50"}));
}

// The built-in MANSECT value separates its sections by blanks; they are
// separators as ";" is, so every section of it is searched in its order.
TEST_F(where, the_built_in_section_list_is_split_at_blanks)
{
    t.file("usr/man/man8/mount.8");
    // env() is not used because it would add MANSECT, and then the built-in list would not come
    // into play.
    tovik_test::env_list no_mansect = {{"MANPATH", t.at("usr/man")}, {"MAN_CONF", conf}};
    EXPECT_EQ(run_tovik({"-w", "ls"}, no_mansect).out, lines_at({"usr/man/man1/ls.1"}));
    // mount exists just in man8 and tk in mann, so finding them shows that sections after the
    // first are searched as separate names.
    EXPECT_EQ(run_tovik({"-w", "mount"}, no_mansect).out, lines_at({"usr/man/man8/mount.8"}));
    EXPECT_EQ(run_tovik({"-w", "tk"}, no_mansect).out, lines_at({"usr/man/mann/tk.n"}));
    EXPECT_EQ(run_tovik({"-a", "-w", "ls"}, no_mansect).out, lines_at({"usr/man/man1/ls.1", "usr/man/man8/ls.8"}));
    // The option's list is split at blanks too: 8 comes first, so ls.8 wins over ls.1.
    EXPECT_EQ(run_tovik({"-w", "-S", "8 1", "ls"}, no_mansect).out, lines_at({"usr/man/man8/ls.8"}));
    // A list from the configuration replaces the built-in one: 8;1 turns the answer for ls from
    // man1 to man8.
    std::string sections_conf = t.file("sections.conf", "MANSECT 8;1\n");
    auto configured = run_tovik({"-w", "ls"}, {{"MANPATH", t.at("usr/man")}, {"MAN_CONF", sections_conf}});
    EXPECT_EQ(configured.out, lines_at({"usr/man/man8/ls.8"}));
}

TEST_F(where, long_manual_path_elements_and_names_end_cleanly)
{
    // The one useful directory stands between an element of 10001 characters and 2000 directories
    // that do not exist.
    std::string long_path = "/" + std::string(10000, 'p') + ";" + t.at("usr/man");
    for (int i = 0; i < 2000; ++i)
        long_path += ";" + t.at("nothing" + std::to_string(i));
    auto result = run_tovik({"-w", "ls"}, env({{"MANPATH", long_path}}));
    EXPECT_EQ(result.out, lines_at({"usr/man/man1/ls.1"}));
    // The name has to come back whole in the message, so a fixed-size buffer that cut it short
    // would fail here.
    auto long_name = run_tovik({"-w", std::string(10000, 'n')}, env());
    EXPECT_EQ(long_name.err, "No manual entry for " + std::string(10000, 'n') + "\n");
    EXPECT_EQ(long_name.status, 16);
}

} // namespace
