// The browser at a Linux terminal and under scripts, through the built
// program: no configuration needed, messages in the terminal's character
// set, pages at the terminal's width, plain text into pipes, and names in
// any case.
#include "platform.h"
#include "tovik_test.h"

#include <algorithm>
#include <filesystem>

namespace {

using tovik_test::contents_of;
using tovik_test::env_list;
using tovik_test::run_tovik;
using tovik_test::run_tovik_on_terminal;
using tovik_test::shell_output;
using tovik_test::sjis;
using tovik_test::tree;

// A page whose paragraph is long enough to fill a line of any width tested,
// in bold and italics here and there.
const std::string long_page =
    ".TH WIDE 1\n.SH NAME\nwide \\- a page of long lines\n.SH DESCRIPTION\n"
    "The \\fBwide\\fR page says a great deal in one paragraph, so that every line of it is as long as the "
    "formatter makes it: words follow words until the end of the line, and the next line starts, with "
    "\\fIitalic\\fR words among them, and more words again, and still more, until three hundred characters "
    "and more have gone by and every width tested has been filled at least twice over by this text.\n";

std::size_t longest_line(const std::string &text)
{
    std::size_t longest = 0;
    for (const std::string &line : tovik_test::lines(text)) {
        // Columns, not bytes: a UTF-8 character counts once, an overstrike
        // takes back the column before it.
        std::size_t columns = 0;
        for (char c : line) {
            if (c == '\b')
                columns -= columns > 0 ? 1 : 0;
            else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80)
                ++columns;
        }
        longest = std::max(longest, columns);
    }
    return longest;
}

bool has_overstrikes_or_escapes(const std::string &text)
{
    return text.find('\b') != std::string::npos || text.find('\x1b') != std::string::npos;
}

// A tree without a configuration file: the built-in table serves.
class out_of_the_box : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::filesystem::exists(tovik::platform::default_configuration_file()))
            GTEST_SKIP() << "this machine has a configuration file";
        page = t.file("man/man1/wide.1", long_page);
    }
    env_list env(const env_list &more = {}) const
    {
        env_list all = {{"MANPATH", t.at("man")}, {"LANG", "C.UTF-8"}};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    // The page as groff sets it for the terminal, with neither overstrikes
    // nor escape sequences.
    std::string plain(const std::string &input, const std::string &options = "") const
    {
        return shell_output(input + " | tbl | groff -mandoc -Tutf8 -P-c -P-b -P-u" + options);
    }
    tree t;
    std::string page;
};

TEST_F(out_of_the_box, pages_of_every_compression_are_formatted_without_a_word)
{
    struct compressed {
        std::string name, compressor, decompressor;
    };
    const std::vector<compressed> cases = {
        {"plain", "", "cat"},           {"gzipped", "gzip", "gzip -dc"}, {"bzipped", "bzip2", "bzip2 -dc"},
        {"xzed", "xz", "xz -dc"},       {"zstded", "zstd -q", "zstd -dc"},
    };
    for (const compressed &each : cases) {
        const std::string text = ".TH " + each.name + " 1\n.SH NAME\n" + each.name + " \\- a \\fBcompressed\\fR page\n";
        const std::string suffix = each.compressor.empty() ? "" : "." + each.compressor.substr(0, each.compressor.find(' '));
        const std::string ext = suffix == ".gzip" ? ".gz" : suffix == ".bzip2" ? ".bz2" : suffix == ".zstd" ? ".zst" : suffix;
        std::string file = each.compressor.empty() ? t.file("man/man1/" + each.name + ".1", text)
                                                   : t.compressed("man/man1/" + each.name + ".1" + ext, text, each.compressor);
        auto result = run_tovik({each.name}, env());
        EXPECT_EQ(result.err, "") << each.name;
        EXPECT_EQ(result.status, 0) << each.name;
        EXPECT_EQ(result.out, plain(each.decompressor + " '" + file + "'")) << each.name;
    }
}

// The system's own tree, when this machine has the page: the first command
// a new user types.
TEST_F(out_of_the_box, the_system_tree_is_the_manual_path)
{
    std::string found;
    for (const char *candidate : {"/usr/share/man/man1/ls.1.gz", "/usr/share/man/man1/ls.1"})
        if (std::filesystem::exists(candidate) && found.empty())
            found = candidate;
    if (found.empty())
        GTEST_SKIP() << "no ls(1) in /usr/share/man";
    auto where = run_tovik({"-w", "ls"}, {{"LANG", "C.UTF-8"}});
    EXPECT_EQ(where.out, found + "\n");
    EXPECT_EQ(where.err, "");
    auto shown = run_tovik({"ls"}, {{"LANG", "C.UTF-8"}});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("LS(1)"), std::string::npos);
    // Plain text for scripts, as grep finds the option in it.
    EXPECT_NE(shown.out.find("       -a, --all\n"), std::string::npos);
    EXPECT_FALSE(has_overstrikes_or_escapes(shown.out));
}

