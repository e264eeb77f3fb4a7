// Showing pages through the built program: the cat-page cache at a terminal
// of standard width, direct formatting elsewhere, -c, -F, -a, -w, -W, -d,
// -D and -t, duplicates, file names that mean something to the shell, and
// the interrupt.
#include "tovik_test.h"

#include <chrono>
#include <filesystem>
#include <unistd.h>
#include <utime.h>

namespace {

using tovik_test::contents_of;
using tovik_test::env_list;
using tovik_test::run_tovik;
using tovik_test::run_tovik_on_terminal;
using tovik_test::shell_output;
using tovik_test::sjis;
using tovik_test::tree;

const std::string formatting = "formatting the page...\n";

// The example page in a manual tree, a pager that says it was called and
// then shows what it is given, and a configuration that formats for UTF-8.
class showing : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = t.file("man/man1/greet.1", *contents_of(EXAMPLE_PAGE));
        t.dir("man/cat1");
        t.dir("work");
        pager = t.script("bin/pager", "#!/bin/sh\necho \"[pager $*]\"\nexec cat \"$@\"\n");
        conf = t.file("man.conf", "NROFF nroff -mandoc -Tutf8\nTROFF groff -Tutf8 -mandoc\nPAGER " + pager + "\n");
        cat = t.at("man/cat1/greet.1.bz2");
    }
    env_list env(const env_list &more = {}) const
    {
        // The formatter's own output, as a terminal gets it, also through a
        // pipe (plain text for pipes has tests of its own).
        env_list all = {{"MAN_CONF", conf}, {"MANPATH", t.at("man")}, {"MANSECT", "1;8"}, {"MAN_KEEP_FORMATTING", "1"}};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    // The page as the pipeline formats it, with the formatter's options for
    // a line length other than the standard one.
    std::string formatted(const std::string &source, const std::string &options = "") const
    {
        return shell_output("tbl '" + source + "' | nroff -mandoc -Tutf8" + options);
    }
    std::string shown(const std::string &source, const std::string &options = "") const
    {
        return "[pager ]\n" + formatted(source, options);
    }
    std::string cat_text() const { return shell_output("bzip2 -dc '" + cat + "'"); }
    void age(const std::string &path, long seconds_ago) const
    {
        long now = static_cast<long>(std::time(nullptr));
        utimbuf times{now - seconds_ago, now - seconds_ago};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
    tree t;
    std::string page, pager, conf, cat;
};

TEST_F(showing, cat_pages_are_written_reused_and_rebuilt)
{
    auto first = run_tovik_on_terminal({"greet"}, env());
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, formatting);
    EXPECT_EQ(first.out, shown(page));
    ASSERT_TRUE(std::filesystem::exists(cat));
    EXPECT_TRUE(contents_of(cat)->starts_with("BZh"));
    EXPECT_EQ(cat_text(), formatted(page));

    auto again = run_tovik_on_terminal({"greet"}, env());
    EXPECT_EQ(again.out, shown(page));
    EXPECT_EQ(again.err, "");

    age(cat, 100);
    age(page, 50);
    auto newer_source = run_tovik_on_terminal({"greet"}, env());
    EXPECT_EQ(newer_source.err, formatting);
    EXPECT_EQ(newer_source.out, shown(page));

    auto fresh = run_tovik_on_terminal({"-c", "greet"}, env());
    EXPECT_EQ(fresh.out, shown(page));
    EXPECT_EQ(fresh.err, formatting);
}

TEST_F(showing, a_new_compressed_cat_page_replaces_the_old_forms)
{
    t.file("man/cat1/greet.1", "old text\n");
    t.file("man/cat1/greet.1.gz", "old text\n");
    run_tovik_on_terminal({"greet"}, env());
    EXPECT_FALSE(std::filesystem::exists(t.at("man/cat1/greet.1")));
    EXPECT_TRUE(std::filesystem::exists(t.at("man/cat1/greet.1.gz")));

    std::string with_gzip = t.file("gz.conf", *contents_of(conf) + ".gz gzip -dc\n.bz2 bzip2 -dc\n");
    run_tovik_on_terminal({"-c", "greet"}, env({{"MAN_CONF", with_gzip}}));
    EXPECT_FALSE(std::filesystem::exists(t.at("man/cat1/greet.1.gz")));
    EXPECT_EQ(cat_text(), formatted(page));
}

