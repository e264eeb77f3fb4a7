// Every page's characters at a terminal, through the built program with its
// built-in formatting: pages in UTF-8 and Latin-1 at UTF-8 and Latin-1
// terminals, the Japanese pages of this machine at a Japanese locale, the
// formatter's warnings kept off the screen, and less's prompt.
#include "platform.h"
#include "tovik_test.h"

#include <filesystem>

namespace {

using tovik_test::env_list;
using tovik_test::run_tovik;
using tovik_test::run_tovik_on_terminal;
using tovik_test::shell_output;
using tovik_test::tree;

// The locales that the test command makes (tests/run_all.sh); a run at a
// locale that this machine lacks is skipped.
bool locale_installed(const std::string &name)
{
    std::string wanted;
    for (char c : name)
        if (c != '-')
            wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string &line : tovik_test::lines(shell_output("locale -a"))) {
        std::string have;
        for (char c : line)
            if (c != '-')
                have += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (have == wanted)
            return true;
    }
    return false;
}

// No configuration file: the built-in formatting, pages at 120 columns so
// that no cat page is kept.
class characters : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::filesystem::exists(tovik::platform::default_configuration_file()))
            GTEST_SKIP() << "this machine has a configuration file";
        if (!tovik::platform::program_is_available("preconv"))
            GTEST_SKIP() << "no preconv";
    }
    env_list env(const std::string &lang, env_list more = {}) const
    {
        more.push_back({"MANPATH", t.at("man")});
        more.push_back({"LANG", lang});
        more.push_back({"PAGER", "cat"});
        return more;
    }
    tree t;
};

const std::string check_mark = "\xe2\x9c\x93";      // ✓ in UTF-8
const std::string e_acute_utf8 = "\xc3\xa9";        // é in UTF-8
const std::string e_acute_latin1 = "\xe9";          // é in Latin-1
const std::string replacement = "\xef\xbf\xbd";     // what a lost character becomes

// A page in UTF-8 and a page in Latin-1, each at a UTF-8 terminal and at a
// Latin-1 one: the characters come out in the terminal's own encoding, with
// nothing on standard error.
TEST_F(characters, pages_in_utf8_and_latin1_reach_the_terminal_in_its_encoding)
{
    t.file("man/man1/tick.1", ".TH TICK 1\n.SH NAME\ntick \\- caf" + e_acute_utf8 + " " + check_mark + " done\n");
    t.file("man/man1/old.1", ".TH OLD 1\n.SH NAME\nold \\- caf" + e_acute_latin1 + " in Latin-1\n");
    t.compressed("man/man1/ztick.1.gz", ".TH ZTICK 1\n.SH NAME\nztick \\- " + check_mark + " zipped\n", "gzip");
    struct shown {
        std::string page, lang, wanted;
    };
    const std::vector<shown> cases = {
        {"tick", "C.UTF-8", "caf" + e_acute_utf8 + " " + check_mark + " done"},
        {"old", "C.UTF-8", "caf" + e_acute_utf8 + " in Latin-1"},
        {"ztick", "C.UTF-8", check_mark + " zipped"},
        {"tick", "de_DE.ISO-8859-1", "caf" + e_acute_latin1 + " "},
        {"old", "de_DE.ISO-8859-1", "caf" + e_acute_latin1 + " in Latin-1"},
    };
    for (const shown &each : cases) {
        auto result = run_tovik_on_terminal({each.page}, env(each.lang), "", "", 120);
        EXPECT_EQ(result.status, 0) << each.page << " " << each.lang;
        EXPECT_NE(result.out.find(each.wanted), std::string::npos) << each.page << " " << each.lang << "\n" << result.out;
        EXPECT_EQ(result.out.find(replacement), std::string::npos) << each.page;
        EXPECT_EQ(result.out.find("\xc3\x83"), std::string::npos) << each.page; // UTF-8 read as Latin-1
        EXPECT_EQ(result.err, "") << each.page << " " << each.lang;
    }
}

