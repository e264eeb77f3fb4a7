// The keyword searches through the built program: whatis and apropos
// through their programs, and the search of every page's source with its
// question per match, answered at a terminal.
#include "glob.h"
#include "tovik_test.h"

#include <algorithm>
#include <filesystem>

namespace {

using tovik_test::contents_of;
using tovik_test::env_list;
using tovik_test::run_tovik;
using tovik_test::run_tovik_on_terminal;
using tovik_test::shell_output;
using tovik_test::tree;

std::string page_text(const std::string &name, const std::string &line)
{
    return ".TH " + name + " 1\n.SH NAME\n" + name + " \\- " + line + "\n";
}

// One page holding the word in each of four manual directories, so that the
// questions come in the order of the manual path; a page without it beside
// the first.
class searching : public ::testing::Test {
protected:
    void SetUp() override
    {
        alpha = t.file("m1/man1/alpha.1", page_text("alpha", "has the needle"));
        t.file("m1/man1/plain.1", page_text("plain", "has nothing"));
        beta = t.compressed("m2/man1/beta.1.gz", page_text("beta", "needle in gzip"), "gzip");
        gamma = t.compressed("m3/man3/gamma.3.bz2", page_text("gamma", "needle in bzip2"), "bzip2");
        delta = t.file("m4/man5/delta.5", page_text("delta", "a needle in section 5"));
        t.dir("work");
        pager = t.script("bin/pager", "#!/bin/sh\necho \"[pager $*]\"\nexec cat \"$@\"\n");
        recorder = t.script("bin/record", "#!/bin/sh\necho \"[$1]\"\nshift\nfor a; do printf '<%s>\\n' \"$a\"; done\n");
        failing = t.script("bin/failing", "#!/bin/sh\nexit 3\n");
        conf = t.file("man.conf", "NROFF nroff -mandoc -Tutf8\nPAGER " + pager + "\nWHATIS " + recorder +
                                      " whatis\nAPROPOS " + recorder + " apropos\n.gz gzip -dc\n.bz2 bzip2 -dc\n");
    }
    env_list env(const env_list &more = {}) const
    {
        env_list all = {{"MAN_CONF", conf},
                        {"MANPATH", t.at("m1") + ";" + t.at("m2") + ";" + t.at("m3") + ";" + t.at("m4")}};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    std::string shown(const std::string &command) const
    {
        return "[pager ]\n" + shell_output(command + " | tbl | nroff -mandoc -Tutf8");
    }
    static std::string question(const std::string &file) { return file + "? [ynq] "; }
    tree t;
    std::string alpha, beta, gamma, delta, pager, recorder, failing, conf;
};

TEST_F(searching, each_answer_decides_for_its_page)
{
    auto result = run_tovik_on_terminal({"-K", "needle"}, env(), "y\nn\nyes, please\nJ\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, question(alpha) + shown("cat " + alpha) + question(beta) + question(gamma) +
                              shown("bzip2 -dc " + gamma) + question(delta) + shown("cat " + delta));
    EXPECT_EQ(result.err, "");
}

TEST_F(searching, a_quit_letter_ends_the_browser_at_once)
{
    for (const char *answer : {"q\n", "Q\n", "x\n", "X now\n"}) {
        auto result = run_tovik_on_terminal({"-K", "needle", "other"}, env(), std::string("n\n") + answer);
        EXPECT_EQ(result.status, 0) << answer;
        EXPECT_EQ(result.out, question(alpha) + question(beta)) << answer;
    }
}

TEST_F(searching, other_answers_and_the_end_of_input_pass_over_pages)
{
    for (const char *answers : {"\n\nz\nN\n", "\x04", "n\n\x04"}) {
        auto result = run_tovik_on_terminal({"-K", "needle"}, env(), answers);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, question(alpha) + question(beta) + question(gamma) + question(delta));
    }
}

TEST_F(searching, where_lists_the_pages_without_asking)
{
    const std::string all = alpha + "\n" + beta + "\n" + gamma + "\n" + delta + "\n";
    struct listing {
        std::vector<std::string> args;
        env_list env;
        std::string out;
    };
    const std::vector<listing> cases = {
        {{"-w", "-K", "needle"}, {}, all},
        {{"-K", "-W", "needle"}, {}, all},
        {{"-w", "-K", "5", "needle"}, {}, delta + "\n"},
        {{"-w", "-K", "3", "needle"}, {}, gamma + "\n"},
        {{"-w", "-K", "8", "needle"}, {}, ""},
        {{"-w", "-K", "absent"}, {}, ""},
        {{"-w", "-K", "needle", "needle in"}, {}, all + beta + "\n" + gamma + "\n" + delta + "\n"},
        {{"-w", "-K", "gzip"}, {}, beta + "\n"},
        // Without a decompressor for .gz the page is searched as stored.
        {{"-w", "-K", "needle"}, {{"MAN_CONF", t.file("plain.conf", "")}}, alpha + "\n" + gamma + "\n" + delta + "\n"},
        {{"-w", "-K", "needle"}, {{"MANPATH", ""}}, ""},
    };
    for (const listing &each : cases) {
        auto result = run_tovik(each.args, env(each.env));
        EXPECT_EQ(result.out, each.out) << each.args.back();
        EXPECT_EQ(result.status, each.out.empty() ? 16 : 0) << each.args.back();
        EXPECT_EQ(result.err, "") << each.args.back();
    }
}

// -S limits the search to its sections; a section argument wins over it.
TEST_F(searching, the_sections_of_the_option_are_searched)
{
    struct listing {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<listing> cases = {
        {{"-w", "-S", "5", "-K", "needle"}, delta + "\n"},
        {{"-w", "-S", "1;3", "-K", "needle"}, alpha + "\n" + beta + "\n" + gamma + "\n"},
        {{"-w", "-S", "3;1;3", "-K", "needle"}, alpha + "\n" + beta + "\n" + gamma + "\n"},
        {{"-w", "-S", "5", "-K", "3", "needle"}, gamma + "\n"},
        {{"-w", "-S", "8", "-K", "needle"}, ""},
    };
    for (const listing &each : cases) {
        auto result = run_tovik(each.args, env());
        EXPECT_EQ(result.out, each.out) << each.args[2];
    }
}

// Which pages hold a word, asked of grep page by page: the answer that the
// search of many pages at once must give.
std::vector<std::string> holding_one_by_one(const std::string &pattern, const std::string &word)
{
    tovik::glob_result files = tovik::glob_filename(pattern);
    std::vector<std::string> holding;
    for (const std::string &file : files.paths) {
        std::string reader = file.ends_with(".gz") ? "gzip -dc" : file.ends_with(".bz2") ? "bzip2 -dc" : "cat";
        std::string quoted = "'" + file + "'";
        std::string quoted_word = "'" + word + "'";
        for (std::size_t at = 0; (at = quoted.find('\'', at + 1)) < quoted.size() - 1; at += 3)
            quoted.replace(at, 1, "'\\''");
        if (shell_output(reader + " -- " + quoted + " | grep -q -e " + quoted_word + " && echo yes") == "yes\n")
            holding.push_back(file);
    }
    return holding;
}

std::string listed(const std::vector<std::string> &files)
{
    std::string out;
    for (const std::string &file : files)
        out += file + "\n";
    return out;
}

// Hundreds of pages go to grep many at a time, in several runs (their names
// do not fit one command line), and the pages that hold the word are offered
// in the order of the directory's expansion all the same.
TEST_F(searching, many_pages_are_tested_in_few_runs_in_order)
{
    for (int i = 0; i < 150; ++i) {
        std::string name = "m5/man7/a-page-with-a-rather-long-name-" + std::to_string(i) + ".7";
        std::string text = page_text("p" + std::to_string(i), i % 7 == 0 ? "the needle" : "hay");
        if (i % 3 == 0)
            t.file(name, text);
        else
            t.compressed(name + (i % 3 == 1 ? ".gz" : ".bz2"), text, i % 3 == 1 ? "gzip" : "bzip2");
    }
    for (int i = 0; i < 120; ++i)
        t.compressed("m5/man8/only-gzip-pages-with-long-names-" + std::to_string(i) + ".8.gz",
                     page_text("g" + std::to_string(i), i % 11 == 0 ? "a needle" : "straw"), "gzip");
    env_list m5 = env({{"MANPATH", t.at("m5")}});
    for (const char *section : {"7", "8"}) {
        std::vector<std::string> expected = holding_one_by_one(t.at("m5/man") + section + "/*", "needle");
        ASSERT_FALSE(expected.empty());
        auto result = run_tovik({"-w", "-K", section, "needle"}, m5);
        EXPECT_EQ(result.out, listed(expected)) << section;
        EXPECT_EQ(result.err, "");
    }
    // Through a decompression command of the configuration's own, the 120
    // pages of section 8 take a handful of command lines.
    std::string own = t.file("own.conf", "NROFF nroff -mandoc -Tutf8\n.gz gzip -d -c\n.bz2 bzip2 -d -c\n");
    env_list through_commands = {{"MAN_CONF", own}, {"MANPATH", t.at("m5")}};
    for (const char *section : {"7", "8"}) {
        auto result = run_tovik({"-w", "-K", section, "needle"}, through_commands);
        EXPECT_EQ(result.out, listed(holding_one_by_one(t.at("m5/man") + section + "/*", "needle"))) << section;
    }
    auto debug = run_tovik({"-d", "-w", "-K", "8", "needle"}, through_commands);
    std::size_t commands = 0;
    for (std::size_t at = 0; (at = debug.err.find("not run:", at)) != std::string::npos; ++at)
        ++commands;
    EXPECT_GE(commands, 2u);
    EXPECT_LE(commands, 4u);
}

// Page names and texts that could confuse the reading of grep's answers:
// quotes, a dash, a newline and a colon in names, a name that begins another,
// compressed texts without a final newline, empty lines, and words anchored
// at the start or the end of a line.
TEST_F(searching, odd_names_and_texts_are_told_apart)
{
    for (std::string name : {"it's $(touch PWNED).1", "-dash.1", "new\nline.1", "a:1.1", "a.1", "new.1"})
        t.file("m6/man1/" + name, name == "a.1" || name == "new.1" ? "straw\nstraw\n" : "x\nneedle\n\nend\n");
    t.compressed("m6/man1/unended.1.gz", "straw\nneedle", "gzip");
    t.compressed("m6/man1/after.1.gz", "needle at the start\nstraw\n", "gzip");
    t.compressed("m6/man1/no-empty.1.gz", "straw\nstraw\n", "gzip");
    t.compressed("m6/man1/empty-last.1.gz", "straw\n\n", "gzip");
    t.compressed("m6/man1/empty-only.1.gz", "\n", "gzip");
    t.compressed("m6/man1/mark.1.gz", "tovik-\n1:tovik-abc\n", "gzip");
    t.file("m6/man1/plain-empty.1", "\n");
    // A damaged compressed page hides none of the others.
    t.file("m6/man1/damaged.1.gz", "not compressed at all: needle\n");
    env_list m6 = env({{"MANPATH", t.at("m6")}});
    for (std::string word : {"needle", "^needle", "needle$", "^$", "^", "straw", "-dash", "tovik-", ":"}) {
        auto result = run_tovik({"-w", "-K", "--", word}, m6, t.at("work"));
        EXPECT_EQ(result.out, listed(holding_one_by_one(t.at("m6/man1/*"), word))) << word;
    }
    EXPECT_TRUE(std::filesystem::is_empty(t.at("work")));
}

TEST_F(searching, the_word_is_matched_literally_by_the_shell)
{
    const std::string word = "it's $(touch PWNED);`touch PWNED`|\"q\" &";
    std::string holder = t.file("m4/man5/odd.5", page_text("odd", word));
    std::string dash = t.file("m4/man5/dash.5", page_text("dash", "use -v here"));
    auto result = run_tovik({"-w", "-K", "5", word}, env(), t.at("work"));
    EXPECT_EQ(result.out, holder + "\n");
    auto option_like = run_tovik({"-w", "-K", "5", "-v"}, env(), t.at("work"));
    EXPECT_EQ(option_like.out, dash + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(t.at("work")));
}

// Under -d the searches through the configuration's own decompression
// commands are shown, not run, and every page they test counts as holding
// the word: pages read as stored are counted by one grep, compressed ones
// decompressed in turn into one grep. Pages that the browser reads itself
// are searched all the same.
TEST_F(searching, debug_shows_each_directory_and_test)
{
    std::string own = t.file("own.conf", "NROFF nroff -mandoc -Tutf8\n.gz gzip -d -c\n.bz2 bzip2 -d -c\n");
    auto result = run_tovik({"-d", "-w", "-K", "1", "needle"}, env({{"MAN_CONF", own}}));
    const std::string shown = "\nnot run:\n  ";
    for (const std::string &text : std::vector<std::string>{
             "\nsearching " + t.at("m1") + "\n", "\nsearching " + t.at("m4") + "\n",
             shown + "for f in " + beta + "; do printf '\\n%s\\n' tovik-",
             "; gzip -d -c \"$f\"; done | grep -a -n -i -e tovik-", " -e 'needle'\n"})
        EXPECT_NE(result.err.find(text), std::string::npos) << text << "\n" << result.err;
    EXPECT_EQ(result.err.find("grep -c"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, alpha + "\n" + beta + "\n");
}

// The word matches in any case, as grep -i would have it, unless -I asks
// for the case as it is; pages of every compression, read by the browser
// itself, and those read through the configuration's own command alike.
TEST_F(searching, the_case_counts_only_when_asked)
{
    std::string upper = t.file("m4/man5/upper.5", page_text("upper", "NEEDLE IN CAPITALS"));
    std::string mixed = t.compressed("m4/man5/mixed.5.gz", page_text("mixed", "a NeEdLe here"), "gzip");
    std::string xz = t.compressed("m4/man5/xzed.5.xz", page_text("xzed", "Needle in xz"), "xz");
    std::string zst = t.compressed("m4/man5/zsted.5.zst", page_text("zsted", "needle in zstd"), "zstd -q");
    std::string all_built_in = t.file("all.conf", "NROFF nroff -mandoc -Tutf8\n.gz gzip -dc\n.bz2 bzip2 -dc\n"
                                                  ".xz xz -dc\n.zst zstd -dc\n");
    std::string own = t.file("own.conf", "NROFF nroff -mandoc -Tutf8\n.gz gzip -d -c\n.xz xz -d -c\n.zst zstd -d -c -q\n");
    // The pages named, in the order of the directory's expansion.
    const std::vector<std::string> section = tovik::glob_filename(t.at("m4/man5/*")).paths;
    auto in_order = [&](const std::vector<std::string> &pages) {
        std::vector<std::string> ordered;
        for (const std::string &file : section)
            if (std::find(pages.begin(), pages.end(), file) != pages.end())
                ordered.push_back(file);
        return listed(ordered);
    };
    for (const std::string &conf : {all_built_in, own}) {
        env_list m4 = {{"MAN_CONF", conf}, {"MANPATH", t.at("m4")}};
        auto any_case = run_tovik({"-w", "-K", "5", "needle"}, m4);
        EXPECT_EQ(any_case.out, in_order({delta, upper, mixed, xz, zst})) << conf;
        auto exact = run_tovik({"-w", "-I", "-K", "5", "needle"}, m4);
        EXPECT_EQ(exact.out, in_order({delta, zst})) << conf;
        auto capitals = run_tovik({"-w", "-I", "-K", "5", "NEEDLE"}, m4);
        EXPECT_EQ(capitals.out, upper + "\n") << conf;
        auto pattern = run_tovik({"-w", "-K", "5", "n[e]edle in [xz]"}, m4);
        EXPECT_EQ(pattern.out, in_order({xz, zst})) << conf;
        EXPECT_EQ(run_tovik({"-w", "-I", "-K", "5", "CAPITALS$"}, m4).out, upper + "\n") << conf;
        EXPECT_EQ(run_tovik({"-w", "-K", "5", "capitals$"}, m4).out, upper + "\n") << conf;
    }
}

// A decompression command of the configuration's own runs as configured;
// the built-in ones are the browser's own reading and start nothing.
TEST_F(searching, a_configured_decompressor_runs_as_configured)
{
    const std::string marker = t.at("work/ran");
    std::string own = t.script("bin/own-gunzip", "#!/bin/sh\necho ran >> " + marker + "\nexec gzip -dc \"$@\"\n");
    std::string conf_own = t.file("own.conf", "NROFF nroff -mandoc -Tutf8\n.gz " + own + "\n");
    auto through_own = run_tovik({"-w", "-K", "gzip"}, env({{"MAN_CONF", conf_own}}));
    EXPECT_EQ(through_own.out, beta + "\n");
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::filesystem::remove(marker);
    // Where no gzip program is to be found at all, the built-in command
    // still reads the page: nothing was started for it.
    tree bin;
    for (const char *program : {"sh", "cat", "grep"})
        std::filesystem::create_symlink(shell_output(std::string("command -v ") + program).substr(
                                            0, shell_output(std::string("command -v ") + program).size() - 1),
                                        bin.at(program));
    auto built_in = run_tovik({"-w", "-K", "gzip"}, env({{"PATH", bin.path()}}));
    EXPECT_EQ(built_in.out, beta + "\n");
    EXPECT_EQ(built_in.err, "");
}

TEST_F(searching, whatis_and_apropos_get_each_name_as_one_word)
{
    const std::string name = "a b'c$(touch PWNED)";
    struct query {
        std::string option;
        std::string out;
    };
    for (const query &each : std::vector<query>{{"-f", "[whatis]\n<" + name + ">\n<ls>\n"},
                                                {"-k", "[apropos]\n<" + name + ">\n<ls>\n"}}) {
        auto result = run_tovik({each.option, name, "ls"}, env(), t.at("work"));
        EXPECT_EQ(result.status, 0);
        std::string second = each.out.substr(0, each.out.find('\n') + 1) + "<ls>\n";
        EXPECT_EQ(result.out, each.out.substr(0, each.out.find("<ls>")) + second);
    }
    EXPECT_TRUE(std::filesystem::is_empty(t.at("work")));

    // A program that finds nothing says so itself: no word of the browser's.
    std::string failing_conf = t.file("failing.conf", "WHATIS " + failing + "\n");
    auto failed = run_tovik({"-f", "ls"}, env({{"MAN_CONF", failing_conf}}));
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "");
    EXPECT_EQ(failed.status, 3);
}

} // namespace
