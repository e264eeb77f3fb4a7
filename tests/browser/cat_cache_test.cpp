// The cat-page cache: where cat pages lie under each layout, when one is
// current, writing one, and removing the stale forms beside a new one.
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
using tovik_test::sjis;
using tovik_test::tree;

class cache : public tovik_test::fresh_browser {
protected:
    void configure(const std::string &lines)
    {
        scoped_env conf("MAN_CONF", t.file("man.conf", lines));
        capture([] { read_config_file(std::nullopt); });
    }
    void set_time(const std::string &path, long seconds)
    {
        utimbuf times{seconds, seconds};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
    tree t;
};

TEST_F(cache, cat_page_names)
{
    struct naming {
        std::string conf;
        std::string source;
        std::optional<std::string> ext;
        int layout;
        std::optional<std::string> cat;
    };
    const std::string none = "";
    const std::string mapped = "MANPATH /usr/man /var/cat/usr\nMANPATH /opt/man\nMANPATH /opt/man /never\n";
    const int fhs = layout_fhs, fsstnd = layout_fsstnd;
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
        reset_state();
        configure(each.conf);
        EXPECT_EQ(convert_to_cat(each.source, each.ext, each.layout), each.cat)
            << each.conf << each.source << " layout " << each.layout;
    }
}

TEST_F(cache, hp_directories_keep_their_suffix)
{
    configure(".Z uncompress -c\n");
    opt.dohp = ".Z";
    EXPECT_EQ(convert_to_cat("/m/man1.Z/ls.1", ".bz2", layout_hp), "/m/cat1.Z/ls.1");
    EXPECT_EQ(convert_to_cat("/m/man1/ls.1", ".bz2", layout_hp), "/m/cat1/ls.1.bz2");
}

TEST_F(cache, manual_directory_of_a_page)
{
    EXPECT_EQ(mandir_of("/usr/man/man1/ls.1"), "/usr/man");
    EXPECT_EQ(mandir_of("man1/ls.1"), std::nullopt);
    EXPECT_EQ(mantail_of("/usr/man/man1/ls.1"), 8u);
    EXPECT_EQ(mantail_of("/ls.1"), std::nullopt);
}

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
        for (const auto &[path, time] : {std::pair{each.source, each.source_time}, std::pair{each.cat, each.cat_time}})
            if (std::filesystem::exists(path))
                set_time(path, time);
        EXPECT_EQ(is_newer(each.source, each.cat), each.result) << each.source << " " << each.cat;
    }
}

TEST_F(cache, stale_forms_beside_a_new_compressed_cat_page)
{
    configure(".gz gzip -dc\n.bz2 bzip2 -dc\n");
    for (const char *name : {"cat1/ls.1", "cat1/ls.1.gz", "cat1/ls.1.bz2", "cat1/ls.1.txt", "cat1/ls.1x",
                             "cat1/ls.1.old.gz", "cat1/ls.10", "cat1/lsx.1"})
        t.file(name);
    opt.debug = 1;
    auto output = capture([&] { remove_other_catfiles(t.at("cat1/ls.1.bz2")); });
    for (const char *gone : {"cat1/ls.1", "cat1/ls.1.gz", "cat1/ls.1.old.gz"})
        EXPECT_FALSE(std::filesystem::exists(t.at(gone))) << gone;
    for (const char *kept : {"cat1/ls.1.bz2", "cat1/ls.1.txt", "cat1/ls.1x", "cat1/ls.10", "cat1/lsx.1"})
        EXPECT_TRUE(std::filesystem::exists(t.at(kept))) << kept;
    EXPECT_NE(output.out.find(sjis(t.at("cat1/ls.1") + " を削除します。\n")), std::string::npos);

    // Only a cat page with the compression suffix has other forms.
    t.file("cat1/ls.1");
    capture([&] { remove_other_catfiles(t.at("cat1/ls.1.gz")); });
    EXPECT_TRUE(std::filesystem::exists(t.at("cat1/ls.1")));
}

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
    t.dir("man/cat1");
    int result = -1;
    auto output = capture([&] { result = make_cat_file(source, t.at("man/cat1/a.1.bz2")); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(output.out, sjis("ページのフォーマット中です。少しお待ちください...\n"));
    EXPECT_EQ(tovik_test::shell_output("bzip2 -dc " + t.at("man/cat1/a.1.bz2")),
              tovik_test::shell_output("tbl " + source + " | nroff -mandoc -Tutf8"));

    // No cat directory: nothing is written, nothing said.
    output = capture([&] { result = make_cat_file(source, t.at("man/cat9/a.1.bz2")); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.out, "");
}

TEST_F(cache, a_failed_formatting_keeps_the_old_cat_page)
{
    configure("NROFF false\nCOMPRESS\n");
    opt.do_compress = 0;
    std::string source = t.file("man/man1/a.1", ".TH A 1\n");
    std::string cat = t.at("man/cat1/a.1");
    t.file("man/cat1/a.1", "old text\n");
    int result = -1;
    auto output = capture([&] { result = make_cat_file(source, cat); });
    EXPECT_EQ(result, 1);
    std::string command = "{ test -z \"$({ { cat " + source +
                          " || echo x >&5; } | { tbl || echo x >&5; } | { false || echo x >&5; } | "
                          "{ case $(LC_ALL=C dd bs=1 count=1 2>&1 >&7) in (*'1+0 records out'*) cat;; (*) false;; "
                          "esac || echo x >&5; } 7>&1; } 5>&1 >&6)\"; } 6>&1";
    EXPECT_EQ(output.out, sjis("ページのフォーマット中です。少しお待ちください...\n"
                               "フォーマット・コマンドか表示コマンドの実行エラーが起きました。\nコマンド " +
                               command + " が終了ステータス 1 で終了しました。\n"));
    EXPECT_EQ(tovik_test::contents_of(cat), "old text\n");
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
    EXPECT_EQ(is_newer(t.at("man/man1/gone.1"), cat), -3);
}

} // namespace
