// Pages on disk: where a found page may lie, how its name is read, how it
// is copied (decompressed, with its includes) for the converter, and the
// running of programs without a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "lookup.h"
#include "page_copy.h"
#include "run_program.h"
#include "spawn.h"
#include "tree_file.h"
#include "web_tree.h"

using namespace darvaze;

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Files, PageNamesOfFiles)
{
    const std::pair<const char *, const char *> cases[] = {
        {"ls.1.gz", "ls"}, {"ls.1", "ls"}, {"Locale::Maketext.3perl.gz", "Locale::Maketext"},
        {"ld.so.8.xz", "ld.so"}, {"x.3x.bz2", "x"}, {"README", ""}, {".1", ""}, {"a.", ""},
    };
    for (const auto &[file, name] : cases)
        EXPECT_EQ(page_name_of_file(file), name) << file;
}

TEST(Files, DecompressorsByExtension)
{
    EXPECT_EQ(decompressor_for("/m/man1/ls.1.gz").front(), "gzip");
    EXPECT_EQ(decompressor_for("/m/man1/ls.1.bz2").front(), "bzip2");
    EXPECT_EQ(decompressor_for("/m/man1/ls.1.xz").front(), "xz");
    EXPECT_EQ(decompressor_for("/m/man1/ls.1.zst").front(), "zstd");
    EXPECT_TRUE(decompressor_for("/m/man1/ls.1").empty());
    EXPECT_TRUE(decompressor_for("/m.gz/man1/ls").empty());
}

TEST(Files, OnlyPagesTwoLevelsInsideTheManualPathAreAccepted)
{
    test_support::temp_dir dir;
    std::string man = web_test::write_tree(dir);
    dir.write("outside.1", "x");
    dir.write("man/man1/deeper/x.1", "x");
    std::vector<std::string> manpath = {man};
    std::string root;
    EXPECT_TRUE(inside_manual_path(man + "/man1/greet.1", manpath, root));
    EXPECT_EQ(root, man);
    for (const std::string &bad : {
             dir.path() + "/outside.1",
             man + "/man1/deeper/x.1",
             man + "/man1/../man1/greet.1",
             man + "/man1/nothere.1",
             man + "/man1",
             man + "x/man1/greet.1",
             man + "/cat1/greet.1",
             std::string("/etc/passwd"),
         })
        EXPECT_FALSE(inside_manual_path(bad, manpath, root)) << bad;
}

TEST(Files, IncludeLinesThatAreCopied)
{
    const std::pair<const char *, const char *> cases[] = {
        {".so man3/shared.3", "man3/shared.3"},
        {".  so\tman3/x.3 trailing", "man3/x.3"},
        {"'so x.3", "x.3"},
        {".so /etc/passwd", ""},
        {".so ../x.3", ""},
        {".so man3/../../x", ""},
        {".so \\*[x]", ""},
        {".sox man3/x.3", ""},
        {".so", ""},
        {"so man3/x.3", ""},
    };
    for (const auto &[line, name] : cases)
        EXPECT_EQ(included_name(line), name) << line;
}

TEST(Files, CompressedPageIsCopiedWithItsIncludes)
{
    test_support::temp_dir dir;
    std::string man = web_test::write_tree(dir);
    test_support::temp_dir work;
    page_copy copy = copy_page(man + "/man3/hello.3.gz", man, work.path() + "/tree");
    ASSERT_EQ(copy.path, work.path() + "/tree/man3/hello.3") << copy.problem;
    EXPECT_NE(read_file(copy.path).find(".TH HELLO 3"), std::string::npos);
    EXPECT_NE(read_file(work.path() + "/tree/man3/shared.3").find("Shared text"), std::string::npos);
    // A plain page is copied as it is.
    copy = copy_page(man + "/man1/greet.1", man, work.path() + "/tree2");
    EXPECT_EQ(read_file(copy.path), read_file(man + "/man1/greet.1"));
}

TEST(Files, IncludesThatIncludeThemselvesEnd)
{
    test_support::temp_dir dir;
    dir.write("man/man1/loop.1", ".TH LOOP 1\n.so man1/a.1\n");
    dir.write("man/man1/a.1", ".so man1/b.1\n");
    dir.write("man/man1/b.1", ".so man1/a.1\n.so man1/loop.1\n");
    test_support::temp_dir work;
    page_copy copy = copy_page(dir.path() + "/man/man1/loop.1", dir.path() + "/man", work.path() + "/t");
    EXPECT_FALSE(copy.path.empty()) << copy.problem;
    struct stat st;
    EXPECT_EQ(stat((work.path() + "/t/man1/b.1").c_str(), &st), 0);
}