TEST_F(showing, cat_pages_only_at_a_terminal_of_standard_width)
{
    struct where_shown {
        bool terminal;
        env_list env;
        bool cached;
        std::string options; // what the formatter is told of the line length
    };
    const std::vector<where_shown> cases = {
        {false, {}, false, ""},
        {true, {{"MANWIDTH", "100"}}, false, " -rLL=98n -rLT=98n"},
        {true, {{"COLUMNS", "60"}}, false, " -rLL=58n -rLT=58n"},
        {true, {{"MANWIDTH", "70"}, {"COLUMNS", "100"}}, true, ""},
        {true, {{"COLUMNS", "66"}}, true, ""},
    };
    for (const where_shown &each : cases) {
        std::filesystem::remove(cat);
        auto result = each.terminal ? run_tovik_on_terminal({"greet"}, env(each.env)) : run_tovik({"greet"}, env(each.env));
        EXPECT_EQ(result.out, shown(page, each.options)) << each.terminal;
        EXPECT_EQ(result.err, each.cached ? formatting : "") << each.terminal;
        EXPECT_EQ(std::filesystem::exists(cat), each.cached) << each.terminal;
        EXPECT_EQ(result.status, 0);
    }
    // A current cat page is not looked at when the cache is not used.
    t.compressed("man/cat1/greet.1.bz2", "cached text\n", "bzip2");
    EXPECT_EQ(run_tovik({"greet"}, env()).out, shown(page));
    EXPECT_EQ(run_tovik_on_terminal({"greet"}, env()).out, "[pager ]\ncached text\n");
}

unsigned mode_of(const std::string &path)
{
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 07777u;
}

// A tree without a cat directory of its own, as a system's tree is: root
// keeps its cat pages in the directory that the manual programs share, laid
// out as the FHS lays it out, and reads them there the next time.
TEST_F(showing, root_keeps_cat_pages_in_the_shared_directory)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, who may write /var/cache/man";
    std::filesystem::remove(t.at("man/cat1"));
    tree home;
    const env_list with_home = env({{"HOME", home.path()}});
    const std::string shared = t.shared_cache() + "/cat1/greet.1.bz2";

    auto first = run_tovik_on_terminal({"greet"}, with_home);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, formatting);
    EXPECT_EQ(first.out, shown(page));
    ASSERT_TRUE(std::filesystem::is_regular_file(shared));
    EXPECT_EQ(mode_of(shared), 0644u);
    EXPECT_EQ(mode_of(t.shared_cache() + "/cat1"), 0755u);
    EXPECT_EQ(shell_output("bzip2 -dc '" + shared + "'"), formatted(page));

    auto again = run_tovik_on_terminal({"greet"}, with_home);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, shown(page));
    EXPECT_EQ(run_tovik_on_terminal({"-w", "greet"}, with_home).out, shared + " (<-- " + page + ")\n");
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
    EXPECT_FALSE(std::filesystem::exists(t.at("man/cat1")));
    // Into a pipe nothing is kept, as anywhere.
    std::filesystem::remove(shared);
    run_tovik({"greet"}, with_home);
    EXPECT_FALSE(std::filesystem::exists(shared));
}

