// The command line: option conflicts, help, usage and version, the pager and
// the other values settled after the options, the argument loop and the exit
// status. Run through the built program.
#include "tovik_test.h"

#include <unistd.h>

namespace {

using tovik_test::lines;
using tovik_test::run_tovik;
using tovik_test::sjis;
using tovik_test::tree;

// The help at a Japanese locale, as the catalogue writes it.
const std::string japanese_help =
    "tovik, バージョン 1.0\n\n"
    "usage: tovik [-adfhktwW] [section] [-M path] [-P pager] [-S list]\n"
    "\t[-m system] [-p string] name ...\n\n"
    "  a : 全ての一致する項を見つける\n"
    "  c : cat ファイルを使用しない\n"
    "  d : デバッキング情報を表示する\n"
    "  D : -d に加え、マニュアル・ページも表示する\n"
    "  f : whatis(1) と同じ\n"
    "  h : このヘルプ・メッセージを表示する\n"
    "  k : apropos(1) と同じ\n"
    "  K : 全てのページより文字列を検索する\n"
    "  t : ページのフォーマット troff を使用する\n"
    "  w : マニュアル・ページの位置を表示する\n"
    "      (名前を指定しなかった場合: 検索するディレクトリを表示する)\n"
    "  W : -w と同じ, しかしファイル名しか表示しない\n\n"
    "  C file   : 設定ファイルとして `file' を使用する\n"
    "  M path   : `path' をマニュアル・ページの検索パスに設定する\n"
    "  P pager  : `pager' をページ表示プログラムとして使用する\n"
    "  S list   : セクション名のリスト(コロンで区切る)\n"
    "  m system : 他のシステム用のマニュアル・ページを検索する\n"
    "  p string : どの前処理を実行を指定する文字列\n"
    "               e - [n]eqn(1)   p - pic(1)    t - tbl(1)\n"
    "               g - grap(1)     r - refer(1)  v - vgrind(1)\n";

// The usage lines alone, in English.
const std::string english_usage = "usage: tovik [-acdDfFhIkKtvwW] [-C file] [-M path] [-P pager] [-S list]\n"
                                  "\t[-m system] [-p string] [section] name ...\n";

// A tree with ls in sections 1 and 8, and an empty configuration file.
class command_line : public ::testing::Test {
protected:
    // Google Test builds a new fixture object for every test, so files a test adds to the tree do
    // not reach the next one. ls is placed in two sections so that a printed path tells which
    // section was searched; cat exists in section 1 alone.
    void SetUp() override
    {
        t.file("man/man1/ls.1");
        t.file("man/man8/ls.8");
        t.file("man/man1/cat.1");
        conf = t.file("man.conf", "");
    }
    // Takes the extra variables by value and appends the common ones, so the caller's list is
    // unchanged. conf must already be set, which SetUp does. MANSECT puts section 1 before 8, so a
    // plain lookup of ls gives man1/ls.1. Tests that need another configuration file build their
    // list by hand instead.
    tovik_test::env_list env(tovik_test::env_list more = {}) const
    {
        more.push_back({"MAN_CONF", conf});
        more.push_back({"MANPATH", t.at("man")});
        more.push_back({"MANSECT", "1;8"});
        return more;
    }
    tree t;
    std::string conf;
};

TEST_F(command_line, conflicting_options_name_the_current_option_first)
{
    struct conflict {
        std::vector<std::string> args;
        // current is the option being read when the clash is noticed, and earlier is the one
        // already taken. The message prints them in that order, so swapping two arguments swaps
        // the names.
        std::string current, earlier;
    };
    // -W is reported as -w in either position. In the last row the letters are bundled: -a and -k
    // are taken, K and c pass without complaint, and w then clashes with the -k of the previous
    // argument, giving "-w and -k".
    const std::vector<conflict> cases = {
        {{"-k", "-f"}, "-f", "-k"}, {{"-f", "-k"}, "-k", "-f"}, {{"-t", "-w"}, "-w", "-t"},
        {{"-w", "-t"}, "-t", "-w"}, {{"-W", "-f"}, "-f", "-w"}, {{"-f", "-W"}, "-w", "-f"},
        {{"-k", "-t"}, "-t", "-k"}, {{"-t", "-f"}, "-f", "-t"}, {{"-ak", "-Kcw"}, "-w", "-k"},
    };
    for (const conflict &each : cases) {
        std::vector<std::string> args = each.args;
        // A run without a name also ends with status 1, so a name is added to leave the conflict
        // as the reason for the status.
        args.push_back("ls");
        auto result = run_tovik(args, env());
        EXPECT_EQ(result.status, 1) << each.args[0] << each.args[1];
        EXPECT_EQ(result.err, "tovik: " + each.current + " and " + each.earlier + " cannot be used together\n");
        EXPECT_EQ(result.out, "");
        auto japanese = run_tovik(args, env({{"LANG", "ja_JP.SJIS"}}));
        // The option letters and the Japanese words are joined before the conversion, so the whole
        // line is compared in the encoding of the locale.
        EXPECT_EQ(japanese.err,
                  "tovik: " + sjis(each.current + " オプションと " + each.earlier + " オプションは同時に使用できません。\n"));
    }
}

// The help asked for goes to standard output and ends with 0; at a
// Japanese locale it is the catalogue's, byte for byte.
TEST_F(command_line, help_options_print_the_help_and_exit_0)
{
    // The first element is spelled out as a vector because bare braces alone would give the loop
    // no element type. The rows cover an abbreviated long option (--he), help after another
    // option, and help followed by a name, which is not looked up.
    for (std::vector<std::string> args : {std::vector<std::string>{"-h"}, {"-?"}, {"--help"}, {"--he"}, {"-a", "-h"},
                                          {"--help", "ls"}}) {
        auto result = run_tovik(args, env());
        EXPECT_EQ(result.status, 0) << args[0];
        // The English help is pinned at its two ends: the version line, the usage and the start of
        // the -a entry here, the last preprocessor entry below. The text between them is not
        // compared.
        EXPECT_TRUE(result.out.starts_with("tovik 1.0\n" + english_usage + "\n  -a ")) << result.out;
        EXPECT_TRUE(result.out.ends_with("v vgrind(1)\n")) << result.out;
        EXPECT_EQ(result.err, "");
        auto japanese = run_tovik(args, env({{"LANG", "ja_JP.SJIS"}}));
        EXPECT_EQ(japanese.out, sjis(japanese_help)) << args[0];
        EXPECT_EQ(japanese.status, 0);
    }
    // At a UTF-8 locale the same catalogue text is expected as it stands in this source, without
    // the conversion to Shift JIS.
    EXPECT_EQ(run_tovik({"-h"}, env({{"LANG", "ja_JP.UTF-8"}})).out, japanese_help);
}

// An option that is not known, or that lacks its argument: the usage lines
// alone on standard error, status 2, and nothing looked up.
TEST_F(command_line, bad_options_print_the_usage_lines_and_exit_2)
{
    // The rows mix unknown letters, missing arguments, an unknown long option and a long option
    // given a value it does not take. In "-Z -v" the bad option comes first, so the version is not
    // printed; in "-w -q ls" the path of ls is not printed although the page exists.
    for (std::vector<std::string> args : {std::vector<std::string>{"-x", "ls"}, {"-M"}, {"-a", "-S"}, {"-Z", "-v"},
                                          {"--nosuch", "ls"}, {"--help=1"}, {"-w", "-q", "ls"}}) {
        auto result = run_tovik(args, env());
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_EQ(result.err, english_usage) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
    }
    auto japanese = run_tovik({"-x"}, env({{"LANG", "ja_JP.SJIS"}}));
    // The translated usage lines are the ones inside the Japanese help, and they end with a blank
    // line that the English ones lack.
    EXPECT_EQ(japanese.err, sjis("usage: tovik [-adfhktwW] [section] [-M path] [-P pager] [-S list]\n"
                                 "\t[-m system] [-p string] name ...\n\n"));
    EXPECT_EQ(japanese.status, 2);
}

TEST_F(command_line, version_ends_the_run_before_later_options)
{
    // What follows -v would fail if it were read: -x gives status 2, and -k with -f gives status
    // 1. Status 0 and an empty standard error show that reading stops at -v.
    auto result = run_tovik({"-a", "-v", "-x", "-k", "-f"}, env());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "tovik 1.0\n");
    EXPECT_EQ(result.err, "");
    // Unlike --version, the short option is translated, and its Japanese form ends with an
    // additional blank line.
    EXPECT_EQ(run_tovik({"-v"}, env({{"LANG", "ja_JP.SJIS"}})).out, sjis("tovik, バージョン 1.0\n\n"));
    // --version reads the same in every language, for scripts.
    for (const char *lang : {"C", "ja_JP.SJIS", "ja_JP.UTF-8"}) {
        auto long_form = run_tovik({"--version", "-x"}, env({{"LANG", lang}}));
        EXPECT_EQ(long_form.out, "tovik 1.0\n") << lang;
        EXPECT_EQ(long_form.status, 0);
    }
}

