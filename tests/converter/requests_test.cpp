// The general roff requests: breaks and spacing, fill mode, fonts and
// sizes, indents, centring, tab stops, control characters, conditionals,
// ignored text, file inclusion, messages and the end of the run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "driver.h"
#include "parvane_test.h"
#include "platform.h"
#include "scan.h"
#include "state.h"

using namespace parvane_test;

namespace {

// The anonymous namespace gives this helper internal linkage, so the other test file can have its
// own body() that calls a different function.
std::string body(const std::string &text) { return man_body(text); }

// The body of a man page converted in-process as if it were DIR/root/man1/p.1,
// so that includes may reach anything under DIR.
std::string body_in(const test_support::temp_dir &dir, const std::string &text)
{
    // The -D path below names man1/p.1, so its directory has to exist; p.1 itself is not created,
    // because the page text is passed in as input.
    std::filesystem::create_directories(dir.path() + "/root/man1");
    // The title line goes first because output ahead of a valid .TH is lost.
    return body_of(parvane::convert({"-D", dir.path() + "/root/man1/p.1"}, ".TH X 1\n" + text).out);
}

// The input is a C string and so cannot carry a zero byte; the expected side is a std::string
// because some rows build it with nbsp().
struct row {
    const char *input;
    std::string expected;
};

// Wraps the expected text in framed(), so a row states just what its own lines produce. EXPECT
// rather than ASSERT lets the remaining rows run after a mismatch, and the input is printed to
// tell which row failed.
void check_rows(const std::vector<row> &rows)
{
    for (const row &r : rows)
        EXPECT_EQ(body(r.input), framed(r.expected)) << r.input;
}

}  // namespace

TEST(LayoutRequests, BreaksSpacingIndentsAndFill)
{
    // The count of .sp does not multiply the paragraph: .sp 3 gives one <P>. In no-fill mode the
    // same request becomes an empty line, since the text already stands inside <PRE>.
    check_rows({
        {"a\n.br\nb\n", "a\n<BR>\n\nb\n"},
        {"a\n.sp 3\nb\n", "a\n<P>\nb\n"},
        {"a\n.ti 4\nb\n", "a\n<BR>\n" + nbsp(4) + "\nb\n"},
        {"a\n.ti\nb\n", "a\n<BR>\n\nb\n"},
        {".nf\n  a  b\n.sp\nc\n.fi\nd\n", "<PRE>\n  a  b\n\nc\n</PRE>\n\nd\n"},
        {".fi\na\n", "\na\n"},  // already filling: only the request's newline
        {".in 4\n.nx\n.fc\na\n", "\n\n\na\n"},
        // a comment behind .br does not swallow the next line
        {"a\n.br \\\" why\nb\n", "a\n<BR>\n\nb\n"},
    });
}

TEST(LayoutRequests, NoFillModeClosesFontAndSize)
{
    // Font tags may not straddle <PRE>: bold opened before .nf is closed ahead of <PRE>, and
    // italic opened inside is closed ahead of </PRE>.
    EXPECT_EQ(body(".ft B\n.nf\nx\n.fi\n"), framed("<B>\n</B><PRE>\nx\n</PRE>\n\n"));
    EXPECT_EQ(body(".nf\n.ft I\nx\n.fi\ny\n"), framed("<PRE>\n<I>x\n</I></PRE>\n\ny\n"));
}

TEST(LayoutRequests, FontsAndSizes)
{
    // Larger numbers count from 10 and add to the size in force: .ps 14 gives +4, a second .ps 14
    // gives 4+4 = +8, and .ps 10 returns to normal. A small number is taken as the change itself,
    // so .ps 3 gives +3, and .ps 8 then gives 3-2 = +1. A signed number is relative too (-2, then
    // +1, makes -1), except that +0 ends the size like a missing argument.
    check_rows({
        {".ft B\nx\n.ft\ny\n", "<B>\nx\n</B>\ny\n"},
        {".ft I\nx\n.ft R\n", "<I>\nx\n</I>\n"},
        {".ft 3\nx\n.ft P\n", "<B>\nx\n</B>\n"},
        {".ft CW\nx\n", "\nx\n"},  // only the first character counts: C is roman
        {".ps 12\nx\n.ps\n", "<FONT SIZE=\"+2\">\nx\n</FONT>\n"},
        {".ps 14\n.ps 14\n.ps 10\n", "<FONT SIZE=\"+4\">\n</FONT><FONT SIZE=\"+8\">\n</FONT>\n"},
        {".ps -2\n.ps +1\n.ps\n", "<FONT SIZE=\"-2\">\n</FONT><FONT SIZE=\"-1\">\n</FONT>\n"},
        {".ps 3\n.ps 8\n.ps +0\n", "<FONT SIZE=\"+3\">\n</FONT><FONT SIZE=\"+1\">\n</FONT>\n"},
    });
}