// An ordinary user, who may write neither the tree nor the shared directory,
// keeps cat pages in a cache of their own below the home directory, which
// only they may read.
TEST_F(showing, an_ordinary_user_keeps_cat_pages_in_a_private_cache)
{
    tovik_test::ordinary_user user;
    std::filesystem::remove(t.at("man/cat1"));
    tree home;
    if (user.switched) {
        // The tree is there for everyone to read; the home is the user's.
        std::filesystem::permissions(t.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
    }
    const env_list with_home = env({{"HOME", home.path()}});
    const std::string cache = home.at(".cache/tovik") + t.at("man");
    const std::string cat_page = cache + "/cat1/greet.1.bz2";

    auto first = run_tovik_on_terminal(user.args({"greet"}), with_home, "", "", 0, user.program);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, formatting);
    EXPECT_EQ(first.out, shown(page));
    ASSERT_TRUE(std::filesystem::is_regular_file(cat_page));
    EXPECT_EQ(mode_of(cat_page), 0644u);
    for (const std::string &dir : {home.at(".cache"), home.at(".cache/tovik"), cache, cache + "/cat1"})
        EXPECT_EQ(mode_of(dir), 0700u) << dir;
    EXPECT_EQ(shell_output("bzip2 -dc '" + cat_page + "'"), formatted(page));
    EXPECT_FALSE(std::filesystem::exists(t.shared_cache()));

    auto again = run_tovik_on_terminal(user.args({"greet"}), with_home, "", "", 0, user.program);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, shown(page));
    auto where = run_tovik_on_terminal(user.args({"-w", "greet"}), with_home, "", "", 0, user.program);
    EXPECT_EQ(where.out, cat_page + " (<-- " + page + ")\n");

    // A cat directory beside the tree that the user may not write still
    // serves its current cat pages; a stale one is remade in the user's
    // cache.
    if (user.switched) {
        std::filesystem::remove(cat_page);
        t.dir("man/cat1");
        t.compressed("man/cat1/greet.1.bz2", "kept beside the tree\n", "bzip2");
        auto beside = run_tovik_on_terminal(user.args({"greet"}), with_home, "", "", 0, user.program);
        EXPECT_EQ(beside.out, "[pager ]\nkept beside the tree\n");
        EXPECT_EQ(beside.err, "");
        age(cat, 100);
        age(page, 50);
        auto stale = run_tovik_on_terminal(user.args({"greet"}), with_home, "", "", 0, user.program);
        EXPECT_EQ(stale.err, formatting);
        EXPECT_EQ(stale.out, shown(page));
        EXPECT_TRUE(std::filesystem::is_regular_file(cat_page));
        EXPECT_EQ(shell_output("bzip2 -dc '" + cat + "'"), "kept beside the tree\n");
    }
}