// The configuration file is read after all options: usage, version and
// conflicts come before any complaint about it.
TEST_F(command_line, the_configuration_is_read_after_the_options)
{
    // at() is used for its path alone; no file of that name is created. The variables below are
    // listed by hand because env() would name the configuration file that exists.
    const std::string missing = t.at("missing.conf");
    EXPECT_EQ(run_tovik({"-h"}, {{"MAN_CONF", missing}}).err, "");
    EXPECT_EQ(run_tovik({"-v"}, {{"MAN_CONF", missing}}).out, "tovik 1.0\n");
    EXPECT_EQ(run_tovik({"-f", "-k"}, {{"MAN_CONF", missing}}).err, "tovik: -k and -f cannot be used together\n");
    // A configuration file that cannot be opened gives a warning and the run goes on, here as far
    // as the question about the missing name. The status 1 is the one that question gives on its
    // own.
    auto result = run_tovik({}, {{"MAN_CONF", missing}});
    EXPECT_EQ(result.err, "warning: cannot open configuration file " + missing + "\nWhich manual page do you want?\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    auto japanese = run_tovik({}, {{"MAN_CONF", missing}, {"LANG", "ja_JP.SJIS"}});
    EXPECT_EQ(japanese.err, sjis("警告: 設定ファイル " + missing + " のオープンができませんでした。\n") +
                                sjis("どのマニュアルを表示しますか?\n"));
}

TEST_F(command_line, both_debug_options_show_debug_messages)
{
    // The added -w without a name makes the run end by printing the manual path, so no page is
    // formatted or shown. That is why -D, which according to the help also displays the page,
    // gives the same output as -d here.
    for (std::vector<std::string> args : {std::vector<std::string>{"-d"}, {"-D"}, {"-d", "-D"}, {"-dD"}}) {
        args.push_back("-w");
        auto result = run_tovik(args, env());
        EXPECT_EQ(result.out, t.at("man") + "\n") << args[0];
        // The order of the messages follows the order of the work: configuration first, then the
        // pager, then the manual path. Debug messages go to standard error, so the path on
        // standard output can still be used by a script.
        EXPECT_EQ(result.err, "Reading config file " + conf + "\n\npager: less\nmanual path: adding " + t.at("man") + "\n");
    }
    auto japanese = run_tovik({"-d", "-w"}, env({{"LANG", "ja_JP.SJIS"}}));
    // The line about the configuration file stays in English even at a Japanese locale; the
    // translated messages begin with the pager.
    EXPECT_EQ(japanese.err, "Reading config file " + conf + "\n" +
                                sjis("\nless をページャーとして使用します。\n" + t.at("man") + " を manpath に加えます。\n"));
}

TEST_F(command_line, no_name_asks_which_page_is_wanted)
{
    auto result = run_tovik({}, env());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Which manual page do you want?\n");
    EXPECT_EQ(result.out, "");
}

TEST_F(command_line, where_without_names_prints_the_manual_path)
{
    for (const char *option : {"-w", "-W"}) {
        auto result = run_tovik({option}, env());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, t.at("man") + "\n");
    }
}