TEST(LayoutRequests, FontFromAnExpression)
{
    // The register is expanded before the font is chosen, and its value 2 selects bold. The first
    // newline in the result belongs to the .nr line.
    EXPECT_EQ(body(".nr f 2\n.ft \\nf\nx\n.ft\n"), framed("\n<B>\nx\n</B>\n"));
}

TEST(Centring, CountsLinesAndDropsBreaks)
{
    // Each centred line ends in <BR> and uses up one of the count; a missing count means 1, while
    // 0 or a word centres nothing. A .br inside is dropped without being counted, so .ce 2 still
    // covers both a and b.
    check_rows({
        {".ce 2\na\nb\nc\n", "<CENTER>\na<BR>\nb<BR>\n</CENTER>\n\nc\n"},
        {".ce\na\nb\n", "<CENTER>\na<BR>\n</CENTER>\n\nb\n"},
        {".ce x\na\n", "\na\n"},
        {".ce 0\na\n", "\na\n"},
        {".ce 2\na\n.br\nb\nc\n", "<CENTER>\na<BR>\nb<BR>\n</CENTER>\n\nc\n"},
    });
}

TEST(Centring, HugeCountEndsWithTheText)
{
    // The count outlasts the text, so the empty line at the end of the page is centred as well and
    // yields a <BR> instead of <P>. The block is still closed. That differs from the usual ending,
    // hence the literal string without framed().
    EXPECT_EQ(body(".ce 99999999999999999999\na\n"), "\n<CENTER>\na<BR>\n<BR>\n</CENTER>\n\n\n");
}

TEST(LayoutRequests, HugeIndentIsCapped)
{
    // The number is far beyond the range of an int and has to end at the cap of 1000 blanks. A
    // negative indent gives the break and no blanks.
    std::string out = body(".ti 99999999999\nx\n");
    EXPECT_EQ(occurrences(out, "&nbsp;"), 1000);
    EXPECT_EQ(body(".ti -5\nx\n"), framed("<BR>\n\nx\n"));
}

TEST(TabStops, AbsoluteAndRelativeStops)
{
    // The stops work out as 4, 4+4 = 8 and 8+8 = 16. The letter a ends at column 1, so 3 blanks
    // reach 4; b ends at 5, so 3 reach 8; c ends at 9, so 7 reach 16.
    EXPECT_EQ(body(".ta 4 +4 +8\na\tb\tc\td\n"),
              framed("\n\na<TT>" + nbsp(3) + "</TT>b<TT>" + nbsp(3) + "</TT>c<TT>" + nbsp(7) + "</TT>d<BR>\n"));
    // The stops are global and outlast the conversion, so they can be read here, but they must be
    // checked before another .ta runs.
    EXPECT_EQ(parvane::maxtstop, 3);
    EXPECT_EQ(parvane::tabstops[0], 4);
    EXPECT_EQ(parvane::tabstops[1], 8);
    EXPECT_EQ(parvane::tabstops[2], 16);
}

TEST(TabStops, TwentyFiveStopsLeaveNineteenInForce)
{
    std::string stops;
    // Builds the stops 2, 4, ... 50. Those from 40 on are dropped, which leaves 2 to 38 in force.
    for (int i = 1; i <= 25; i++)
        stops += " " + std::to_string(i * 2);
    body(".ta" + stops + "\nx\n");
    EXPECT_EQ(parvane::maxtstop, 19);
    for (int i = 0; i < 19; i++)
        EXPECT_EQ(parvane::tabstops[i], (i + 1) * 2);
}

TEST(TabStops, NoStopsAndHugeStops)
{
    // A bare .ta removes the stops, so the tab moves nothing and a and b touch; the line still
    // ends in <BR> because it held a tab.
    EXPECT_EQ(body(".ta\na\tb\n"), framed("\n\nab<BR>\n"));
    EXPECT_EQ(parvane::maxtstop, 0);
    // Both stops end at the cap of 1000, the relative one too, although it is added to a stop
    // already there. From column 1 behind a, the tab needs 999 blanks.
    std::string out = body(".ta 99999999999 +99999999999\na\tb\n");
    EXPECT_EQ(parvane::tabstops[0], 1000);
    EXPECT_EQ(parvane::tabstops[1], 1000);
    EXPECT_EQ(occurrences(out, "&nbsp;"), 999);
}