// The Japanese apt-get(8) of this machine's tree, at a Japanese UTF-8
// locale: its Japanese headings, not their bytes taken one by one.
TEST_F(characters, the_japanese_apt_get_page_reads_in_japanese)
{
    std::string japanese_page;
    for (const char *candidate : {"/usr/share/man/ja/man8/apt-get.8.gz", "/usr/share/man/ja/man8/apt-get.8"})
        if (std::filesystem::exists(candidate))
            japanese_page = candidate;
    if (japanese_page.empty())
        GTEST_SKIP() << "no Japanese apt-get(8) in /usr/share/man";
    const env_list system = {{"LANG", "ja_JP.UTF-8"}, {"PAGER", "cat"}};
    EXPECT_EQ(run_tovik({"-w", "apt-get"}, system).out, japanese_page + "\n");
    auto result = run_tovik_on_terminal({"8", "apt-get"}, system, "", "", 120);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("\xe5\x90\x8d\xe5\x89\x8d"), std::string::npos) << result.out.substr(0, 600); // 名前
    EXPECT_EQ(result.out.find("\xc3\xa5"), std::string::npos);                                            // å
    EXPECT_EQ(result.out.find(replacement), std::string::npos);
    EXPECT_EQ(result.err, "");
}

// A page that makes the formatter warn ("can't break line"): the warnings
// never reach the screen; -D, which debugs and runs, shows them.
TEST_F(characters, formatter_warnings_stay_off_the_screen)
{
    t.file("man/man1/warns.1", ".TH WARNS 1\n.SH NAME\nwarns \\- a long word\n.SH DESCRIPTION\n" +
                                   std::string(200, 'x') + "\n.nosuchmacro\n");
    auto result = run_tovik_on_terminal({"warns"}, env("C.UTF-8"), "", "", 120);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("a long word"), std::string::npos);
    EXPECT_EQ(result.out.find("warning"), std::string::npos);
    EXPECT_EQ(result.err, "");
    auto piped = run_tovik({"warns"}, env("C.UTF-8"));
    EXPECT_EQ(piped.err, "");
    auto debugging = run_tovik({"-D", "warns"}, env("C.UTF-8"));
    EXPECT_NE(debugging.err.find("can't break line"), std::string::npos) << debugging.err;
}

// less, with no LESS of the user's: the prompt names the page and its
// section, the line, and the keys for help and for quitting; the page's
// characters and the formatter's escape sequences come through.
TEST_F(characters, less_tells_the_page_the_line_and_the_keys)
{
    if (!tovik::platform::program_is_available("less"))
        GTEST_SKIP() << "no less";
    const std::string lang = locale_installed("ja_JP.UTF-8") ? "ja_JP.UTF-8" : "C.UTF-8";
    t.file("man/man1/tick.1", ".TH TICK 1\n.SH NAME\ntick \\- \\fBbold\\fP " + check_mark + " mark\n");
    env_list without_pager = {{"MANPATH", t.at("man")}, {"LANG", lang}, {"TERM", "xterm"}};
    {
        tovik_test::terminal_session session({"tick"}, without_pager, "", 80);
        ASSERT_TRUE(session.wait_for("(press h for help or q to quit)")) << lang;
        session.type("q");
        auto result = session.finish();
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.out.find("Manual page tick(1) line 1"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(check_mark + " mark"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("<E2>"), std::string::npos) << result.out;
    }
    // A LESS of the user's own is left as it is.
    env_list own = without_pager;
    own.push_back({"LESS", "-PsMY PROMPT$"});
    tovik_test::terminal_session session({"tick"}, own, "", 80);
    ASSERT_TRUE(session.wait_for("MY PROMPT"));
    session.type("q");
    auto result = session.finish();
    EXPECT_EQ(result.out.find("press h for help"), std::string::npos);
}

} // namespace
