// Hostile and broken surroundings of the cat-page cache and of page files:
// links planted at a cat page's name, formatting stages that are missing,
// fail or are killed, the browser ended by a signal while it formats, the
// umask, and FIFOs where pages or cat pages belong. Each run that could hang
// is bounded, so that a hang fails the test instead of the suite.
#include "tovik_test.h"

#include <csignal>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tovik_test::contents_of;
using tovik_test::env_list;
using tovik_test::run_tovik;
using tovik_test::shell_output;
using tovik_test::tree;

const std::string formatting = "formatting the page...\n";
const std::string failure_report = "formatting or display failed: ";
constexpr int time_limit = 20; // seconds before a run counts as hanging

class cat_safety : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = t.file("man/man1/greet.1", *contents_of(EXAMPLE_PAGE));
        t.dir("man/cat1");
        t.dir("work");
        pager = t.script("bin/pager", "#!/bin/sh\necho \"[pager $*]\"\nexec cat \"$@\"\n");
        conf = configuration("");
        cat = t.at("man/cat1/greet.1.bz2");
    }
    // The base configuration with more lines after it.
    std::string configuration(const std::string &more) const
    {
        return t.file("man" + std::to_string(++configurations) + ".conf",
                      "NROFF nroff -mandoc -Tutf8\nPAGER " + pager + "\n" + more);
    }
    env_list env(const env_list &more = {}) const
    {
        env_list all = {{"MAN_CONF", conf}, {"MANPATH", t.at("man")}, {"MANSECT", "1;8"}};
        for (const auto &[name, value] : more) {
            std::erase_if(all, [&](const auto &each) { return each.first == name; });
            all.emplace_back(name, value);
        }
        return all;
    }
    // A run without a terminal, killed (with all it started) when it hangs.
    test_support::program_result run_bounded(const std::vector<std::string> &args, const env_list &more = {}) const
    {
        std::vector<std::string> bounded = {"-s", "KILL", std::to_string(time_limit), TOVIK_BINARY};
        bounded.insert(bounded.end(), args.begin(), args.end());
        return run_tovik(bounded, env(more), t.at("work"), "/usr/bin/timeout");
    }
    // A run at a terminal, killed when it hangs; what it started goes with it
    // when the terminal hangs up.
    test_support::program_result run_on_terminal(const std::vector<std::string> &args, const env_list &more = {}) const
    {
        tovik_test::terminal_session session(args, env(more), t.at("work"));
        return session.finish(time_limit);
    }
    std::string formatted() const { return shell_output("tbl '" + page + "' | nroff -mandoc -Tutf8"); }
    void clear_cat_directory() const
    {
        fs::remove_all(t.at("man/cat1"));
        t.dir("man/cat1");
    }
    // What lies in the cat directory besides the cat pages named.
    std::vector<std::string> leftovers(const std::vector<std::string> &expected = {}) const
    {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(t.at("man/cat1"))) {
            std::string name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                found.push_back(name);
        }
        return found;
    }
    tree t;
    std::string page, pager, conf, cat;
    mutable int configurations = 0;
};

unsigned mode_of(const std::string &path)
{
    return static_cast<unsigned>(fs::status(path).permissions()) & 07777u;
}

TEST_F(cat_safety, a_link_at_the_cat_page_is_replaced_not_written_through)
{
    struct planted {
        std::string target;
        bool target_exists;
    };
    const std::string outside = t.file("outside/precious", "precious text\n");
    for (const planted &each : {planted{outside, true}, planted{t.at("outside/created"), false}}) {
        fs::remove(cat);
        fs::create_symlink(each.target, cat);
        auto result = run_bounded({"-F", "greet"});
        EXPECT_EQ(result.status, 0) << each.target;
        EXPECT_EQ(result.err, formatting);
        EXPECT_EQ(result.out, "");
        if (each.target_exists)
            EXPECT_EQ(contents_of(each.target), "precious text\n");
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(each.target))) << each.target;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cat))) << each.target;
        EXPECT_EQ(shell_output("bzip2 -dc '" + cat + "'"), formatted());
        EXPECT_EQ(leftovers({"greet.1.bz2"}), std::vector<std::string>{});
    }
}