TEST(Files, ScratchTreeIsRemoved)
{
    test_support::temp_dir dir;
    std::string path;
    {
        scratch_tree scratch(dir.path());
        ASSERT_TRUE(scratch.ok());
        path = scratch.path();
        std::filesystem::create_directories(path + "/tree/man1");
        std::ofstream(path + "/tree/man1/x.1") << "x";
    }
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST(Files, ProgramsRunWithoutAShellAndWithinLimits)
{
    command echo;
    echo.argv = {"/bin/echo", "$(id)", ";", "`x`"};
    echo.output_limit = 1024;
    outcome out = run(echo);
    EXPECT_TRUE(out.exited);
    EXPECT_EQ(out.output, "$(id) ; `x`\n");

    command env;
    env.argv = {"/usr/bin/env"};
    env.env = {"ONLY=this"};
    env.output_limit = 1024;
    EXPECT_EQ(run(env).output, "ONLY=this\n");

    command yes;
    yes.argv = {"/usr/bin/yes"};
    yes.output_limit = 100000;
    out = run(yes);
    EXPECT_TRUE(out.truncated);
    EXPECT_EQ(out.output.size(), 100000u);

    command missing;
    missing.argv = {"/nonexistent/program"};
    missing.output_limit = 10;
    out = run(missing);
    EXPECT_TRUE(out.exited);
    EXPECT_EQ(out.status, 127);
}

// Which files of a tree are opened: regular files whose real path lies
// inside the boundary; links out of it, FIFOs and directories are not.
TEST(Files, TreeFilesAreOpenedOnlyInsideAndNeverWait)
{
    test_support::temp_dir dir, outside;
    std::string man = web_test::write_tree(dir);
    outside.write("secret.1", "secret");
    ASSERT_EQ(symlink((outside.path() + "/secret.1").c_str(), (man + "/man1/out.1").c_str()), 0);
    ASSERT_EQ(symlink("../man1/greet.1", (man + "/man1/in.1").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (man + "/mano").c_str()), 0);
    ASSERT_EQ(mkfifo((man + "/man1/fifo.1").c_str(), 0644), 0);
    std::string boundary = include_boundary(man);
    ASSERT_EQ(boundary, include_boundary(dir.path() + "/man/man1/.."));
    const std::pair<std::string, bool> cases[] = {
        {man + "/man1/greet.1", true},
        {man + "/man1/in.1", true},
        {man + "/man1/../../man/man1/greet.1", true},
        {man + "/man1/out.1", false},
        {man + "/mano/secret.1", false},
        {man + "/man1/fifo.1", false},
        {man + "/man1", false},
        {man + "/man1/nothere.1", false},
    };
    for (const auto &[path, accepted] : cases) {
        std::string problem;
        bool missing = false;
        open_file file = open_inside(path, boundary, problem, missing);
        EXPECT_EQ(file.ok(), accepted) << path << ": " << problem;
        EXPECT_EQ(missing, path.find("nothere") != std::string::npos) << path;
    }
    EXPECT_TRUE(lies_inside("/a/b", "/a"));
    EXPECT_TRUE(lies_inside("/a", "/a"));
    EXPECT_FALSE(lies_inside("/ab", "/a"));
    EXPECT_TRUE(lies_inside("/ab", "/"));
}

// A tree reached through a linked directory keeps its includes: the
// boundary is the parent of the directory the link leads to.
TEST(Files, TreeBehindALinkIsCopiedWithItsIncludes)
{
    test_support::temp_dir dir, links, work;
    std::string man = web_test::write_tree(dir);
    std::string linked = links.path() + "/man";
    ASSERT_EQ(symlink(man.c_str(), linked.c_str()), 0);
    page_copy copy = copy_page(linked + "/man3/hello.3.gz", linked, work.path() + "/tree");
    ASSERT_EQ(copy.state, page_copy::copied) << copy.problem;
    EXPECT_NE(read_file(work.path() + "/tree/man3/shared.3").find("Shared text"), std::string::npos);
}

// Pages that are not regular files inside the boundary are not copied,
// and say why.
TEST(Files, PagesOutsideOrNotRegularAreNotCopied)
{
    test_support::temp_dir dir, outside, work;
    std::string man = web_test::write_tree(dir);
    outside.write("x.1", ".TH X 1\n");
    ASSERT_EQ(symlink((outside.path() + "/x.1").c_str(), (man + "/man1/x.1").c_str()), 0);
    ASSERT_EQ(mkfifo((man + "/man1/fifo.1").c_str(), 0644), 0);
    for (const char *page : {"/man1/x.1", "/man1/fifo.1"}) {
        page_copy copy = copy_page(man + page, man, work.path() + "/tree");
        EXPECT_EQ(copy.state, page_copy::unreadable) << page;
        EXPECT_TRUE(copy.path.empty());
        EXPECT_NE(copy.problem.find(man + page), std::string::npos) << copy.problem;
    }
}

// Whether a process of `group` is left. With the test as subreaper, the
// group's orphans become its children: those that ended are collected
// first.
bool group_is_left(pid_t group)
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return kill(-group, 0) == 0;
}