TEST_F(command_line, names_after_a_section_are_looked_up_in_it)
{
    // Traced through the argument loop: 8 sets the section, ls is found there, cat is not and is
    // reported without stopping the run, 1 replaces the section, and cat is found. The last lookup
    // succeeded, so the status is 0 in spite of the miss.
    auto result = run_tovik({"-w", "8", "ls", "cat", "1", "cat"}, env());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, t.at("man/man8/ls.8") + "\n" + t.at("man/man1/cat.1") + "\n");
    EXPECT_EQ(result.err, "No manual entry for cat in section 8\n");
    auto japanese = run_tovik({"-w", "8", "cat"}, env({{"LANG", "ja_JP.SJIS"}}));
    EXPECT_EQ(japanese.err, sjis("セクション 8 には cat のマニュアルはありません。\n"));
}

TEST_F(command_line, a_section_as_last_argument_asks_which_page_of_it)
{
    // ls is looked up before the 8 is read, so it is found in section 1, the first in MANSECT. The
    // 8 then has no name after it and brings up the question, but the status stays at the 0 of the
    // ls lookup.
    auto result = run_tovik({"-w", "ls", "8"}, env());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, t.at("man/man1/ls.1") + "\n");
    EXPECT_EQ(result.err, "Which manual page of section 8 do you want?\n");

    // Here no lookup came before the question, so the status is 1. The 3 is taken as a section
    // although MANSECT lists just 1 and 8.
    auto lone = run_tovik({"-w", "3"}, env());
    EXPECT_EQ(lone.status, 1);
    EXPECT_EQ(lone.err, "Which manual page of section 3 do you want?\n");
    auto japanese = run_tovik({"-w", "3"}, env({{"LANG", "ja_JP.SJIS"}}));
    EXPECT_EQ(japanese.err, sjis("セクション 3 のどのマニュアルを表示しますか?\n"));
}

