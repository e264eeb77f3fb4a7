// Pages on disk: where a found page may lie, how its name is read, how it
// is copied (decompressed, with its includes) for the converter, and the
// running of programs without a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "lookup.h"
#include "page_copy.h"
#include "run_program.h"
#include "spawn.h"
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

}  // namespace