TEST(ControlCharacters, ControlAndNoBreakCharacters)
{
    // While another character has the role, the usual one is plain text, so .br and 'br are
    // printed literally. The request without an argument, given through the new character or the
    // ordinary one, restores the default.
    check_rows({
        {".cc #\n#br\n.br\n#cc\n.br\n", "\n<BR>\n\n.br\n\n<BR>\n\n"},
        {".c2 !\n!br\n'br\n.c2\n'br\n", "\n<BR>\n\n'br\n\n<BR>\n\n"},
    });
}

TEST(ControlCharacters, EscapesOffAndOn)
{
    // .ec without argument resumes at its own newline, which is text
    EXPECT_EQ(body(".eo\na\\-b\n.ec\nc\\-d\n"), framed("\na\\-b\n\n\nc-d\n"));
    // with an argument it resumes at that character, now the escape
    // character, which joins the request line to the next one
    EXPECT_EQ(body(".ec !\nx!-y\\z\n.ec\n"), framed("\nx-y\\z\n\n\n"));
}

TEST(Conditionals, TrueAndFalseBodies)
{
    // Condition n holds and t does not, as in nroff. A body that is passed over leaves the newline
    // of its line, and a missing condition counts as false.
    check_rows({
        {".if n yes\n", "yes\n"},
        {".if t no\nafter\n", "\nafter\n"},
        {".if !t yes\n", "yes\n"},
        {".if 1 .sp\n", "<P>\n\n"},
        {".ie t no\n.el yes\n", "\nyes\n"},
        {".ie n yes\n.el no\n", "yes\n\n"},
        {".el never\n", "\n"},
        {".if 'a'a' same\n.if 'a'b' differ\n", "same\n\n"},
        {".if\nnext\n", "\nnext\n"},
    });
}

TEST(Conditionals, BlocksOverSeveralLines)
{
    check_rows({
        {".if n \\{\\\nl1\nl2\n.\\}\nafter\n", "l1\nl2\n\n\nafter\n"},
        {".if t \\{\\\nl1\nl2\n.\\}\nafter\n", "\nafter\n"},
        {".ie t \\{\\\nno\n.\\}\n.el \\{\\\nyes\n.\\}\nafter\n", "\nyes\n\n\nafter\n"},
    });
}

// An .el answers the last .ie that no .el answered yet, as in groff: a
// plain .if between them changes nothing (generated pages set their
// quotes with ".ie n" ... ".if" ... ".el"), nested pairs close from the
// inside, and an .el that no .ie waits for passes its body.
TEST(Conditionals, ElseAnswersTheLastOpenIe)
{
    // In the third row C answers .ie 0 and is printed, while D answers the older .ie 1 and is
    // passed over. In the last row the inner .ie sits in a skipped block and never opens, so K
    // answers the outer one.
    check_rows({
        {".ie t no\n.if n x\n.el yes\n", "\nx\nyes\n"},
        {".ie n yes\n.if t x\n.el no\n", "yes\n\n\n"},
        {".ie 1 A\n.ie 0 B\n.el C\n.el D\n", "A\n\nC\n\n"},
        {".ie 0 A\n.el B\n.el C\n", "\nB\n\n"},
        {".ie 1 \\{\\\n.ie 0 J\n.\\}\n.el K\n.el L\n", "\n\n\n\nK\n\n"},
        {".ie 0 \\{\\\n.ie 1 J\n.\\}\n.el K\n", "\nK\n"},
    });
}