// Without a home directory, nor a shared directory it may write, the
// browser formats each time.
TEST_F(showing, without_a_place_for_cat_pages_the_page_is_formatted_directly)
{
    tovik_test::ordinary_user user;
    if (!user.switched && ::geteuid() == 0)
        GTEST_SKIP() << "root, without a way to run as another user";
    std::filesystem::remove(t.at("man/cat1"));
    if (user.switched)
        std::filesystem::permissions(t.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    for (int run = 0; run < 2; ++run) {
        auto result = run_tovik_on_terminal(user.args({"greet"}), env(), "", "", 0, user.program);
        EXPECT_EQ(result.out, shown(page));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST_F(showing, preformatting_writes_the_cat_page_and_shows_nothing)
{
    auto result = run_tovik({"-F", "greet"}, env());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, formatting);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(cat_text(), formatted(page));
    // Even over a current cat page.
    auto again = run_tovik({"-F", "greet"}, env({{"MANWIDTH", "120"}}));
    EXPECT_EQ(again.err, formatting);
}

TEST_F(showing, compressed_sources_are_formatted_without_a_pause)
{
    t.compressed("man/man1/zgreet.1.bz2", *contents_of(EXAMPLE_PAGE), "bzip2");
    auto started = std::chrono::steady_clock::now();
    auto result = run_tovik_on_terminal({"zgreet"}, env());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(result.out, shown(page));
    EXPECT_EQ(result.err, formatting);
    EXPECT_EQ(shell_output("bzip2 -dc " + t.at("man/cat1/zgreet.1.bz2")), formatted(page));
}

TEST_F(showing, where_pages_and_their_cat_pages_lie)
{
    t.file("man/man1/hello.1", ".so man1/greet.1\n");
    auto missing = run_tovik_on_terminal({"-w", "greet"}, env());
    EXPECT_EQ(missing.out, page + "\n");
    EXPECT_FALSE(std::filesystem::exists(cat));

    run_tovik_on_terminal({"greet"}, env());
    struct located {
        std::vector<std::string> args;
        bool terminal;
        std::string out;
    };
    const std::vector<located> cases = {
        {{"-w", "greet"}, true, cat + " (<-- " + page + ")\n"},
        {{"-W", "greet"}, true, cat + "\n" + page + "\n"},
        {{"-w", "hello"}, true, cat + " (<-- " + page + ")\n"},
        {{"-w", "greet"}, false, page + "\n"},
        {{"-w", "hello"}, false, page + "\n"},
        {{"-w", t.at("man/man1/hello.1")}, true, page + "\n"},
        {{"-c", "-w", "greet"}, true, page + "\n"},
    };
    for (const located &each : cases) {
        auto result = each.terminal ? run_tovik_on_terminal(each.args, env()) : run_tovik(each.args, env());
        EXPECT_EQ(result.out, each.out) << each.args.front() << " " << each.args.back() << " " << each.terminal;
        EXPECT_EQ(result.status, 0);
    }
}

// -d shows the pipelines as a user would type them, whatever runs them.
TEST_F(showing, debug_shows_the_commands_instead_of_running_them)
{
    auto result = run_tovik_on_terminal({"-d", "greet"}, env());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    // Nothing is written: the cat page is still missing, and so nothing is
    // shown through the pager either.
    EXPECT_TRUE(std::filesystem::is_empty(t.at("man/cat1")));
    EXPECT_EQ(result.err, "Reading config file " + conf + "\n" + "\npager: " + pager + "\n" + "manual path: adding " +
                              t.at("man") + "\n" + "cat page, written if needed: " + cat + "\n" + "is_newer() = -2\n" +
                              "the default preprocessor letters\ntbl(1) wanted\n" + formatting + "\nnot run:\n" +
                              "  cat " + page + " | tbl | nroff -mandoc -Tutf8  | bzip2  > " + cat + "\n" + "mode of " +
                              cat + ": 644\n");

    // The cat page still counts as missing on the next run.
    auto again = run_tovik_on_terminal({"-d", "greet"}, env());
    EXPECT_NE(again.err.find("is_newer() = -2\n"), std::string::npos);

    // Formatted straight into the pager, and a cat page shown.
    auto direct = run_tovik({"-d", "greet"}, env());
    EXPECT_TRUE(direct.err.ends_with("\nnot run:\n  cat " + page + " | tbl | nroff -mandoc -Tutf8 | " + pager + "\n"))
        << direct.err;
    run_tovik_on_terminal({"-F", "greet"}, env());
    auto cached = run_tovik_on_terminal({"-d", "greet"}, env());
    EXPECT_TRUE(cached.err.ends_with("\nnot run:\n  bzip2 -dc " + cat + " | " + pager + "\n")) << cached.err;

    // At a Japanese locale, the catalogue's own words.
    auto japanese = run_tovik({"-d", "greet"}, env({{"LANG", "ja_JP.SJIS"}}));
    EXPECT_TRUE(japanese.err.ends_with(sjis("\nコマンドを実行しません:\n") + "  cat " + page + " | tbl | nroff -mandoc -Tutf8 | " +
                                       pager + "\n"));
}

TEST_F(showing, debug_with_D_runs_the_commands)
{
    auto result = run_tovik_on_terminal({"-D", "greet"}, env());
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("is_newer() = -2\nthe default preprocessor letters\n"), std::string::npos);
    EXPECT_EQ(result.err.find("not run"), std::string::npos);
    EXPECT_EQ(result.out, shown(page));
    EXPECT_EQ(cat_text(), formatted(page));
}

TEST_F(showing, troff_output_goes_straight_to_standard_output)
{
    auto result = run_tovik_on_terminal({"-t", "greet"}, env());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, shell_output("tbl '" + page + "' | groff -Tutf8 -mandoc"));
    EXPECT_FALSE(std::filesystem::exists(cat));
    auto shown_command = run_tovik({"-d", "-t", "greet"}, env());
    EXPECT_TRUE(shown_command.err.ends_with("\nnot run:\n  tbl " + page + " | groff -Tutf8 -mandoc\n"));
}