// The status follows the last lookup: 0 when it found its page, 16 when it
// did not (also for a page missing from the section named).
TEST_F(command_line, exit_status_follows_the_last_lookup)
{
    struct outcome {
        std::vector<std::string> names;
        int status;
    };
    // The pairs of names come in both orders to show that the last one decides: "nothing ls" gives
    // 0, "ls nothing" gives 16. In "9 ls" the 9 is a section, and ls is missing from it although
    // sections 1 and 8 have it.
    const std::vector<outcome> cases = {
        {{"ls"}, 0}, {{"nothing"}, 16}, {{"nothing", "ls"}, 0}, {{"ls", "nothing"}, 16}, {{"9", "ls"}, 16},
        {{"8", "ls"}, 0},
    };
    for (const outcome &each : cases) {
        // Printing a location and showing a page take different paths through the program but must
        // end with the same status, so both are run for each row. Without -w a pager may be
        // started, and cat as MANPAGER waits for no key.
        for (bool where : {true, false}) {
            std::vector<std::string> args;
            if (where)
                args.push_back("-w");
            args.insert(args.end(), each.names.begin(), each.names.end());
            auto result = run_tovik(args, env({{"MANPAGER", "cat"}}));
            EXPECT_EQ(result.status, each.status) << each.names.back() << (where ? " -w" : "");
        }
    }
    // Nothing on standard output: "tovik x > file" leaves the file empty.
    auto missing = run_tovik({"nothing"}, env());
    EXPECT_EQ(missing.err, "No manual entry for nothing\n");
    EXPECT_EQ(missing.out, "");
    auto japanese = run_tovik({"nothing"}, env({{"LANG", "ja_JP.SJIS"}}));
    EXPECT_EQ(japanese.err, sjis("nothing のマニュアルはありません。\n"));
    EXPECT_EQ(japanese.status, 16);
}

