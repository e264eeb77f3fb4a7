// Hostile pages, names and options: an include never reaches beyond the
// directory above the page's manual tree, never reads a FIFO, a device or
// a directory, and never reads a file larger than the page may expand to;
// nothing that a page, a file name or an option contributes reaches the
// HTML as live markup; links go only to the schemes of manual pages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "driver.h"
#include "markup_check.h"
#include "parvane_test.h"

using namespace parvane_test;

namespace {

// A manual tree DIR/root with the page DIR/root/man1/page.1, converted by
// the built converter as a web front would run it (from its file name).
struct hostile_tree {
    test_support::temp_dir dir;

    hostile_tree()
    {
        dir.write("root/man3/ok.3", "included text\n");
        dir.write("secret", "SECRET-OUTSIDE-THE-TREE\n");
        dir.write("root/man1/x.1", "");
    }
    std::string root() const { return dir.path() + "/root"; }

    test_support::program_result convert(const std::string &text, const std::vector<std::string> &options = {}) const
    {
        std::string page = dir.write("root/man1/page.1", ".TH PAGE 1\n" + text);
        // A conversion that blocks on a FIFO fails the test instead of
        // hanging the suite.
        test_support::program_call call;
        call.program = "/usr/bin/timeout";
        call.args = {"20", PARVANE_BINARY};
        call.args.insert(call.args.end(), options.begin(), options.end());
        call.args.push_back(page);
        call.env = {{"SOURCE_DATE_EPOCH", fixed_epoch}};
        return test_support::run_program(call);
    }
};

std::string notice(const std::string &name)
{
    return "<BLOCKQUOTE>parvane: unable to open or read file\n" + name + "</BLOCKQUOTE>";
}

}  // namespace

TEST(HostileIncludes, NothingBeyondTheDirectoryAboveTheTreeIsRead)
{
    hostile_tree t;
    std::string secret = t.dir.path() + "/secret";
    ASSERT_EQ(symlink("/etc/passwd", (t.root() + "/man1/passwd").c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), (t.root() + "/man1/inside").c_str()), 0);
    std::filesystem::create_directories(t.dir.path() + "/../away");
    struct include_case {
        const char *what;
        std::string lines;
        std::string shown;  // the name the notice shows
    };
    const std::vector<include_case> cases = {
        {"absolute name", ".so /etc/passwd\n", "/etc/passwd"},
        {"climbing out", ".so ../../../../../../../../../../etc/passwd\n",
         "../../../../../../../../../../../etc/passwd"},
        {"name made of a string", ".ds F /etc/pass\n.so \\*Fwd\n", "/etc/passwd"},
        {"symbolic link out of the tree", ".so man1/passwd\n", "../man1/passwd"},
        {"one level above the allowed directory", ".so ../../secret\n", "../../../secret"},
    };
    for (const include_case &c : cases) {
        auto r = t.convert(c.lines + "after\n");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out.find("root:"), std::string::npos) << c.what;
        EXPECT_NE(r.out.find(notice(c.shown)), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(r.err, "parvane: unable to open or read file " + c.shown) << c.what;
        EXPECT_NE(r.out.find("after"), std::string::npos) << c.what;
    }
    // What the directory above the tree holds stays reachable: absolute
    // names, names climbing within it and links that lead inside it.
    auto r = t.convert(".so " + secret + "\n.so ../secret\n.so man1/inside\n.so man3/ok.3\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(occurrences(r.out, "SECRET-OUTSIDE-THE-TREE"), 3) << r.out;
    EXPECT_EQ(occurrences(r.out, "included text"), 1);
}