TEST_F(showing, pages_with_the_same_text_are_shown_once)
{
    std::string copy = t.file("man2/man1/greet.1", *contents_of(EXAMPLE_PAGE));
    t.dir("man2/cat1");
    env_list both = env({{"MANPATH", t.at("man") + ";" + t.at("man2")}});
    std::string copy_cat = t.at("man2/cat1/greet.1.bz2");

    auto cached = run_tovik_on_terminal({"-a", "greet"}, both);
    EXPECT_EQ(cached.status, 0);
    EXPECT_EQ(cached.out, shown(page));
    EXPECT_EQ(cached.err, formatting + formatting + "manual page " + copy_cat + " is the same as " + cat + "\n");

    auto direct = run_tovik({"-a", "greet"}, both);
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(direct.out, shown(page));
    EXPECT_EQ(direct.err, "manual page " + copy + " is the same as " + page + "\n");

    // Pages that differ are both shown.
    t.file("man2/man1/greet.1", *contents_of(EXAMPLE_PAGE) + "Another line.\n");
    auto different = run_tovik({"-a", "greet"}, both);
    EXPECT_EQ(different.out, shown(page) + shown(copy));

    // Under -d every comparison counts as equal.
    auto debug = run_tovik({"-d", "-a", "greet"}, both);
    EXPECT_NE(debug.err.find("\nnot run:\n  cmp -s " + copy + " " + page + "\n\n"), std::string::npos);
    EXPECT_TRUE(debug.err.ends_with("manual page " + copy + " is the same as " + page + "\n"));
}

TEST_F(showing, file_names_that_mean_something_to_the_shell)
{
    const std::vector<std::string> names = {
        "two words", "semi;touch PWNED", "dollar$(touch PWNED)", "back`touch PWNED`", "quote'q\"dq",
        "pipe|touch PWNED", "new\nline", "-dash", "amp&touch PWNED", "tilde~x",
    };
    for (const std::string &name : names) {
        std::string source = t.file("man/man1/" + name + ".1", ".TH X 1\n.SH NAME\nx \\- marker\n");
        auto cached = run_tovik_on_terminal({"--", name}, env(), "", t.at("work"));
        EXPECT_EQ(cached.status, 0) << name;
        EXPECT_NE(cached.out.find("marker"), std::string::npos) << name;
        EXPECT_TRUE(std::filesystem::exists(t.at("man/cat1/" + name + ".1.bz2"))) << name;

        auto direct = run_tovik({source}, env(), t.at("work"));
        EXPECT_EQ(direct.status, 0) << name;
        EXPECT_NE(direct.out.find("marker"), std::string::npos) << name;
        EXPECT_EQ(direct.err, "") << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(t.at("work")));
}

TEST_F(showing, an_interrupt_ends_the_browser_with_status_1)
{
    t.file("man/man1/other.1", ".TH OTHER 1\n.SH NAME\nother \\- page\n");
    std::string waiting = t.script("bin/waiting", "#!/bin/sh\necho READY\nsleep 30\n");
    std::string slow = t.script("bin/slowroff", "#!/bin/sh\necho FORMATTING >/dev/tty\nsleep 30\nexec nroff \"$@\"\n");

    std::string waiting_conf = t.file("waiting.conf", "NROFF nroff -mandoc -Tutf8\nPAGER " + waiting + "\n");
    auto started = std::chrono::steady_clock::now();
    tovik_test::terminal_session paging({"greet", "other"}, env({{"MAN_CONF", waiting_conf}}));
    ASSERT_TRUE(paging.wait_for("READY"));
    paging.type("\x03");
    auto paged = paging.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(paged.status, 1);
    EXPECT_EQ(paged.out, "READY\n");
    EXPECT_EQ(paged.err, formatting);

    std::string slow_conf = t.file("slow.conf", "NROFF " + slow + " -mandoc -Tutf8\nPAGER " + pager + "\n");
    std::filesystem::remove(cat);
    tovik_test::terminal_session formatting_run({"-c", "greet", "other"}, env({{"MAN_CONF", slow_conf}}));
    ASSERT_TRUE(formatting_run.wait_for("FORMATTING"));
    formatting_run.type("\x03");
    auto interrupted = formatting_run.finish();
    EXPECT_EQ(interrupted.status, 1);
    EXPECT_EQ(interrupted.out, "FORMATTING\n");
    EXPECT_EQ(interrupted.err, formatting);
    EXPECT_FALSE(std::filesystem::exists(cat));
    EXPECT_FALSE(std::filesystem::exists(t.at("man/cat1/other.1.bz2")));
}

} // namespace
