// Running commands through the shell: results and messages in normal,
// debug and privileged mode, quoting of file names and words, refusal of
// command lines that do not fit, the interrupt, and the pipe from a
// decompressor.
#include "commands.h"
#include "first_line.h"
#include "options.h"
#include "pipelines.h"
#include "tovik_test.h"

#include <chrono>
#include <filesystem>

namespace {

using namespace tovik;
using tovik_test::capture;
using tovik_test::contents_of;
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
    return "formatting or display failed: " + command + " exited with status " + std::to_string(status) + "\n";
}

TEST_F(commands_run, results_and_messages_by_mode)
{
    struct run {
        std::string command;
        int silent, debug, suid;
        int result;
        std::string err;
        std::optional<int> exit_status;
    };
    const std::string marker = t.at("ran");
    const std::string touch = "touch " + marker;
    const std::vector<run> cases = {
        {"exit 0", 0, 0, 0, 0, "", {}},
        // Message 12 shows the exit code, not the wait status; a command
        // ended by a signal shows 128 and the signal's number, as the shell.
        {"exit 2", 0, 0, 0, 512, failure("exit 2", 2), {}},
        {"exit 16", 0, 0, 0, 16 << 8, failure("exit 16", 16), {}},
        {"exit 2", 1, 0, 0, 512, "", {}},
        {"kill -9 $$", 0, 0, 0, 9, failure("kill -9 $$", 137), {}},
        {"nosuchprogram 2>/dev/null", 0, 0, 0, 127 << 8, failure("nosuchprogram 2>/dev/null", 127), {}},
        {touch, 0, 1, 0, 0, "\nnot run:\n  " + touch + "\n", {}},
        {"exit 2", 0, 3, 0, 0, "\nnot run:\n  exit 2\n", {}},
        {"exit 2", 0, 2, 0, 512, failure("exit 2", 2), {}},
        {"exit 3", 0, 0, 1, 3, failure("exit 3", 3), {}},
        {"exit 0", 0, 0, 1, 0, "", {}},
        {"exit 127", 1, 0, 1, 0, "tovik: fatal error: the command exit 127 ended abnormally\n", 1},
        {"kill -9 $$", 1, 0, 1, 0, "tovik: fatal error: the command kill -9 $$ ended abnormally\n", 1},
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
        EXPECT_EQ(output.err, each.err) << label;
        EXPECT_EQ(output.out, "") << label;
    }
    // Under -d nothing ran; the command that touches the marker only ran
    // nowhere.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A pipeline as the browser shows it, and the stages that it runs and
// watches.
platform::command_line watched(const std::vector<std::string> &stages, std::size_t quiet = 0)
{
    std::string text;
    for (const std::string &stage : stages)
        text += (text.empty() ? "" : " | ") + stage;
    platform::command_line command(text);
    platform::watched_pipeline pipeline;
    pipeline.stages = stages;
    pipeline.quiet_stages = quiet;
    command.pipeline = pipeline;
    return command;
}

// Each stage is watched: message 12 shows the pipeline as it reads and the
// exit code of the first stage that failed, wherever it stands; a stage
// that ended only because a later one stopped reading has not failed.
TEST_F(commands_run, the_stage_that_failed_gives_its_exit_code)
{
    struct outcome {
        std::vector<std::string> stages;
        int code; // 0: success
    };
    const std::vector<outcome> cases = {
        {{"echo text", "cat", "cat >/dev/null"}, 0},
        {{"echo text", "exit 3", "cat >/dev/null"}, 3},
        {{"exit 4", "cat", "cat >/dev/null"}, 4},
        {{"echo text", "cat", "cat >/dev/null; exit 5"}, 5},
        {{"exit 6", "exit 7", "cat >/dev/null"}, 6},
        {{"yes", "head -n 1 >/dev/null"}, 0},
        {{"yes", "cat", "head -n 1 >/dev/null"}, 0},
        {{"yes | cat", "head -n 1 >/dev/null"}, 0},
        {{"nosuchprogram 2>/dev/null", "cat >/dev/null"}, 127},
    };
    for (const outcome &each : cases) {
        const platform::command_line command = watched(each.stages);
        int result = -1;
        auto output = capture([&] { result = do_system_command(command, 0); });
        EXPECT_EQ(exit_code_of(result), each.code) << command.text;
        EXPECT_EQ(output.err, each.code ? failure(command.text, each.code) : "") << command.text;
    }
}

// What the quiet stages write to standard error (a formatter's warnings) is
// kept off the screen, and shown when they failed or when debugging; the
// last stage's own standard error is its own.
TEST_F(commands_run, warnings_of_quiet_stages_show_only_on_failure_or_debug)
{
    const std::vector<std::string> warns = {"echo warning >&2; echo text", "cat >/dev/null"};
    auto quiet = capture([&] { EXPECT_EQ(do_system_command(watched(warns, 1), 0), 0); });
    EXPECT_EQ(quiet.err, "");

    opt.debug = 2; // -D: debugging, commands run
    auto debugging = capture([&] { EXPECT_EQ(do_system_command(watched(warns, 1), 0), 0); });
    EXPECT_EQ(debugging.err, "warning\n");
    opt.debug = 0;

    const std::vector<std::string> fails = {"echo broken >&2; exit 2", "cat >/dev/null"};
    auto failed = capture([&] { EXPECT_NE(do_system_command(watched(fails, 1), 0), 0); });
    EXPECT_EQ(failed.err, "broken\n" + failure(join_stages(fails), 2));

    const std::vector<std::string> pager = {"echo text", "cat >/dev/null; echo pager >&2"};
    auto own = capture([&] { EXPECT_EQ(do_system_command(watched(pager, 1), 0), 0); });
    EXPECT_EQ(own.err, "pager\n");
}

// A cat page's pipeline: the text passes through the browser into the
// output; the compressor starts only on some text, and no text at all is a
// failure.
TEST_F(commands_run, the_compressor_runs_only_on_some_text)
{
    const std::string marker = t.at("compressed");
    auto written = [&](const std::vector<std::string> &stages) {
        std::filesystem::remove(marker);
        platform::replacement_file page;
        EXPECT_EQ(page.create_beside(t.at("page.1.gz")), 0);
        platform::command_line command = cat_page_command(stages, "touch " + marker + "; gzip", page, t.at("page.1.gz"));
        int result = -1;
        capture([&] { result = do_system_command(command, 1, page.descriptor()); });
        std::string text = result == 0 ? tovik_test::shell_output("gzip -dc < " + page.path()) : "";
        return std::make_pair(result, text);
    };
    auto [status, text] = written({"printf 'one\\ntwo\\n'", "cat"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "one\ntwo\n");
    EXPECT_TRUE(std::filesystem::exists(marker));
    auto [empty_status, empty_text] = written({"true", "cat"});
    EXPECT_NE(empty_status, 0);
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
        EXPECT_EQ(output.err, "") << name;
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
    EXPECT_EQ(refused.err, "command line longer than 4095 bytes, not run:\n  " + too_long + "\n");
    EXPECT_EQ(refused.out, "");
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
    EXPECT_TRUE(output.err.ends_with("cannot read manual page " + page + "\n")) << output.err;
}

} // namespace