// With -I naming the tree, an include stays inside the tree itself: the
// directory above it is as far out of reach as the rest of the system,
// while the tree's own files are found by the same names as before. A
// root that cannot be resolved lets nothing through.
TEST(HostileIncludes, AnIncludeRootConfinesIncludesToIt)
{
    hostile_tree t;
    std::string secret = t.dir.path() + "/secret";
    ASSERT_EQ(symlink(secret.c_str(), (t.root() + "/man1/inside").c_str()), 0);
    ASSERT_EQ(symlink("../man3/ok.3", (t.root() + "/man1/ok").c_str()), 0);
    const std::pair<std::string, std::string> refused[] = {
        {".so " + secret + "\n", secret},
        {".so ../secret\n", "../../secret"},
        {".so man1/inside\n", "../man1/inside"},
    };
    for (const auto &[line, shown] : refused) {
        auto r = t.convert(line + "after\n", {"-I", t.root()});
        EXPECT_EQ(r.out.find("SECRET-OUTSIDE-THE-TREE"), std::string::npos) << line << r.out;
        EXPECT_NE(r.out.find(notice(shown)), std::string::npos) << line << r.out;
        EXPECT_NE(r.out.find("after"), std::string::npos) << line;
    }
    // The tree's own files: by the name inside the tree, by an absolute
    // name, through a link that stays inside; -I given before or after -D.
    std::string lines = ".so man3/ok.3\n.so " + t.root() + "/man3/ok.3\n.so man1/ok\n";
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"-I", t.root()}, {"-D", t.root() + "/man1/page.1", "-I", "."}}) {
        auto r = t.convert(lines, options);
        EXPECT_EQ(r.err, "") << options[0];
        EXPECT_EQ(occurrences(r.out, "included text"), 3) << r.out;
    }
    auto r = t.convert(".so man3/ok.3\n", {"-I", t.dir.path() + "/no/such/dir"});
    EXPECT_EQ(r.out.find("included text"), std::string::npos);
    EXPECT_NE(r.out.find(notice("../man3/ok.3")), std::string::npos) << r.out;
}

// The files a page's includes looked for, found or not, are told to a
// caller that converts in-process, whatever request included them: the
// page's answer depends on each of them.
TEST(HostileIncludes, EveryFileLookedForIsReported)
{
    hostile_tree t;
    std::string page = t.dir.write("root/man1/page.1", ".TH PAGE 1\n.if 1 .so man3/ok.3\n.cc #\n#so /nothing/here\n");
    parvane::conversion_result r = parvane::convert({"-I", t.root(), page});
    EXPECT_NE(r.out.find("included text"), std::string::npos) << r.out;
    std::vector<std::string> expected = {t.dir.path() + "/man3/ok.3", t.root() + "/man3/ok.3", "/nothing/here"};
    // The tree's path as the converter's working directory names it.
    for (std::string &path : expected)
        path = std::filesystem::weakly_canonical(path).string();
    std::vector<std::string> got;
    for (const std::string &path : r.includes)
        got.push_back(std::filesystem::weakly_canonical(path).string());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(parvane::convert({page}).includes.size() == 3);
    EXPECT_TRUE(parvane::convert({"-"}, ".TH A 1\nno include\n").includes.empty());
}

