// Running commands through the shell: results and messages in normal,
// debug and privileged mode, quoting of file names and words, refusal of
// command lines that do not fit, the interrupt, and the pipe from a
// decompressor.
#include "commands.h"
#include "first_line.h"
#include "options.h"
#include "tovik_test.h"

#include <chrono>
#include <filesystem>

namespace {

using namespace tovik;
using tovik_test::capture;
using tovik_test::contents_of;
using tovik_test::sjis;
using tovik_test::tree;

class commands_run : public tovik_test::fresh_browser {
protected:
    void SetUp() override
    {
        fresh_browser::SetUp();
        opt.progname = "tovik";
    }
    tree t;
};

std::string failure(const std::string &command, int status)
{
    return sjis("フォーマット・コマンドか表示コマンドの実行エラーが起きました。\nコマンド " + command +
                " が終了ステータス " + std::to_string(status) + " で終了しました。\n");
}

TEST_F(commands_run, results_and_messages_by_mode)
{
    struct run {
        std::string command;
        int silent, debug, suid;
        int result;
        std::string out;
        std::optional<int> exit_status;
        std::string err;
    };
    const std::string marker = t.at("ran");
    const std::string touch = "touch " + marker;
    const std::vector<run> cases = {
        {"exit 0", 0, 0, 0, 0, "", {}, ""},
        // Message 12 shows the exit code, not the wait status; a command
        // ended by a signal shows 128 and the signal's number, as the shell.
        {"exit 2", 0, 0, 0, 512, failure("exit 2", 2), {}, ""},
        {"exit 16", 0, 0, 0, 16 << 8, failure("exit 16", 16), {}, ""},
        {"exit 2", 1, 0, 0, 512, "", {}, ""},
        {"kill -9 $$", 0, 0, 0, 9, failure("kill -9 $$", 137), {}, ""},
        {"nosuchprogram 2>/dev/null", 0, 0, 0, 127 << 8, failure("nosuchprogram 2>/dev/null", 127), {}, ""},
        {touch, 0, 1, 0, 0, sjis("\nコマンドを実行しません:\n  " + touch + "\n"), {}, ""},
        {"exit 2", 0, 3, 0, 0, sjis("\nコマンドを実行しません:\n  exit 2\n"), {}, ""},
        {"exit 2", 0, 2, 0, 512, failure("exit 2", 2), {}, ""},
        {"exit 3", 0, 0, 1, 3, failure("exit 3", 3), {}, ""},
        {"exit 0", 0, 0, 1, 0, "", {}, ""},
        {"exit 127", 1, 0, 1, 0, "", 1, sjis("tovik: 致命的エラー: コマンド _exit 127_ が異常終了しました。\n")},
        {"kill -9 $$", 1, 0, 1, 0, "", 1, sjis("tovik: 致命的エラー: コマンド _kill -9 $$_ が異常終了しました。\n")},
    };
    for (const run &each : cases) {
        opt.debug = each.debug;
        opt.suid = each.suid;
        int result = -1;
        auto output = capture([&] { result = do_system_command(each.command, each.silent); });
        std::string label = each.command + " debug " + std::to_string(each.debug) + " suid " +
                            std::to_string(each.suid);
        EXPECT_EQ(output.exit_status, each.exit_status) << label;
        if (!each.exit_status) {
            EXPECT_EQ(result, each.result) << label;
        }
        EXPECT_EQ(output.out, each.out) << label;
        EXPECT_EQ(output.err, each.err) << label;
    }
    // Under -d nothing ran; the command that touches the marker only ran
    // nowhere.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// Names whose bytes mean something to the shell.
const std::vector<std::string> awkward_names = {
    "two words", "semi;touch PWNED", "dollar$(touch PWNED)", "back`touch PWNED`", "quote'q\"dq",
    "pipe|touch PWNED", "new\nline", "-dash", "star*", "tilde~", "~home", "amp&touch PWNED", "back\\slash",
    "\xe3\x83\x9a\x81\x5c", "",
};

TEST_F(commands_run, file_names_reach_programs_as_one_literal_word)
{
    tovik_test::scoped_cwd here(t.path());
    for (const std::string &name : awkward_names) {
        std::string command = "printf '%s|' " + quote_file_name(name) + " > out";
        auto output = capture([&] { EXPECT_EQ(do_system_command(command, 0), 0) << name; });
        std::string expected = name.starts_with("-") ? "./" + name : name;
        EXPECT_EQ(contents_of(t.at("out")), expected + "|") << name;
        EXPECT_EQ(output.out, "") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(t.at("PWNED")));
}

TEST_F(commands_run, words_inside_quotes_stay_inside)
{
    tovik_test::scoped_cwd here(t.path());
    for (const std::string &word : awkward_names) {
        if (word.empty() || word.starts_with("-"))
            continue;
        t.file("holds", "text " + word + " text\n");
        t.file("lacks", "text\n");
        std::string pattern = "'" + quote_inside_quotes(word) + "'";
        EXPECT_EQ(do_system_command("grep -qF " + pattern + " holds", 1), 0) << word;
        EXPECT_NE(do_system_command("grep -qF " + pattern + " lacks", 1), 0) << word;
    }
    EXPECT_FALSE(std::filesystem::exists(t.at("PWNED")));
    // A word that begins with "-" is no option of grep: "-v" does not invert.
    t.file("flags", "use -v here\n");
    EXPECT_EQ(do_system_command("grep -q '" + quote_inside_quotes("-v") + "' flags", 1), 0);
    EXPECT_NE(do_system_command("grep -q '" + quote_inside_quotes("-v") + "' lacks", 1), 0);
}

TEST_F(commands_run, lines_that_do_not_fit_the_buffer_are_refused)
{
    const std::string marker = t.at("ran");
    std::string fits = "touch " + marker + " #" + std::string(command_buffer - 9 - marker.size(), 'x');
    ASSERT_EQ(fits.size(), command_buffer - 1);
    std::string too_long = fits + "x";
    auto refused = capture([&] { EXPECT_NE(do_buffered_command(too_long, 1), 0); });
    EXPECT_EQ(refused.out, sjis("コマンド行が 4095 バイトを超えるため実行しません:\n  " + too_long + "\n"));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(do_buffered_command(fits, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// The command interrupts the browser itself: the browser tells the command
// and ends with status 1 without waiting for it to finish.
TEST_F(commands_run, an_interrupted_command_ends_the_run_with_status_1)
{
    auto started = std::chrono::steady_clock::now();
    auto output = capture([&] { do_system_command("kill -INT $PPID; sleep 5", 0); });
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_EQ(output.out, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // The shell was told and is left to end by itself; the test collects it.
    EXPECT_GT(::waitpid(-1, nullptr, 0), 0);
}

TEST_F(commands_run, the_first_line_of_a_compressed_page_comes_without_a_pause)
{
    std::string body = "'\\\" te\n";
    for (int i = 0; i < 200000; ++i)
        body += ".\\\" filler line " + std::to_string(i) + "\n";
    std::string page = t.compressed("man1/big.1.bz2", body, "bzip2");
    auto started = std::chrono::steady_clock::now();
    std::optional<page_line> line;
    for (int i = 0; i < 2; ++i)
        line = read_first_line(page);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "'\\\" te\n");
    // The decompressor was collected: no child is left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(commands_run, a_decompressor_that_fails_gives_no_line)
{
    std::string page = t.file("man1/bad.1.bz2", "not compressed\n");
    auto output = capture([&] { EXPECT_FALSE(read_first_line(page)); });
    EXPECT_NE(output.err.find("fgets: "), std::string::npos);
    EXPECT_EQ(output.out, sjis("マニュアル・ページ " + page + " が読めませんでした。\n"));
}

} // namespace