// A program still running at its deadline is killed with everything it
// started, whether it writes or holds its output open without writing.
TEST(Files, ProgramsBeyondTheirDeadlineAreKilledWithTheirGroup)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    test_support::temp_dir dir;
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The shell tells its process id (the group's), leaves a child that
    // holds the output open, and waits in the open of a FIFO that has no
    // writer.
    command stuck;
    stuck.argv = {"/bin/sh", "-c", "echo $$; sleep 300 & cat " + fifo};
    stuck.output_limit = 1024;
    stuck.deadline = deadline_clock::now() + std::chrono::seconds(1);
    outcome out = run(stuck);
    EXPECT_TRUE(out.started);
    EXPECT_TRUE(out.timed_out);
    EXPECT_FALSE(out.exited);
    pid_t group = std::atoi(out.output.c_str());
    ASSERT_GT(group, 1) << out.output;
    // Killed processes may still be on their way out.
    bool left = group_is_left(group);
    for (int i = 0; i < 50 && left; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = group_is_left(group);
    }
    EXPECT_FALSE(left) << "a process of the group is left";
    prctl(PR_SET_CHILD_SUBREAPER, 0);

    // Within its time a program's output is all there, and its input is
    // the file given.
    test_support::temp_dir input;
    input.write("in", "from the file\n");
    open_file file(open((input.path() + "/in").c_str(), O_RDONLY | O_CLOEXEC));
    command cat;
    cat.argv = {"/bin/cat"};
    cat.input_fd = file.fd();
    cat.output_limit = 1024;
    cat.deadline = deadline_clock::now() + std::chrono::seconds(60);
    out = run(cat);
    EXPECT_FALSE(out.timed_out);
    EXPECT_EQ(out.output, "from the file\n");
}

// A front told to end (SIGTERM, as a web server does) kills the program
// it runs and goes on to its own end, instead of leaving it running.
TEST(Files, TerminationKillsTheProgramRunning)
{
    test_support::temp_dir dir;
    std::string mark = dir.path() + "/pid";
    pid_t front = fork();
    ASSERT_GE(front, 0);
    if (front == 0) {
        end_programs_on_termination();
        command stuck;
        stuck.argv = {"/bin/sh", "-c", "echo $$ > " + mark + ".new && mv " + mark + ".new " + mark + " && exec sleep 300"};
        stuck.output_limit = 1024;
        outcome out = run(stuck);
        // A later program is not started at all.
        command next;
        next.argv = {"/bin/true"};
        outcome after = run(next);
        _exit(out.interrupted && !out.exited && !after.started ? 0 : 1);
    }
    std::string pid_text;
    for (int i = 0; i < 200 && pid_text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pid_text = read_file(mark);
    }
    ASSERT_FALSE(pid_text.empty()) << "the program did not start";
    ASSERT_EQ(kill(front, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(front, &status, 0), front);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(kill(std::atoi(pid_text.c_str()), 0), 0) << "the program is still running";
}

// Work done in the front's own process (a conversion) that runs beyond
// its deadline ends the process as it planned: its message to the log,
// its answer whole, its exit status; work done in time leaves no timer
// behind.
TEST(Files, WorkBeyondItsDeadlineEndsTheProcessAsPlanned)
{
    int answer[2], log[2];
    ASSERT_EQ(pipe(answer), 0);
    ASSERT_EQ(pipe(log), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(log[1], 2);
        plan_overrun({"darvaze", answer[1], "Status: 503\n\nlate", 0});
        {
            deadline_guard in_time(deadline_clock::now() + std::chrono::milliseconds(50), "not this one");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        deadline_guard guard(deadline_clock::now() + std::chrono::milliseconds(100), "the conversion of x ran long");
        for (;;)
            pause();
    }
    close(answer[1]);
    close(log[1]);
    auto read_all = [](int fd) {
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        return text;
    };
    EXPECT_EQ(read_all(answer[0]), "Status: 503\n\nlate");
    EXPECT_EQ(read_all(log[0]), "darvaze: the conversion of x ran long\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