// At a terminal the page is set to the terminal's width: 80 columns take the
// formatter's standard line, other widths are told to it (two columns less,
// as its standard is for 80), and the cat page is kept only at the standard
// width. MANWIDTH and COLUMNS win over the terminal's own width.
TEST_F(out_of_the_box, pages_fit_the_terminal)
{
    t.dir("man/cat1");
    const std::string cat = t.at("man/cat1/wide.1.bz2");
    std::string pager = t.script("bin/pager", "#!/bin/sh\nexec cat \"$@\"\n");
    struct width {
        int columns;
        env_list env;
        std::string options;
        bool cached;
    };
    const std::vector<width> cases = {
        {50, {}, " -rLL=48n -rLT=48n", false},
        {80, {}, "", true},
        {120, {}, " -rLL=118n -rLT=118n", false},
        {120, {{"MANWIDTH", "80"}}, "", true},
        {50, {{"COLUMNS", "100"}}, " -rLL=98n -rLT=98n", false},
    };
    for (const width &each : cases) {
        std::filesystem::remove(cat);
        env_list more = each.env;
        more.push_back({"PAGER", pager});
        auto result = run_tovik_on_terminal({"wide"}, env(more), "", "", each.columns);
        const std::string label = std::to_string(each.columns) + each.options;
        const std::string formatted = shell_output("tbl '" + page + "' | nroff -mandoc -Tutf8" + each.options);
        EXPECT_EQ(result.out, formatted) << label;
        EXPECT_EQ(result.err, each.cached ? "formatting the page...\n" : "") << label;
        EXPECT_EQ(std::filesystem::exists(cat), each.cached) << label;
        if (each.env.empty()) {
            EXPECT_LE(longest_line(result.out), static_cast<std::size_t>(each.columns)) << label;
            EXPECT_GE(longest_line(result.out), static_cast<std::size_t>(each.columns) - 4) << label;
        }
    }
    // Into a pipe the width comes from the environment alone.
    auto piped = run_tovik({"wide"}, env({{"MANWIDTH", "50"}}));
    EXPECT_EQ(piped.out, plain("cat '" + page + "'", " -rLL=48n -rLT=48n"));
}

// Into a pipe or a file the page comes as plain text, whatever the formatter
// or the pager writes for a terminal; MAN_KEEP_FORMATTING keeps it all.
TEST_F(out_of_the_box, pipes_get_plain_text)
{
    const std::string formatted = shell_output("tbl '" + page + "' | nroff -mandoc -Tutf8");
    ASSERT_TRUE(has_overstrikes_or_escapes(formatted));
    struct piped {
        env_list env;
        std::string out;
    };
    const std::vector<piped> cases = {
        {{}, plain("cat '" + page + "'")},
        {{{"MAN_KEEP_FORMATTING", ""}}, plain("cat '" + page + "'")},
        {{{"GROFF_SGR", "1"}}, plain("cat '" + page + "'")},
        {{{"MAN_KEEP_FORMATTING", "1"}}, formatted},
    };
    for (const piped &each : cases) {
        auto result = run_tovik({"wide"}, env(each.env));
        EXPECT_EQ(result.out, each.out) << (each.env.empty() ? "" : each.env[0].first);
    }
    // A pager that writes escape sequences of its own: colours, a title, a
    // link ended by a bell and one ended by ESC and a backslash.
    std::string loud = t.script("bin/loud", "#!/bin/sh\ncat >/dev/null\n"
                                            "printf '\\033[1;31mred\\033[0m \\033]0;title\\007"
                                            "\\033]8;;http://x/\\033\\\\link\\033]8;;\\033\\\\ \\033(Bdone\\n'\n");
    EXPECT_EQ(run_tovik({"wide"}, env({{"PAGER", loud}})).out, "red link done\n");

    // A cat page beside the tree, found when the cache is not used, is
    // plain text too.
    std::string fhs = t.file("fhs.conf", "FHS\n");
    t.compressed("man/cat1/catonly.1.bz2", formatted, "bzip2");
    auto cat_page = run_tovik({"catonly"}, env({{"MAN_CONF", fhs}}));
    EXPECT_EQ(cat_page.out, plain("cat '" + page + "'"));
}