TEST_F(cat_safety, a_failing_stage_leaves_no_cat_page_and_keeps_the_old_one)
{
    std::string killed = t.script("bin/killed", "#!/bin/sh\nprintf 'half a page\\n'\nkill -9 $$\n");
    struct failing {
        std::string conf;
        bool compressed;
    };
    const std::vector<failing> cases = {
        {"TBL nosuchprogram\n", true},  // a missing stage in the middle
        {"TBL nosuchprogram\n", false}, //
        {"NROFF nosuchprogram\n", true}, // the missing formatter at the end of the formatting
        {"NROFF nosuchprogram\n", false},
        {"COMPRESS nosuchprogram\n", true}, // the missing compressor
        {"NROFF " + killed + "\n", true},   // a formatter killed half way
        {"NROFF " + killed + "\n", false},
        {"NROFF true\n", true}, // a formatter that succeeds with nothing
    };
    for (const failing &each : cases) {
        std::string conf_file = configuration(each.conf + (each.compressed ? "" : "COMPRESS\n"));
        std::string cat_page = t.at(each.compressed ? "man/cat1/greet.1.bz2" : "man/cat1/greet.1");
        std::string cat_name = fs::path(cat_page).filename().string();
        for (bool old_page : {false, true}) {
            clear_cat_directory();
            if (old_page)
                t.file("man/cat1/" + cat_name, "the old cat page\n");
            auto result = run_bounded({"-F", "greet"}, {{"MAN_CONF", conf_file}});
            std::string label = each.conf + (each.compressed ? " compressed" : "") + (old_page ? " old page" : "");
            EXPECT_TRUE(result.err.starts_with(formatting)) << label << result.err;
            EXPECT_NE(result.err.find(failure_report), std::string::npos) << label << result.err;
            EXPECT_EQ(result.out, "") << label;
            if (old_page)
                EXPECT_EQ(contents_of(cat_page), "the old cat page\n") << label;
            else
                EXPECT_FALSE(fs::exists(fs::symlink_status(cat_page))) << label;
            EXPECT_EQ(leftovers(old_page ? std::vector<std::string>{cat_name} : std::vector<std::string>{}),
                      std::vector<std::string>{})
                << label;
        }
    }
}

TEST_F(cat_safety, an_ending_signal_while_formatting_leaves_no_cat_page)
{
    // The formatter's own standard error is kept from the screen: it says
    // that it runs at the terminal itself.
    std::string slow = t.script("bin/slowroff", "#!/bin/sh\necho FORMATTING >/dev/tty\nsleep 60\nexec nroff \"$@\"\n");
    std::string slow_conf = configuration("NROFF " + slow + " -mandoc -Tutf8\n");
    struct ending {
        int signal_number;
        bool old_page;
    };
    for (const ending &each : {ending{SIGTERM, false}, ending{SIGHUP, true}, ending{SIGQUIT, false}}) {
        clear_cat_directory();
        if (each.old_page)
            t.file("man/cat1/greet.1.bz2", "the old cat page\n");
        tovik_test::terminal_session session({"-F", "greet"}, env({{"MAN_CONF", slow_conf}}), t.at("work"));
        ASSERT_TRUE(session.wait_for("FORMATTING", false, time_limit));
        ASSERT_EQ(leftovers(each.old_page ? std::vector<std::string>{"greet.1.bz2"} : std::vector<std::string>{}).size(),
                  1u);
        session.send_signal(each.signal_number);
        auto result = session.finish(time_limit);
        EXPECT_EQ(result.signal, each.signal_number);
        if (each.old_page)
            EXPECT_EQ(contents_of(cat), "the old cat page\n");
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(cat)));
        EXPECT_EQ(leftovers(each.old_page ? std::vector<std::string>{"greet.1.bz2"} : std::vector<std::string>{}),
                  std::vector<std::string>{})
            << each.signal_number;
    }
}

TEST_F(cat_safety, cat_pages_are_made_with_mode_0644_whatever_the_umask)
{
    for (bool compressed : {true, false}) {
        std::string conf_file = configuration(compressed ? "" : "COMPRESS\n");
        std::string cat_page = t.at(compressed ? "man/cat1/greet.1.bz2" : "man/cat1/greet.1");
        mode_t before = ::umask(0);
        auto result = run_bounded({"-F", "greet"}, {{"MAN_CONF", conf_file}});
        ::umask(before);
        EXPECT_EQ(result.err, formatting);
        EXPECT_EQ(mode_of(cat_page), 0644u) << cat_page;
    }
}