// -f and -k end as their programs did: 0 when one of them found something,
// else the exit code of the last, and a miss shows the program's own words
// alone. -K ends with 0 when a page held the word, else 16.
TEST_F(command_line, keyword_search_statuses)
{
    // echo stands in for both search programs, so the output is the argument they were handed:
    // "ls" and nothing more.
    std::string searches = t.file("searches.conf", "WHATIS echo\nAPROPOS echo\n");
    for (const char *option : {"-k", "-f"}) {
        auto result = run_tovik({option, "ls"}, {{"MAN_CONF", searches}, {"MANPATH", t.at("man")}});
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_EQ(result.out, "ls\n") << option;
    }
    // A program that finds only the name "found" and exits 16 otherwise
    // with a line of its own, as whatis does.
    std::string program =
        t.file("bin/lookup", "case $1 in found) echo \"$1 (1)\";; *) echo \"$1: nothing appropriate.\"; exit 16;; esac\n");
    // The script is started through sh, so its file needs no execute permission.
    std::string lookup = t.file("lookup.conf", "WHATIS sh " + program + "\nAPROPOS sh " + program + "\n");
    struct searched {
        std::vector<std::string> args;
        int status;
    };
    // A hit counts wherever it stands: "missing found" and "found missing" both give 0. In the
    // last row the script would exit 16 for "1", but the expected status is 1, since the argument
    // is read as a section and leaves no name to search for.
    for (const searched &each : std::vector<searched>{{{"-f", "found"}, 0},
                                                      {{"-k", "missing"}, 16},
                                                      {{"-f", "missing", "found"}, 0},
                                                      {{"-k", "found", "missing"}, 0},
                                                      {{"-f", "1"}, 1}}) {
        auto result = run_tovik(each.args, {{"MAN_CONF", lookup}});
        EXPECT_EQ(result.status, each.status) << each.args[0] << " " << each.args[1];
    }
    // The miss is reported by the search program on standard output. An empty standard error shows
    // that no "No manual entry" line is added to it.
    auto miss = run_tovik({"-f", "missing"}, {{"MAN_CONF", lookup}});
    EXPECT_EQ(miss.out, "missing: nothing appropriate.\n");
    EXPECT_EQ(miss.err, "");

    // The word has to stand in the text of the page, since -K searches contents, not names.
    t.file("man/man1/grep.1", "searching text\n");
    for (std::vector<std::string> args : {std::vector<std::string>{"-K"}, {"-w", "-K"}, {"-W", "-K"}}) {
        std::vector<std::string> found = args, missing = args, both = args;
        found.push_back("searching");
        missing.push_back("absent");
        // The word that is not found comes first, so a result taken from the first search alone
        // would give 16 here.
        both.insert(both.end(), {"absent", "searching"});
        EXPECT_EQ(run_tovik(found, env()).status, 0) << args.back();
        EXPECT_EQ(run_tovik(missing, env()).status, 16) << args.back();
        EXPECT_EQ(run_tovik(both, env()).status, 0) << args.back();
    }
}

TEST_F(command_line, debug_names_the_pager_chosen)
{
    struct choice {
        tovik_test::env_list env;
        std::vector<std::string> args;
        std::string pager;
    };
    // The order of choice is -P, then MANPAGER, then PAGER, then the built-in less. In the third
    // row MANPAGER's most beats PAGER's more; in the fifth -P's pg beats MANPAGER's most.
    const std::vector<choice> cases = {
        {{}, {}, "less"},
        {{{"PAGER", "more"}}, {}, "more"},
        {{{"PAGER", "more"}, {"MANPAGER", "most"}}, {}, "most"},
        {{{"PAGER", "more"}, {"MANPAGER", ""}}, {}, ""},
        {{{"MANPAGER", "most"}}, {"-P", "pg"}, "pg"},
        {{{"MANPAGER", "most"}}, {"-P", ""}, "most"},
    };
    for (const choice &each : cases) {
        std::vector<std::string> args = {"-d"};
        args.insert(args.end(), each.args.begin(), each.args.end());
        args.push_back("-w");
        auto result = run_tovik(args, env(each.env));
        // Index 2 is the third line: the configuration message and a blank line come before the
        // pager. at() throws if there are fewer lines, so a short output fails the test instead of
        // being read past its end.
        EXPECT_EQ(lines(result.err).at(2), "pager: " + each.pager) << each.pager;
    }
}

TEST_F(command_line, debug_shows_sections_and_compression_turned_off)
{
    // A second tree holds this file because t already has a man.conf, written by SetUp, which
    // would be replaced.
    tree quiet;
    std::string no_compress = quiet.file("man.conf", "COMPRESS\n");
    auto result = run_tovik({"-d", "-w", "1", "ls"}, {{"MAN_CONF", no_compress}, {"MANPATH", t.at("man")}});
    EXPECT_EQ(result.status, 0);
    // The note on compression follows the pager, and the section is named before the manual path
    // is put together. Neither the note nor the section line ends the run: the page is found and
    // the status is 0.
    EXPECT_EQ(result.err, "Reading config file " + no_compress + "\n" + "\npager: less\n" +
                              "cat pages are to be compressed, but the configuration file sets no COMPRESS\n" +
                              "\nsection: 1\n" + "manual path: adding " + t.at("man") + "\n");
    EXPECT_EQ(result.out, t.at("man/man1/ls.1") + "\n");

    auto japanese = run_tovik({"-d", "-w", "1", "ls"},
                              {{"MAN_CONF", no_compress}, {"MANPATH", t.at("man")}, {"LANG", "ja_JP.SJIS"}});
    EXPECT_EQ(japanese.err, "Reading config file " + no_compress + "\n" +
                                sjis("\nless をページャーとして使用します。\n"
                                     "man コマンドはフォーマットした cat ページを自動的に圧縮するように\n"
                                     "コンパイルされていますが、設定ファイルに COMPRESS の定義がありません。\n") +
                                sjis("\nセクション: 1\n") + sjis(t.at("man") + " を manpath に加えます。\n"));

    // The same configuration without -d finds the same page and prints none of these notes.
    auto without_debug = run_tovik({"-w", "1", "ls"}, {{"MAN_CONF", no_compress}, {"MANPATH", t.at("man")}});
    EXPECT_EQ(without_debug.out, t.at("man/man1/ls.1") + "\n");
    EXPECT_EQ(without_debug.err, "");
}