TEST(Conditionals, DeepNestingEndsQuickly)
{
    // The line grows to 600,000 characters. Scanning the rest of it again for each condition would
    // take about 30 billion character steps, which the generous time limit is there to catch.
    std::string line;
    for (int i = 0; i < 100000; i++)
        line += ".if 1 ";
    auto start = std::chrono::steady_clock::now();
    std::string out = body(line + "x\nafter\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(out.find("after"), std::string::npos);
}

TEST(IgnoredText, EndMarks)
{
    // A mark of one's own is matched as a prefix, so .xxy ends .ig xx, and with such a mark the
    // line of two dots is ignored text. A comment is not taken as a mark and leaves the default in
    // force.
    check_rows({
        {".ig\na\n.b\n..\nafter\n", "\nafter\n"},
        {".ig xx\na\n..\n.xx\nafter\n", "\nafter\n"},
        {".ig xx\na\n.xxy\nafter\n", "\nafter\n"},
        {".ig \\\" comment\na\n..\nafter\n", "\nafter\n"},
        {".ig\na\n...\nb\n..\nafter\n", "\nafter\n"},  // only ".." alone ends it
    });
}

TEST(IgnoredText, WithoutEndLineEverythingIsIgnored)
{
    // The unfinished block also swallows the empty line at the end of the page, so no <P> appears
    // and framed() would not fit.
    EXPECT_EQ(body(".ig\na\nb\n"), "\n\n\n");
    EXPECT_EQ(body(".ig yy\na\n..\nb\n"), "\n\n\n");
}

TEST(Messages, TmWritesToStandardError)
{
    // The double blank inside the message survives, and the page itself gets just the newline of
    // the request.
    auto r = parvane::convert({}, ".TH X 1\n.tm hello  world\nx\n");
    EXPECT_EQ(r.err, "hello  world\n");
    EXPECT_EQ(body_of(r.out), framed("\n\nx\n"));
}

TEST(EndOfRun, AbortWritesItsMessageAndStops)
{
    // Both blanks ahead of the message are kept. The whole output is compared because the run
    // stops before the trailer is written.
    auto r = parvane::convert({}, ".TH X 1\nbefore\n.ab  bye now\nafter\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "  bye now\n");
    EXPECT_EQ(r.out, header + title_block("X", "1", "User Commands ") + "\nbefore\n");
}

TEST(EndOfRun, AbortInsideACaptureWritesTheCapturedText)
{
    // The open \{ carries the centred line over its newline, so .ab runs while that line is still
    // being captured. The captured abc has to reach the output even though </CENTER> is never
    // written.
    auto r = parvane::convert({}, ".TH X 1\n.ce\nabc\\{\n.ab\n.\\}\nafter\n");
    EXPECT_EQ(r.err, "\n");
    EXPECT_EQ(r.out, header + title_block("X", "1", "User Commands ") + "\n<CENTER>\nabc\n\n");
}

TEST(EndOfRun, ExitStopsSilently)
{
    // Runs the program itself, so the exit status is the real one; unlike .ab, which writes at
    // least a newline, .ex leaves standard error empty.
    auto r = run_parvane(".TH X 1\nbefore\n.ex\nafter\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, header + title_block("X", "1", "User Commands ") + "\nbefore\n");
}

TEST(Tables, TableStartHandsOverToTheTableFormatter)
{
    std::string out = body(".TS\nl.\ncell\n.TE\nafter\n");
    EXPECT_NE(out.find("cell"), std::string::npos);
    EXPECT_NE(out.find("after"), std::string::npos);
    EXPECT_EQ(out.find(".TE"), std::string::npos);
}

// ---- file inclusion --------------------------------------------------------

TEST(Inclusion, AbsoluteNameAndExpandedName)
{
    test_support::temp_dir dir;
    std::string path = dir.write("inc/part.1", "included\n");
    // The included text is framed like a page: a file that ends in a newline gains an empty line,
    // hence the <P>. The next newline is that of the .so line.
    EXPECT_EQ(body_in(dir, ".so " + path + "\nafter\n"), framed("included\n<P>\n\nafter\n"));
    EXPECT_EQ(body_in(dir, ".ds dd " + dir.path() + "\n.so \\*(dd/inc/part.1\n"), framed("\nincluded\n<P>\n\n"));
}

TEST(Inclusion, FileWithoutFinalNewlineIsReadCompletely)
{
    test_support::temp_dir dir;
    std::string path = dir.write("part", "one\n.sp\ntwo");
    // Here the framing newline merely ends the line "two", so no paragraph follows it; the <P>
    // comes from .sp.
    EXPECT_EQ(body_in(dir, ".so " + path + "\n"), framed("one\n<P>\ntwo\n\n"));
}

TEST(Inclusion, PageInATreeIncludesFromTheTreeRoot)
{
    test_support::temp_dir dir;
    dir.write("root/man3/x.3", "from man3\n");
    // The page sits in root/man1, yet man3/x.3 is found, because names resolve from the directory
    // above the page's own. One <P> ends the included file, the other the page.
    std::string page = dir.write("root/man1/page.1", ".TH PAGE 1\n.so man3/x.3\n");
    auto r = run_parvane("", {page});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(body_of(r.out), "\nfrom man3\n<P>\n\n<P>\n\n");
}

TEST(Inclusion, RelativeNameIsFirstLookedForInTheParent)
{
    test_support::temp_dir dir;
    // The same name exists in both places with different text, so the output shows which one was
    // taken; only.1 proves the fallback to the working directory.
    dir.write("top/shared.1", "from the parent\n");
    dir.write("top/work/shared.1", "from the working directory\n");
    dir.write("top/work/only.1", "only here\n");
    auto r = run_parvane(".TH X 1\n.so shared.1\n.so only.1\n", {}, dir.path() + "/top/work");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(body_of(r.out), "\nfrom the parent\n<P>\n\nonly here\n<P>\n\n<P>\n\n");
}

TEST(Inclusion, MissingEmptyOrUnreadableFileLeavesANotice)
{
    test_support::temp_dir dir;
    dir.write("d/empty.1", "");
    // Written so that d/sub exists as a directory, which the loop then tries to include.
    dir.write("d/sub/keep", "");
    // Four ways to get no text: no such file, an empty file, a directory and no name at all. The
    // notice names the path in the parent in each case, and the page goes on behind it.
    for (std::string name : {"missing.1", "empty.1", "sub", ""}) {
        auto r = run_parvane(".TH X 1\n.so " + name + "\nafter\n", {}, dir.path() + "/d");
        EXPECT_EQ(r.err, "parvane: unable to open or read file ../" + name) << name;
        EXPECT_EQ(body_of(r.out),
                  framed("<BLOCKQUOTE>parvane: unable to open or read file\n../" + name + "</BLOCKQUOTE>\n\nafter\n"))
            << name;
    }
}

TEST(Inclusion, ProtectedFileLeavesANotice)
{
    test_support::temp_dir dir;
    std::string path = dir.write("secret.1", "text\n");
    chmod(path.c_str(), 0);
    std::filesystem::create_directories(dir.path() + "/root/man1");
    auto r = parvane::convert({"-D", dir.path() + "/root/man1/p.1"}, ".TH X 1\n.so " + path + "\n");
    // Restored before the checks, so that skipping or failing cannot leave the file unreadable.
    chmod(path.c_str(), 0644);
    // A privileged user can read the file in spite of its mode, so no notice appears and there is
    // nothing to check.
    if (r.err.empty())
        GTEST_SKIP() << "running with permission to read any file";
    EXPECT_EQ(r.err, "parvane: unable to open or read file " + path);
}

TEST(Inclusion, FileThatIncludesItselfIsBounded)
{
    test_support::temp_dir dir;
    std::string path = dir.path() + "/loop.1";
    dir.write("loop.1", "x\n.so " + path + "\n");
    // Nesting stops after 20 levels, each of which prints one x.
    EXPECT_EQ(occurrences(body_in(dir, ".so " + path + "\n"), "x\n"), 20);

    // Two inclusions per copy double at each level, so the depth limit alone would allow 2^20 - 1
    // = 1,048,575 copies. A second limit on the total ends this at 1000, and the text behind the
    // request must still be converted.
    dir.write("twice.1", "y\n.so " + dir.path() + "/twice.1\n.so " + dir.path() + "/twice.1\n");
    auto start = std::chrono::steady_clock::now();
    std::string out = body_in(dir, ".so " + dir.path() + "/twice.1\nafter\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(occurrences(out, "y\n"), 1000);
    EXPECT_NE(out.find("after"), std::string::npos);
}

// ---- bad input -------------------------------------------------------------

// Every request as the last thing of a text without a newline, with and
// without arguments: nothing may be read beyond the text.
TEST(BadInput, RequestsAtTheVeryEndOfTheText)
{
    const char *names[] = {"br", "c2", "cc", "ce", "ec", "el", "eo", "fc", "fi", "ft", "ie", "if", "ig",
                           "in", "nf", "nx", "ps", "so", "sp", "ta", "ti", "tm", "TS"};
    // The tails break off in the middle of something: a lone backslash, an open block, a string
    // comparison without its second half, a sign without a number.
    const char *tails[] = {"", " ", " 1", " 1 2", " \\", " \\{", " 'a", " +", " n"};
    std::string out, err;
    // Collects what the requests print, messages included. Nothing is compared: the loop passes
    // when each scan returns.
    parvane::platform::redirect({&out, &err, nullptr});
    for (const char *name : names) {
        for (const char *tail : tails) {
            parvane::reset_state();
            // No .TH runs here, so output has to be enabled by hand, after the reset.
            parvane::output_possible = 1;
            parvane::scratch_text text(std::string(".") + name + tail, '\n');
            parvane::scan_troff(text.text(), 0, &out);
            // Clears what an unfinished request left behind, such as an open block, while the text
            // buffer still exists.
            parvane::reset_state();
        }
    }
    parvane::platform::redirect({});
}