// The locale in force for messages (LC_ALL, else LC_MESSAGES, else LANG)
// picks the language: Japanese for a Japanese locale, in UTF-8 when it names
// UTF-8 and in Shift_JIS otherwise; English for any other locale and for
// none. Diagnostics go to standard error.
TEST_F(out_of_the_box, messages_in_the_language_of_the_locale)
{
    const std::string japanese = "absent のマニュアルはありません。\n";
    const std::string english = "No manual entry for absent\n";
    struct locale {
        env_list env;
        std::string err;
    };
    const std::vector<locale> cases = {
        {{{"LANG", "C.UTF-8"}}, english},
        {{{"LANG", "C"}}, english},
        {{}, english},
        {{{"LANG", "en_US.utf8"}}, english},
        {{{"LANG", "ja_JP.UTF-8"}}, japanese},
        {{{"LANG", "ja_JP.SJIS"}}, sjis(japanese)},
        {{{"LANG", "ja_JP.eucJP"}}, sjis(japanese)},
        {{{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}}, english},
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "C"}}, japanese},
        {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "C"}}, japanese},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ja_JP.UTF-8"}}, japanese},
        {{{"LC_CTYPE", "ja_JP.UTF-8"}, {"LANG", "C"}}, english},
    };
    for (const locale &each : cases) {
        env_list all = each.env;
        all.push_back({"MANPATH", t.at("man")});
        auto result = run_tovik({"absent"}, all);
        const std::string label = each.env.empty() ? "no locale" : each.env[0].first + "=" + each.env[0].second;
        EXPECT_EQ(result.err, each.err) << label;
        EXPECT_EQ(result.out, "") << label;
        EXPECT_EQ(result.status, 16) << label;
    }
    // The conflict, the usage text and a message made while formatting.
    const env_list utf8 = env({{"LANG", "ja_JP.UTF-8"}});
    auto conflict = run_tovik({"-f", "-k", "x"}, utf8);
    EXPECT_EQ(conflict.err, "tovik: -k オプションと -f オプションは同時に使用できません。\n");
    auto usage = run_tovik({"-h"}, utf8);
    EXPECT_NE(usage.out.find("  a : 全ての一致する項を見つける\n"), std::string::npos);
    t.dir("man/cat1");
    auto preformat = run_tovik({"-F", "wide"}, utf8);
    EXPECT_EQ(preformat.err, "ページのフォーマット中です。少しお待ちください...\n");
    EXPECT_EQ(run_tovik({"-F", "wide"}, env()).err, "formatting the page...\n");
}

// A name that no page has exactly is tried in any case before "not found";
// an exact match wins.
TEST_F(out_of_the_box, names_in_any_case)
{
    std::string ls = t.file("man/man1/ls.1", ".TH LS 1\n");
    std::string upper = t.file("man/man3/Printf.3", ".TH PRINTF 3\n");
    std::string lower = t.file("man/man3/printf.3", ".TH PRINTF 3\n");
    struct looked_up {
        std::vector<std::string> args;
        std::string out;
        int status;
        std::string err;
    };
    const std::vector<looked_up> cases = {
        {{"-w", "LS"}, ls + "\n", 0, ""},
        {{"-w", "lS"}, ls + "\n", 0, ""},
        {{"-w", "1", "Ls"}, ls + "\n", 0, ""},
        {{"-w", "Printf"}, upper + "\n", 0, ""},
        {{"-w", "printf"}, lower + "\n", 0, ""},
        {{"-w", "3", "LS"}, "", 16, "No manual entry for LS in section 3\n"},
        {{"-w", "LX"}, "", 16, "No manual entry for LX\n"},
        {{"-w", "L?"}, "", 16, "No manual entry for L?\n"},
        // -I takes the case as it is.
        {{"-w", "-I", "LS"}, "", 16, "No manual entry for LS\n"},
        {{"-w", "-I", "ls"}, ls + "\n", 0, ""},
    };
    for (const looked_up &each : cases) {
        auto result = run_tovik(each.args, env());
        EXPECT_EQ(result.out, each.out) << each.args.back();
        EXPECT_EQ(result.status, each.status) << each.args.back();
        EXPECT_EQ(result.err, each.err) << each.args.back();
    }
    auto shown = run_tovik({"LS"}, env());
    EXPECT_EQ(shown.out, plain("cat '" + ls + "'"));
}

} // namespace