TEST_F(command_line, troff_without_a_troff_command_ends_the_run)
{
    // A keyword with no command after it takes away the built-in formatter, so -t has nothing to
    // run. The run ends with status 1, not with the 16 of a failed lookup.
    std::string no_troff = t.file("notroff.conf", "TROFF\n");
    auto result = run_tovik({"-t", "ls"}, {{"MAN_CONF", no_troff}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "error: " + no_troff + " sets no TROFF command\n");
    auto japanese = run_tovik({"-t", "ls"}, {{"MAN_CONF", no_troff}, {"LANG", "ja_JP.SJIS"}});
    EXPECT_EQ(japanese.err, sjis("エラー: " + no_troff + " に指定されている TROFF コマンドが見つかりません。\n"));
}

TEST_F(command_line, the_manpath_name_prints_the_path_even_with_names)
{
    tree bin;
    std::string link = bin.at("manpath");
    // The program goes by the name it is called under, so a symbolic link named manpath is enough
    // to change what it does. The ASSERT form ends the test here on failure, since the runs below
    // need the link.
    ASSERT_EQ(::symlink(TOVIK_BINARY, link.c_str()), 0);
    t.dir("other/man/sun");

    // The link is passed as the program to run. Neither ls nor cat is looked up: the output is the
    // path alone, as for -w without names.
    auto result = run_tovik({"ls", "cat"}, env(), "", link);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, t.at("man") + "\n");

    // -M replaces the MANPATH that env() sets, and its entries are separated by semicolons. The
    // directory that does not exist drops out, and -m sun turns other/man into other/man/sun.
    auto with_options = run_tovik({"-M", t.at("nowhere") + ";" + t.at("other/man"), "-m", "sun", "ls"}, env(), "", link);
    EXPECT_EQ(with_options.status, 0);
    EXPECT_EQ(with_options.out, t.at("other/man/sun") + "\n");

    auto usage = run_tovik({"-h"}, env(), "", link);
    EXPECT_EQ(usage.status, 0);
    // "manpath 1.0" and its newline are 12 characters. The name the program was called by takes
    // the place of tovik in the version line.
    EXPECT_EQ(usage.out.substr(0, 12), "manpath 1.0\n");
}

TEST_F(command_line, an_empty_system_option_takes_the_system_variable)
{
    t.dir("man/sun");
    t.dir("man/hp");
    auto from_variable = run_tovik({"-m", "", "-w"}, env({{"SYSTEM", "sun"}}));
    EXPECT_EQ(from_variable.out, t.at("man/sun") + "\n");
    // A system named on the command line wins over SYSTEM: the path ends in hp, not sun.
    auto given = run_tovik({"-m", "hp", "-w"}, env({{"SYSTEM", "sun"}}));
    EXPECT_EQ(given.out, t.at("man/hp") + "\n");
    // SYSTEM has no effect on its own; without -m the plain directory is used even though man/sun
    // exists.
    auto not_asked = run_tovik({"-w"}, env({{"SYSTEM", "sun"}}));
    EXPECT_EQ(not_asked.out, t.at("man") + "\n");
}

TEST_F(command_line, options_stop_at_the_first_name)
{
    // -k after the name ls is itself taken as a name. Read as an option it would clash with -w and
    // give status 1; instead ls is found, -k is not, and the last lookup sets the status to 16.
    auto result = run_tovik({"-w", "ls", "-k"}, env());
    EXPECT_EQ(result.status, 16);
    EXPECT_EQ(result.out, t.at("man/man1/ls.1") + "\n");
    EXPECT_EQ(result.err, "No manual entry for -k\n");
}

} // namespace