TEST(HostileIncludes, FifosDevicesDirectoriesAndHugeFilesAreNotRead)
{
    hostile_tree t;
    ASSERT_EQ(mkfifo((t.root() + "/man1/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (t.root() + "/man1/zero").c_str()), 0);
    std::string huge = t.root() + "/man3/huge.3";
    int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 2L << 30), 0);  // 2 GiB, sparse
    close(fd);
    for (std::string name : {"man1/fifo", "man1/zero", "man1", "man3/huge.3"}) {
        auto r = t.convert(".so " + name + "\nafter\n");
        EXPECT_EQ(r.status, 0) << name << " (124: the converter waited for ever)";
        EXPECT_NE(r.out.find(notice("../" + name)), std::string::npos) << name;
        EXPECT_NE(r.out.find("after"), std::string::npos) << name;
    }
}

TEST(HostileMarkup, NothingFromThePageGoesOutLive)
{
    struct markup_case {
        const char *what;
        std::string page;
        std::string expected;  // a piece the output must hold
    };
    const std::vector<markup_case> cases = {
        {"undefined special characters", ".TH X 1\n\\(<s\\(cR\\(iP\\(t>x\\(</\\(sC\\(Ri\\(pT\\(>y\n",
         "&lt;scRiPt&gt;x&lt;/sCRipT&gt;y"},
        {"a quote inside an include name", ".TH X 1\n#include <a\\(\"b.h>\n",
         "&lt;a&quot;<A HREF=\"file:/usr/include/b.h\">b.h</A>&gt;"},
        {"tags inside an include link", ".TH X 1\n#include <\\fIsys/types\\fR.h>\n",
         "<A HREF=\"file:/usr/include/sys/types.h\"><I>sys/types</I>.h</A>&gt;"},
        {"a quote in a reference's section", ".TH X 1\nls(3X\\(\"a)\n", "ls(3X&quot;a)"},
        {"headings and their index entries", ".TH X 1\n.SH \\(<s\\(cr\n.SS \\(<i\n", "<DT><A HREF=\"#lbAC\">&lt;i</A>"},
        {"title words", ".TH \"<img src=x>\" 1\n", "<TITLE>Manpage of &lt;img src=x&gt;</TITLE>"},
        {"table cells", ".TH X 1\n.TS\nl l.\n\\(<b\\(>x\tc\n.TE\n", "<TD>&lt;b&gt;x</TD>"},
        {"mdoc macros", ".Dd May 1, 2000\n.Dt X 1\n.Sh \\(<s\n.Nm \\(<b\n.Ar \\(<i\n.Op Fl \\(<a\n",
         "&lt;b"},
        {"the name a later .Nm repeats", ".Dd May 1, 2000\n.Dt X 1\n.Sh SYNOPSIS\n.Nm <svg/onload=x>\n.Sh DESCRIPTION\n.Nm\n",
         "<B>&lt;svg/onload=x&gt;</B>"},
        {"a book's abbreviation and the rest of its line", ".TH X 1\n.TX <svg> <img>\n", "<I>&lt;svg&gt;</I>&lt;img&gt;"},
        {"links to other schemes", ".TH X 1\ndata://text/html,x javascript://x http://ok.org/\n",
         "data://text/html,x javascript://x <A HREF=\"http://ok.org/\">"},
    };
    for (const markup_case &c : cases) {
        std::string out = parvane::convert({}, c.page).out;
        EXPECT_EQ(markup_check::first_fault(out), "") << c.what;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.what << "\n" << out;
    }
}

TEST(HostileMarkup, FileNamesAndOptionsAreShownAsText)
{
    struct option_case {
        const char *what;
        std::vector<std::string> args;
        std::string expected;
    };
    test_support::temp_dir dir;
    std::string invalid = dir.write("inv.1\"><svg onload=alert(1)>", "no title here\n");
    std::string page = ".TH X 1\nls(1)\n";
    const std::vector<option_case> cases = {
        {"the error text", {"-E", "<script>alert(1)</script>"}, "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a missing file", {"/nowhere/<b>x\"y.1"}, "Could not open /nowhere/&lt;b&gt;x&quot;y.1\n"},
        {"an invalid page's name", {invalid},
         "The requested file " + dir.path() + "/inv.1&quot;&gt;&lt;svg onload=alert(1)&gt; is not"},
        {"the host", {"-H", "x\"><svg>"}, "<A HREF=\"http://x&quot;&gt;&lt;svg&gt;/cgi-bin/man/parvane?1+ls\">"},
        {"the program's path", {"-M", "/p\"<&"}, "<A HREF=\"http://localhost/p&quot;&lt;&amp;?1+ls\">"},
        {"the lynxcgi directory", {"-L", "/d\"x"}, "<A HREF=\"lynxcgi:/d&quot;x/cgi-bin/man/parvane\">parvane</A>"},
    };
    for (const option_case &c : cases) {
        std::string out = parvane::convert(c.args, page).out;
        EXPECT_EQ(markup_check::first_fault(out), "") << c.what << "\n" << out;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.what << "\n" << out;
    }
}
