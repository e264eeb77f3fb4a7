// The cat-page cache: where cat pages lie under each layout, when one is
// current, writing one, and removing the stale forms beside a new one.
#include "cache_place.h"
#include "cat_cache.h"
#include "config.h"
#include "options.h"
#include "to_cat.h"
#include "tovik_test.h"

#include <filesystem>
#include <utime.h>

namespace {

using namespace tovik;
using tovik_test::capture;
using tovik_test::scoped_env;
using tovik_test::tree;

// Each test gets its own fixture object, and with it a new scratch tree t, so files left by one
// test are not seen by the next.
class cache : public tovik_test::fresh_browser {
protected:
    // Writes the lines as man.conf in the tree and reads them back with no file named, so that the
    // path comes from MAN_CONF. The variable is set only for the length of this call, and capture
    // keeps what the reader prints out of the test's output.
    void configure(const std::string &lines)
    {
        scoped_env conf("MAN_CONF", t.file("man.conf", lines));
        capture([] { read_config_file(std::nullopt); });
    }
    // Sets access and modification time to the same whole second, so that comparisons don't depend
    // on how fast the files were created. A failed assertion leaves only this helper; the calling
    // test goes on.
    void set_time(const std::string &path, long seconds)
    {
        utimbuf times{seconds, seconds};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
    tree t;
};

TEST_F(cache, cat_page_names)
{
    // One case: with the settings in conf, the page source, compression suffix ext (none if empty)
    // and layout flags must give the name cat, or no name at all when cat is empty.
    struct naming {
        std::string conf;
        std::string source;
        std::optional<std::string> ext;
        int layout;
        std::optional<std::string> cat;
    };
    const std::string none = "";
    // The manual directory /opt/man appears twice, first without a cat directory and then with
    // /never. No expected name below holds /never, so the later line must not override the first.
    const std::string mapped = "MANPATH /usr/man /var/cat/usr\nMANPATH /opt/man\nMANPATH /opt/man /never\n";
    // The layouts are flags that can be combined; with both set, the FHS name is expected to win.
    const int fhs = layout_fhs, fsstnd = layout_fsstnd;
    // A source's own suffix is dropped only when a decompressor is configured for it: with .bz2 as
    // the cat suffix, ls.1.gz becomes ls.1.gz.bz2 without a .gz line and ls.1.bz2 with one. Where
    // a tree has no FHS name the result is empty, while the FSSTND cases fall back to a cat
    // directory beside the source. A mapping from MANPATH goes before the layout, but does not
    // reach the ja directory below the mapped one.
    const std::vector<naming> cases = {
        {none, "/usr/man/man1/ls.1.bz2", ".bz2", 0, "/usr/man/cat1/ls.1.bz2"},
        {none, "/usr/man/man1/ls.1.gz", ".bz2", 0, "/usr/man/cat1/ls.1.gz.bz2"},
        {".gz gzip -dc\n", "/usr/man/man1/ls.1.gz", ".bz2", 0, "/usr/man/cat1/ls.1.bz2"},
        {".gz\n", "/usr/man/man1/ls.1.gz", {}, 0, "/usr/man/cat1/ls.1.gz"},
        {none, "/usr/man/man1/ls.1", {}, 0, "/usr/man/cat1/ls.1"},
        {none, "/usr/man/man3x/curses.3x", {}, 0, "/usr/man/cat3x/curses.3x"},
        {none, "/usr/local/man/man1/foo.1", {}, fsstnd, "/var/catman/local/cat1/foo.1"},
        {none, "/usr/local/man/man1/foo.1", {}, fhs, "/var/cache/man/local/cat1/foo.1"},
        {none, "/usr/local/man/man1/foo.1", {}, fhs | fsstnd, "/var/cache/man/local/cat1/foo.1"},
        {none, "/usr/share/man/man1/ls.1", {}, fhs, "/var/cache/man/cat1/ls.1"},
        {none, "/usr/share/man/ja/man1/ls.1", {}, fhs, "/var/cache/man/ja/cat1/ls.1"},
        {none, "/opt/man/man1/x.1", ".bz2", fhs, "/var/cache/man/opt/cat1/x.1.bz2"},
        {none, "/opt/doc/man1/x.1", {}, fhs, {}},
        {none, "/opt/a/b/man1/x.1", {}, fhs, {}},
        {none, "./man1/x.1", {}, fhs, {}},
        {none, "/usr/man/man1/ls.1", {}, fsstnd, "/var/catman/cat1/ls.1"},
        {none, "/usr/X11R6/man/man1/x.1", {}, fsstnd, "/var/catman/X11R6/cat1/x.1"},
        {none, "/usr/share/man/ja/man1/x.1", {}, fsstnd, "/var/catman/share/ja/cat1/x.1"},
        {none, "/usr/share/doc/man1/x.1", {}, fsstnd, "/usr/share/doc/cat1/x.1"},
        {none, "/opt/man/man1/x.1", {}, fsstnd, "/opt/man/cat1/x.1"},
        {none, "/usr/man/doc/ls.1", {}, 0, {}},
        {none, "ls.1", {}, 0, {}},
        {none, "/ls.1", {}, 0, {}},
        {none, "m/man1/ls.1", {}, 0, "m/cat1/ls.1"},
        {mapped, "/usr/man/man1/ls.1", ".bz2", fhs, "/var/cat/usr/cat1/ls.1.bz2"},
        {mapped, "/opt/man/man1/x.1", {}, fhs, "/var/cache/man/opt/cat1/x.1"},
        {mapped, "/opt/man/man1/x.1", {}, 0, "/opt/man/cat1/x.1"},
        {mapped, "/usr/man/ja/man1/ls.1", {}, 0, "/usr/man/ja/cat1/ls.1"},
    };
    for (const naming &each : cases) {
        // Decompressors and mappings read for one case must not decide the next. This comes before
        // configure, whose settings would otherwise be lost.
        reset_state();
        configure(each.conf);
        EXPECT_EQ(convert_to_cat(each.source, each.ext, each.layout), each.cat)
            << each.conf << each.source << " layout " << each.layout;
    }
}

TEST_F(cache, hp_directories_keep_their_suffix)
{
    // With .Z as the directory suffix, a page from man1.Z goes to cat1.Z and takes no .bz2, while
    // one from plain man1 is named with .bz2 as usual.
    configure(".Z uncompress -c\n");
    opt.dohp = ".Z";
    EXPECT_EQ(convert_to_cat("/m/man1.Z/ls.1", ".bz2", layout_hp), "/m/cat1.Z/ls.1");
    EXPECT_EQ(convert_to_cat("/m/man1/ls.1", ".bz2", layout_hp), "/m/cat1/ls.1.bz2");
}

TEST_F(cache, manual_directory_of_a_page)
{
    EXPECT_EQ(mandir_of("/usr/man/man1/ls.1"), "/usr/man");
    EXPECT_EQ(mandir_of("man1/ls.1"), std::nullopt);
    // The offset is that of the slash before the section directory: "/usr/man" is 8 characters
    // long, so the slash before man1 is at 8. A path with a single slash has no such place and
    // gives nothing.
    EXPECT_EQ(mantail_of("/usr/man/man1/ls.1"), 8u);
    EXPECT_EQ(mantail_of("/ls.1"), std::nullopt);
}

// The results expected of is_newer: 1 when the source is newer, 0 when the cat page is current, -1
// when the source is unusable, -2 when the cat page is, and -3 when both are. An empty file counts
// as a missing one, and equal times count as current.
TEST_F(cache, freshness_of_cat_pages)
{
    std::string source = t.file("man1/a.1", ".TH A 1\n");
    std::string cat = t.file("cat1/a.1", "A(1)\n");
    std::string empty_source = t.file("man1/e.1", "");
    std::string empty_cat = t.file("cat1/e.1", "");
    struct freshness {
        std::string source, cat;
        long source_time, cat_time;
        int result;
    };
    const std::vector<freshness> cases = {
        {source, cat, 1000, 1000, 0},
        {source, cat, 1001, 1000, 1},
        {source, cat, 1000, 2000, 0},
        {source, empty_cat, 3000, 1000, -2},
        {source, t.at("cat1/none.1"), 1000, 1000, -2},
        {empty_source, cat, 1000, 1000, -1},
        {t.at("man1/none.1"), cat, 1000, 1000, -1},
        {t.at("man1/none.1"), empty_cat, 1000, 1000, -3},
    };
    for (const freshness &each : cases) {
        // The cases share their files, so both times are set anew for each one. Missing files are
        // passed over, since utime would fail on them.
        for (const auto &[path, time] : {std::pair{each.source, each.source_time}, std::pair{each.cat, each.cat_time}})
            if (std::filesystem::exists(path))
                set_time(path, time);
        EXPECT_EQ(is_newer(each.source, each.cat), each.result) << each.source << " " << each.cat;
    }
}

TEST_F(cache, stale_forms_beside_a_new_compressed_cat_page)
{
    // These two lines decide which suffixes count as compressed forms. That is why ls.1.old.gz
    // goes along with ls.1.gz, while ls.1.txt, whose suffix has no decompressor, stays.
    configure(".gz gzip -dc\n.bz2 bzip2 -dc\n");
    for (const char *name : {"cat1/ls.1", "cat1/ls.1.gz", "cat1/ls.1.bz2", "cat1/ls.1.txt", "cat1/ls.1x",
                             "cat1/ls.1.old.gz", "cat1/ls.10", "cat1/lsx.1"})
        t.file(name);
    // Debugging makes each removal show up on standard error, where the test looks for it below.
    opt.debug = 1;
    auto output = capture([&] { remove_other_catfiles(t.at("cat1/ls.1.bz2")); });
    for (const char *gone : {"cat1/ls.1", "cat1/ls.1.gz", "cat1/ls.1.old.gz"})
        EXPECT_FALSE(std::filesystem::exists(t.at(gone))) << gone;
    for (const char *kept : {"cat1/ls.1.bz2", "cat1/ls.1.txt", "cat1/ls.1x", "cat1/ls.10", "cat1/lsx.1"})
        EXPECT_TRUE(std::filesystem::exists(t.at(kept))) << kept;
    EXPECT_NE(output.err.find("removing " + t.at("cat1/ls.1") + "\n"), std::string::npos);

    // Only a cat page with the compression suffix has other forms.
    t.file("cat1/ls.1");
    capture([&] { remove_other_catfiles(t.at("cat1/ls.1.gz")); });
    EXPECT_TRUE(std::filesystem::exists(t.at("cat1/ls.1")));
}

// Read as patterns, a?.1 would also match ab.1, and [a].1 would match a.1. The names must be taken
// literally, so only the plain forms with exactly those names may go. No decompressor is
// configured in this test, and a*.1.gz stays.
TEST_F(cache, wildcards_in_a_page_name_reach_no_other_page)
{
    for (const char *name : {"cat1/a?.1", "cat1/ab.1", "cat1/a*.1.gz", "cat1/ax.1.gz", "cat1/[a].1", "cat1/a.1"})
        t.file(name);
    capture([&] {
        remove_other_catfiles(t.at("cat1/a?.1.bz2"));
        remove_other_catfiles(t.at("cat1/a*.1.bz2"));
        remove_other_catfiles(t.at("cat1/[a].1.bz2"));
    });
    for (const char *gone : {"cat1/a?.1", "cat1/[a].1"})
        EXPECT_FALSE(std::filesystem::exists(t.at(gone))) << gone;
    for (const char *kept : {"cat1/ab.1", "cat1/ax.1.gz", "cat1/a.1", "cat1/a*.1.gz"})
        EXPECT_TRUE(std::filesystem::exists(t.at(kept))) << kept;
}

TEST_F(cache, writing_a_cat_page)
{
    configure("NROFF nroff -mandoc -Tutf8\n");
    std::string source = t.file("man/man1/a.1", ".TH A 1\n.SH NAME\na \\- letter\n");
    // The cat directory has to exist beforehand; make_cat_file does not create it, as the cat9
    // case below shows.
    t.dir("man/cat1");
    // Neither outcome is -1, so a call that never returned a value would be noticed.
    int result = -1;
    auto output = capture([&] { result = make_cat_file(source, t.at("man/cat1/a.1.bz2")); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(output.err, "formatting the page...\n");
    EXPECT_EQ(output.out, "");
    // The text is compared with a fresh run of the same formatters instead of a stored copy, so
    // the versions installed on the machine don't matter.
    EXPECT_EQ(tovik_test::shell_output("bzip2 -dc " + t.at("man/cat1/a.1.bz2")),
              tovik_test::shell_output("tbl " + source + " | nroff -mandoc -Tutf8"));

    // No cat directory: nothing is written, nothing said.
    output = capture([&] { result = make_cat_file(source, t.at("man/cat9/a.1.bz2")); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.out + output.err, "");
}

TEST_F(cache, a_failed_formatting_keeps_the_old_cat_page)
{
    // The command false stands in for nroff: it prints nothing and exits with 1. With compression
    // off, the pipeline in the message ends at that stage.
    configure("NROFF false\nCOMPRESS\n");
    opt.do_compress = 0;
    std::string source = t.file("man/man1/a.1", ".TH A 1\n");
    std::string cat = t.at("man/cat1/a.1");
    t.file("man/cat1/a.1", "old text\n");
    int result = -1;
    auto output = capture([&] { result = make_cat_file(source, cat); });
    // A result of 1 does not mean that formatting succeeded; here it comes with a failed pipeline.
    // The 0 of the neighbouring tests goes with a missing cat directory or an unreadable source.
    EXPECT_EQ(result, 1);
    // The pipeline as a user would type it, and the failing stage's code.
    EXPECT_EQ(output.err, "formatting the page...\nformatting or display failed: cat " + source + " | tbl | false  > " +
                              cat + " exited with status 1\n");
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(tovik_test::contents_of(cat), "old text\n");
    // Exactly one entry, the old page, may remain: no partly written file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.at("man/cat1")), {}), 1);
}

TEST_F(cache, a_page_that_cannot_be_read_leaves_no_cat_page)
{
    t.dir("man/cat1");
    std::string cat = t.at("man/cat1/gone.1.bz2");
    int result = -1;
    capture([&] { result = make_cat_file(t.at("man/man1/gone.1"), cat); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::filesystem::is_empty(t.at("man/cat1")));
    // With -3 neither file is usable, so the failed attempt left nothing that could later pass for
    // a cat page.
    EXPECT_EQ(is_newer(t.at("man/man1/gone.1"), cat), -3);
}

// A tree without a cat directory of its own keeps its cat pages in the
// shared directory when it may be written (laid out as the FHS lays it
// out), else in the user's cache, below which the manual directory's path
// leads to the cat directory.
TEST_F(cache, places_for_the_cat_pages_of_trees_without_their_own)
{
    configure(".gz gzip -dc\n");
    tree home;
    // Without XDG_CACHE_HOME the user's cache is .cache below HOME, which is pointed at a scratch
    // tree to keep the real one out of the test.
    scoped_env xdg("XDG_CACHE_HOME", std::nullopt);
    scoped_env user("HOME", home.path());
    std::optional<cache_place> place = automatic_cat_place("/usr/share/man/ja/man8/apt-get.8.gz", ".bz2");
    ASSERT_TRUE(place);
    // Whether /var/cache/man can be written depends on the machine and the user, so either place
    // is accepted, each with its own expected name.
    if (place->shared) {
        EXPECT_EQ(place->cat, "/var/cache/man/ja/cat8/apt-get.8.bz2");
        EXPECT_EQ(place->base, "/var/cache/man");
        EXPECT_EQ(place->below, "ja/cat8");
        EXPECT_EQ(place->mode, 0755u);
    } else {
        EXPECT_EQ(place->cat, home.path() + "/.cache/tovik/usr/share/man/ja/cat8/apt-get.8.bz2");
    }
    // A tree whose directory does not end in "man" has no FHS name: the
    // user's cache takes it.
    place = automatic_cat_place("/srv/pages/man1/x.1", std::nullopt);
    ASSERT_TRUE(place);
    EXPECT_FALSE(place->shared);
    EXPECT_EQ(place->cat, home.path() + "/.cache/tovik/srv/pages/cat1/x.1");
    // The base is the home directory itself and not .cache, so .cache is among the directories
    // that may have to be made. Base, below and the page's file name together give cat.
    EXPECT_EQ(place->base, home.path());
    EXPECT_EQ(place->below, ".cache/tovik/srv/pages/cat1");
    EXPECT_EQ(place->mode, 0700u);
    // The page's directory is doc, not a man section, so there is no cat directory to derive and
    // no place.
    EXPECT_FALSE(automatic_cat_place("/srv/pages/doc/x.1", std::nullopt));

    // Once set, XDG_CACHE_HOME takes the place of .cache below HOME, and tovik comes directly
    // under it.
    scoped_env cache_home("XDG_CACHE_HOME", t.dir("xdg"));
    place = automatic_cat_place("/srv/pages/man1/x.1", std::nullopt);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->cat, t.at("xdg/tovik/srv/pages/cat1/x.1"));
}

// The directories of the user's cache are the user's alone (0700), and no
// link planted on the way is followed.
TEST_F(cache, cache_directories_are_private_and_never_links)
{
    // Only the base exists at first; the four components of below are to be made one under the
    // other, each with the given mode.
    cache_place place{t.at("home/.cache/tovik/srv/cat1/x.1"), t.dir("home"), ".cache/tovik/srv/cat1", 0700, false};
    ASSERT_TRUE(make_cache_directories(place));
    for (const char *dir : {"home/.cache", "home/.cache/tovik", "home/.cache/tovik/srv", "home/.cache/tovik/srv/cat1"})
        EXPECT_EQ(std::filesystem::status(t.at(dir)).permissions(), std::filesystem::perms::owner_all) << dir;
    // Made again: nothing changes.
    EXPECT_TRUE(make_cache_directories(place));

    t.dir("elsewhere");
    // The link lies in a directory that was just made properly, so the link alone can be the
    // reason for refusal. The empty target afterwards shows that cat1 was not created through it.
    std::filesystem::create_directory_symlink(t.at("elsewhere"), t.at("home/.cache/tovik/link"));
    cache_place through_link{"", t.at("home"), ".cache/tovik/link/cat1", 0700, false};
    EXPECT_FALSE(make_cache_directories(through_link));
    EXPECT_TRUE(std::filesystem::is_empty(t.at("elsewhere")));
    // A ".." component would lead out of the base and create escape beside home, so the whole
    // request has to fail.
    cache_place up{"", t.at("home"), "../escape", 0700, false};
    EXPECT_FALSE(make_cache_directories(up));
    EXPECT_FALSE(std::filesystem::exists(t.at("escape")));
}

} // namespace