TEST_F(cat_safety, debug_replaces_nothing)
{
    t.file("man/cat1/greet.1.bz2", "the old cat page\n");
    auto result = run_bounded({"-d", "-F", "greet"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("not run:\n  cat " + page + " | tbl | nroff -mandoc -Tutf8  | bzip2  > " + cat), std::string::npos)
        << result.err;
    EXPECT_EQ(contents_of(cat), "the old cat page\n");
    EXPECT_EQ(leftovers({"greet.1.bz2"}), std::vector<std::string>{});
}

// FIFOs where page files belong: every run ends, and a FIFO is never waited
// on. Nothing writes to these FIFOs, so opening one for reading as a file
// would wait for ever.
TEST_F(cat_safety, fifos_in_a_manual_tree_hold_nothing_up)
{
    t.file("man/man1/other.1", ".TH OTHER 1\n.SH NAME\nother \\- has the needle\n");
    t.file("man/man1/link.1", ".so man1/zfifo.1.bz2\n");
    for (const char *fifo : {"man/man1/fifo.1", "man/man1/zfifo.1.bz2", "man/cat1/gone.1.bz2"})
        ASSERT_EQ(::mkfifo(t.at(fifo).c_str(), 0644), 0) << fifo;
    const std::string no_page = "No manual entry for ";
    struct hostile_run {
        std::vector<std::string> args;
        bool terminal;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<hostile_run> cases = {
        {{"-W", "fifo"}, false, 16, "", no_page + "fifo\n"},
        {{"fifo"}, false, 16, "", no_page + "fifo\n"},
        {{"fifo"}, true, 16, "", no_page + "fifo\n"},
        {{"zfifo"}, true, 16, "", no_page + "zfifo\n"},
        {{"gone"}, true, 16, "", no_page + "gone\n"},
        {{"-w", "-K", "needle"}, false, 0, t.at("man/man1/other.1") + "\n", ""},
        {{"-K", "needle"}, false, 0, t.at("man/man1/other.1") + "? [ynq] ", ""},
        {{"link"}, false, 16, "",
         "fopen: No such device or address\ncannot open manual page " + t.at("man/man1/zfifo.1.bz2") + "\n" + no_page +
             "link\n"},
    };
    for (const hostile_run &each : cases) {
        auto result = each.terminal ? run_on_terminal(each.args) : run_bounded(each.args);
        EXPECT_EQ(result.status, each.status) << each.args.back() << " " << each.terminal;
        EXPECT_EQ(result.out, each.out) << each.args.back() << " " << each.terminal;
        EXPECT_EQ(result.err, each.err) << each.args.back() << " " << each.terminal;
    }
    // A page file named directly: refused with the system's reason.
    auto named = run_bounded({t.at("man/man1/fifo.1")});
    EXPECT_EQ(named.status, 16);
    EXPECT_EQ(named.err, t.at("man/man1/fifo.1") + ": No such device or address\n" + no_page + t.at("man/man1/fifo.1") + "\n");

    // A FIFO planted as the cat page of a page is replaced by the cat page.
    ASSERT_EQ(::mkfifo(cat.c_str(), 0644), 0);
    auto replaced = run_on_terminal({"greet"});
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(replaced.err, formatting);
    EXPECT_EQ(replaced.out, "[pager ]\n" + formatted());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cat)));
}

// A browser installed set-user-id whose owner cannot write the cat
// directory, while the user who runs it can: the cat page is made through
// the command interpreter, which runs with the user's rights. Needs root to
// set the scene up.
TEST_F(cat_safety, a_set_user_id_browser_makes_the_cat_page_through_the_interpreter)
{
    const passwd *entry = ::getpwnam("nobody");
    const std::optional<uid_t> owner_uid = entry ? std::optional<uid_t>(entry->pw_uid) : std::nullopt;
    entry = ::getpwnam("daemon");
    if (::geteuid() != 0 || !owner_uid || !entry)
        GTEST_SKIP() << "needs root and the users nobody and daemon";
    const uid_t user_uid = entry->pw_uid;
    const gid_t user_gid = entry->pw_gid;
    std::string program = t.at("bin/tovik");
    fs::copy_file(TOVIK_BINARY, program);
    ASSERT_EQ(::chown(program.c_str(), *owner_uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
    ASSERT_EQ(::chown(t.at("man/cat1").c_str(), user_uid, user_gid), 0);
    ASSERT_EQ(::chown(t.at("work").c_str(), user_uid, user_gid), 0);
    fs::permissions(t.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);

    auto result = run_tovik({"--reuid=" + std::to_string(user_uid), "--regid=" + std::to_string(user_gid),
                             "--clear-groups", "/usr/bin/timeout", "-s", "KILL", std::to_string(time_limit), program,
                             "-D", "-F", "greet"},
                            env({{"ASAN_OPTIONS", "detect_leaks=0"}}), t.at("work"), "/usr/bin/setpriv");
    // The exit status is not looked at: under the sanitizers the leak check
    // cannot run in a set-user-id process and fails the end of the run.
    EXPECT_NE(result.err.find("cannot open " + cat + " for writing\nbut the real user can open the cat page\n"),
              std::string::npos)
        << result.err;
    struct stat st {};
    ASSERT_EQ(::lstat(cat.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, user_uid);
    EXPECT_EQ(st.st_mode & 07777u, 0644u);
    EXPECT_EQ(shell_output("bzip2 -dc '" + cat + "'"), formatted());
    EXPECT_EQ(leftovers({"greet.1.bz2"}), std::vector<std::string>{});
}

} // namespace
