// Strings, registers and user macros: their definition, their use, the
// call of a macro with its arguments, and names that are not defined.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "driver.h"
#include "parvane_test.h"
#include "platform.h"
#include "scan.h"
#include "state.h"

using namespace parvane_test;

namespace {

// Expected values given through framed() include the page's closing output. Tests that compare
// body() with a bare string do so because an open diversion or macro has swallowed that closing.
std::string body(const std::string &text) { return man_body(text); }

// The expected text is a std::string, not a literal, because some rows build it with nbsp().
struct row {
    const char *input;
    std::string expected;
};

void check_rows(const std::vector<row> &rows)
{
    for (const row &r : rows)
        EXPECT_EQ(body(r.input), framed(r.expected)) << r.input;
}

// Reads the process-wide macro table as the last conversion left it, so call it after body() and
// before another conversion. The result is null when the name has no macro.
const parvane::definition *macro(char a, char b) { return parvane::defdef.find(parvane::name_code(a, b)); }

// Runs a conversion for its time; true when it ended within the limit.
bool ends_quickly(const std::string &page, std::string *out)
{
    // The steady clock keeps a change of the system time out of the measurement. The limit is
    // compared only after the conversion has returned, so it does not interrupt one that runs on.
    // *out is filled in either case.
    auto start = std::chrono::steady_clock::now();
    *out = body(page);
    return std::chrono::steady_clock::now() - start < std::chrono::seconds(30);
}

}  // namespace

// ---- strings ---------------------------------------------------------------

TEST(Strings, DefinedOnceAsHtmlAndUsedLater)
{
    // A .ds line with a value leaves one empty line in the output, hence the leading newline of
    // most rows; without a value it leaves two. A blank behind the name matters: with it, the
    // value is taken from the next line, and without it the string is empty. A leading quote is
    // dropped and keeps the blanks after it.
    check_rows({
        {".ds xx hello\n\\*(xx world\n", "\nhello world\n"},
        {".ds b \\fBbold\\fP\n\\*b x\n", "\n<B>bold</B> x\n"},
        {".ds xx a<b\n\\*(xx\n", "\na&lt;b\n"},
        {".ds xx \"  two\n[\\*(xx]\n", "\n[  two]\n"},
        {".ds xx \nvalue\n[\\*(xx]\n", "\n[value]\n"},  // only blanks behind the name
        {".ds xx\n[\\*(xx]\n", "\n\n[]\n"},             // a name without value
        {".ds\n[x]\n", "\n\n[x]\n"},
        {".ds xx one\n.ds xx two\n\\*(xx\n", "\n\ntwo\n"},
        {".ds xx ab\n.as xx cd\n.as yy new\n\\*(xx \\*(yy\n", "\n\n\nabcd new\n"},
    });
}

// The tab after the string fills up to column 8, which shows the stored width: "abc" is 3 wide and
// gets 5 spaces, "abcdef" gets 2. In the last row the dash counts 3 and the ampersand 1, although
// it is written as five characters of HTML, so 4 spaces follow.
TEST(Strings, WidthCountsTheColumnsOfTheValue)
{
    // behind the line "t" the column is 0; the string moves it to its width
    check_rows({
        {".ds xx abc\nt\n\\*(xx\tb\n", "\nt\nabc<TT>" + nbsp(5) + "</TT>b<BR>\n"},
        {".ds xx abc\n.as xx def\nt\n\\*(xx\tb\n", "\n\nt\nabcdef<TT>" + nbsp(2) + "</TT>b<BR>\n"},
        {".ds xx \\(em&\nt\n\\*(xx\tb\n", "\nt\n---&amp;<TT>" + nbsp(4) + "</TT>b<BR>\n"},
    });
}

TEST(Strings, DoubledEscapeActsAtDefinitionTime)
{
    // yy is looked up while xx is being defined, so xx holds "aY" and the later change of yy to Z
    // does not reach it.
    EXPECT_EQ(body(".ds yy Y\n.ds xx a\\\\*(yy\n.ds yy Z\n[\\*(xx]\n"), framed("\n\n\n[aY]\n"));
    EXPECT_EQ(body(".ds xx \\\\fBb\\\\fR\n\\*(xx\n"), framed("\n<B>b</B>\n"));
}

TEST(Strings, DefinedBeforeTheTitleAreKept)
{
    // Uses convert() directly, since the definition has to stand ahead of .TH. The empty line it
    // leaves falls before the body and is not expected here.
    EXPECT_EQ(body_of(parvane::convert({}, ".ds xx early\n.TH X 1\n\\*(xx\n").out), framed("early\n"));
}

TEST(Strings, RemovingAndRenaming)
{
    // Renaming replaces whatever the new name held: bb goes from B to A and aa becomes empty.
    // Renaming an undefined name also empties the target, as yy shows, but a rename to the same
    // name must not lose the value.
    check_rows({
        {".ds xx old\n.rn xx yy\n[\\*(yy][\\*(xx]\n", "\n\n[old][]\n"},
        {".ds xx old\n.rm xx\n[\\*(xx]\n", "\n\n[]\n"},
        {".ds aa A\n.ds bb B\n.rn aa bb\n[\\*(aa][\\*(bb]\n", "\n\n\n[][A]\n"},
        {".ds xx K\n.rn xx xx\n[\\*(xx]\n", "\n\n[K]\n"},  // a name given to itself stays
        {".ds yy Y\n.rn zz yy\n[\\*(yy]\n", "\n\n[]\n"},
        {".rm zz\n.rn zz yy\n.rm\n.rn\nt\n", "\n\n\n\nt\n"},
        {".de mm\nM\n..\n.rm mm\n.mm\n", "\n\n\nM\n\n"},  // only strings are affected
    });
}

TEST(Strings, StringDefinedInTermsOfItselfStaysBounded)
{
    // Each round doubles the string: 2 bytes, then 4, 8 and so on. Unbounded, 40 rounds would need
    // 2^41 bytes; the cap of 65536 is reached after 15, and the final .as must not push past it.
    std::string page = ".ds x ab\n";
    for (int i = 0; i < 40; i++)
        page += ".ds x \\*x\\*x\n";
    page += ".as x \\*x\n";
    std::string out;
    EXPECT_TRUE(ends_quickly(page, &out));
    // A one-character name is stored with a space as its second character.
    const parvane::definition *d = parvane::strdef.find(parvane::name_code('x', ' '));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->st.size(), std::size_t{1} << 16);
    EXPECT_LE(d->slen, 1 << 16);
}

// ---- diversions ------------------------------------------------------------

TEST(Diversions, LinesBecomeTheString)
{
    // Requests inside a diversion are converted as they are met, so the string holds finished HTML
    // (.sp has become <P>) along with the newline of its last line. A .di without a name, when
    // none is open, only leaves its empty line.
    check_rows({
        {".di xx\nline one\n.di\n[\\*(xx]\n", "\n[line one\n]\n"},
        {".di xx\n.sp\nb\n.di\n[\\*(xx]\n", "\n[<P>\nb\n]\n"},
        {".di\nx\n", "\nx\n"},
    });
}

TEST(Diversions, WithoutEndTheRestOfThePageIsDiverted)
{
    // The diversion is still open when the page ends, so the closing <P> lands in the string and
    // not in the output.
    EXPECT_EQ(body(".di xx\na\nb\n"), "\n\n\n");
    const parvane::definition *d = parvane::strdef.find(parvane::name_code('x', 'x'));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->st, "a\nb\n<P>\n");
    EXPECT_EQ(d->slen, 0);
}

// ---- registers -------------------------------------------------------------

TEST(Registers, ValuesAndIncrements)
{
    // A plus sign in .nr does not add to the old value: a goes from 5 to 1, not 6. The step is the
    // third word, applied by \n+b before the value is read (5 + 2 = 7), and the new value stays. A
    // .nr without a value leaves the register as it was.
    check_rows({
        {".nr a 5\n.if \\na=5 five\n.nr a +1\n.if \\na=1 one\n", "\nfive\n\none\n"},
        {".nr b 5 2\n.if \\n+b=7 seven\n.if \\nb=7 still\n", "\nseven\nstill\n"},
        {".nr c 2*3\n.if \\nc=6 six\n", "\nsix\n"},
        {".nr c 3\n.nr c\n.if \\nc=3 kept\n", "\n\nkept\n"},
        {".nr x\nnext\n", "\nnext\n"},  // no value: the next line is not read
        {".nr\nnext\n", "\nnext\n"},
    });
}

TEST(Registers, HugeValuesDoNotOverflow)
{
    // Both the value and the step are beyond the range of a 32-bit integer, and \n+a adds them.
    // The sum must stay positive and not wrap round.
    EXPECT_EQ(body(".nr a 99999999999 99999999999\n.if \\n+a>0 positive\n"), framed("\npositive\n"));
}

// ---- macros ----------------------------------------------------------------

TEST(Macros, ArgumentsAreConvertedAtTheCall)
{
    // Both the single and the doubled escape before $1 reach the argument at the call, and an
    // argument that was not given is empty. The newlines of each result come from three places:
    // one from the definition, one at the start of the stored body, and one from the calling line
    // after the body has run.
    check_rows({
        {".de xx\n[\\\\$1|\\\\$2|\\\\$3]\n..\n.xx a \"b c\"\n", "\n\n[a|b c|]\n\n"},
        {".de xx\n[\\$1]\n..\n.xx one\n", "\n\n[one]\n\n"},
        {".de xx\n[\\$1]\n..\n.xx .br\n", "\n\n[.br]\n\n"},  // an argument is never a request
        {".de xx\n[\\$1|\\$2]\n..\n.xx a \\\" comment\n", "\n\n[a|]\n\n"},
        {".de xx\n[\\$1]\n..\n.xx <&>\n", "\n\n[&lt;&amp;&gt;]\n\n"},
        {".de xx\n[\\$1]\n..\n.xx \\fBb\\fR\n", "\n\n[<B>b</B>]\n\n"},
    });
}

TEST(Macros, TwentyArguments)
{
    // Passes 25 arguments, more than the macro reads; the surplus must not disturb the first or
    // the ninth.
    std::string words;
    for (int i = 1; i <= 25; i++)
        words += " w" + std::to_string(i);
    EXPECT_EQ(body(".de xx\n[\\$1|\\$9]\n..\n.xx" + words + "\n"), framed("\n\n[w1|w9]\n\n"));
}

TEST(Macros, BodyIsStoredInCopyMode)
{
    // In copy mode each pair of backslashes becomes one and a lone backslash stays. The page has
    // 2, 4 and 3 of them, and the stored body has 1, 2 and 2: the run of three is one pair and one
    // left over.
    body(".de xx\na\\\\b\\\\\\\\c\\\\\\d\n..\n");
    ASSERT_NE(macro('x', 'x'), nullptr);
    EXPECT_EQ(macro('x', 'x')->st, "\na\\b\\\\c\\\\d\n");
}

TEST(Macros, EndMarks)
{
    // With an end mark of its own, the body may contain "..", which is kept as a line and leaves
    // an empty line when the macro runs. In the last row the ".." inside \{ and \} does not end
    // the definition either.
    check_rows({
        {".de xx yy\nline\n..\n.yy\n.xx\n", "\n\nline\n\n\n"},
        {".de xx yyy\nline\n.yyz\n.xx\n", "\n\nline\n\n"},  // the first two characters count
        {".de xx\nline\n...\n.xx\n", "\n\nline\n\n"},      // a line beginning with ".." ends it
        {".de xx\n.if 1 \\{\\\n..\n.\\}\nafter\n..\n.xx\n", "\n\n\n\n\n\nafter\n\n"},  // blocks are passed whole
    });
}

TEST(Macros, AppendingAddsToTheBody)
{
    // Appending joins the new lines to the old body without a second leading newline. For a name
    // not yet defined, .am works like .de.
    EXPECT_EQ(body(".de xx\nA\n..\n.am xx\nB\n..\n.am yy\nC\n..\n.xx\n.yy\n"), framed("\n\n\n\nA\nB\n\n\nC\n\n"));
    EXPECT_EQ(macro('x', 'x')->st, "\nA\nB\n");
    EXPECT_EQ(macro('y', 'y')->st, "\nC\n");
}

TEST(Macros, EachCallScansItsOwnCopy)
{
    // A call must run from a copy, because the body can replace its own definition. In the second
    // row C still appears after xx has been redefined, and only the next call gives B.
    check_rows({
        {".de xx\nhello \\$1\n..\n.xx a\n.xx b\n", "\n\nhello a\n\n\nhello b\n\n"},
        // the body redefines the macro it belongs to
        {".de xx zz\nA\n.de xx\nB\n..\nC\n.zz\n.xx\n.xx\n", "\n\nA\n\nC\n\n\nB\n\n"},
        // nested calls: the inner arguments are converted with the outer ones in force
        {".de ii\n<\\$1>\n..\n.de oo\n.ii [\\$1]\n(\\$1)\n..\n.oo v\n",
         "\n\n\n\n&lt;[v]&gt;\n\n(v)\n\n"},
    });
    // The current arguments are process-wide state. After the outermost call they must be null
    // again, or a later $1 would read the arguments of a call that is over.
    EXPECT_EQ(parvane::argument, nullptr);
}

TEST(Macros, OneCharacterNames)
{
    // a one-character name ends its definition line, so it is found only
    // when the macro is called without arguments
    EXPECT_EQ(body(".de x\nONE\n..\n.x\n.x arg\n"), framed("\n\nONE\n\n\n"));
}

TEST(Macros, BuiltInNamesTakePrecedence)
{
    // The definitions of TH and br are stored, as the lookup below shows for TH, but a call finds
    // the built-in request first.
    std::string out = parvane::convert({}, ".TH X 1\n.de TH\nmine\n..\n.TH Y 2\n.de br\nmine\n..\n.br\n").out;
    EXPECT_EQ(out.find("mine"), std::string::npos);
    EXPECT_NE(macro('T', 'H'), nullptr);
}

TEST(Macros, DefinitionWithoutNameOrEnd)
{
    check_rows({
        {".de\nbody\n..\nafter\n", "\nafter\n"},
        {".am\nbody\n..\nafter\n", "\nafter\n"},
    });
    // Without a closing "..", the definition takes everything to the end of the text, including
    // the page's closing output, so neither result has the usual frame.
    EXPECT_EQ(body(".de\nbody\n"), "\n\n\n");
    EXPECT_EQ(body(".de xx\nrest\nof page\n"), "\n\n\n");
    ASSERT_NE(macro('x', 'x'), nullptr);
    EXPECT_EQ(macro('x', 'x')->st, "\nrest\nof page\n\n");
}

TEST(Macros, RecursionEndsQuickly)
{
    std::string out;
    // Endless recursion has to be cut off without ending the page: several levels still run, and
    // the text behind the call still appears.
    EXPECT_TRUE(ends_quickly(".de xx\nx\n.xx\n..\n.xx\nafter\n", &out));
    EXPECT_GT(occurrences(out, "x\n"), 10);
    EXPECT_NE(out.find("after"), std::string::npos);

    EXPECT_TRUE(ends_quickly(".de aa\na\n.bb\n..\n.de bb\nb\n.aa\n..\n.aa\nafter\n", &out));
    EXPECT_NE(out.find("after"), std::string::npos);

    // every level calls itself twice
    EXPECT_TRUE(ends_quickly(".de aa\n.aa\n.aa\n..\n.aa\nafter\n", &out));
    // With two calls per level, n levels make about 2^n calls, so a limit on depth alone would not
    // keep this short.
    EXPECT_NE(out.find("after"), std::string::npos);
    EXPECT_EQ(parvane::argument, nullptr);
}

TEST(Macros, ManyNestedCallsOfAnOrdinaryPageAllRun)
{
    // The counterpart of the recursion tests: 3000 outer calls with 3 inner ones each make 12000
    // calls, none deeper than two. Whatever stops runaway recursion must not drop any of them.
    std::string page = ".de ii\ninner\n..\n.de oo\n.ii\n.ii\n.ii\n..\n";
    for (int i = 0; i < 3000; i++)
        page += ".oo\n";
    EXPECT_EQ(occurrences(body(page), "inner\n"), 9000);
}

TEST(Macros, EndingTheRunInsideAMacroRestoresTheArguments)
{
    // .ab ends the run while the arguments of .xx are in force. They must be put back on this way
    // out too, since the pointer outlives the conversion.
    auto r = parvane::convert({}, ".TH X 1\n.de xx\n.ab \\$1\n..\n.xx stop\nafter\n");
    EXPECT_EQ(r.err, " \\$1\n");  // the message is not interpreted
    EXPECT_EQ(parvane::argument, nullptr);
}

// ---- names that are neither built in nor defined -----------------------------

TEST(UnknownNames, PassedInAManPage)
{
    // In a man page an unknown name is dropped together with its arguments, whatever its case, and
    // leaves one empty line.
    check_rows({
        {".zz a b\nafter\n", "\nafter\n"},
        {".Zz a b\nafter\n", "\nafter\n"},
        {".P\nafter\n", "\nafter\n"},
    });
}

TEST(UnknownNames, ShownAsTextInAnMdocPage)
{
    // In an mdoc page an unknown name is shown when it has a capital letter, in either place,
    // while .zz stays hidden. The arguments lose their quotes, and a name alone on its line takes
    // the next line as its text.
    std::string out = parvane::convert({}, ".Dt X 1\n.Zz a \"b c\"\n.zZ\nnext\n.zz hidden\n").out;
    EXPECT_NE(out.find("\nZz a b c\n\nzZ next\n\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("hidden"), std::string::npos);
}

// ---- whole pages -----------------------------------------------------------

TEST(WholePages, PreambleDefinitionsWorkTogether)
{
    // Xx is 3, so the .ie branch defines Vn as "new". The doubled escapes in Qz put off the test
    // of $2 until the call: "one" has no second argument and gets only its colon, while "two
    // three" takes the .el branch. In C+, the size change becomes a FONT element and the moves
    // leave nothing in the output.
    std::string page =
        ".de Vb\n"
        ".ft CW\n"
        ".nf\n"
        "..\n"
        ".de Ve\n"
        ".ft R\n"
        ".fi\n"
        "..\n"
        ".ds C+ C\\v'-.1v'\\h'-1p'\\s-2+\\h'-1p'+\\s0\\v'.1v'\\h'-1p'\n"
        ".nr Xx 3\n"
        ".ie \\n(Xx>2 .ds Vn new\n"
        ".el .ds Vn old\n"
        ".de Qz\n"
        ".ie '\\\\$2'' \\\\$1:\n"
        ".el \\\\$1: \\\\$2\n"
        "..\n"
        ".TH DEMO 1\n"
        "Written in \\*(C+, version \\*(Vn.\n"
        ".Qz one\n"
        ".Qz two three\n"
        ".Vb\n"
        "code  here\n"
        ".Ve\n"
        "end\n";
    auto r = run_parvane(page);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(body_of(r.out),
              "\n"
              "Written in C<FONT SIZE=\"-2\">++</FONT>, version new.\n"
              "\n"
              "one:\n"
              "\n"
              "\n"
              "\n"
              "\n"
              "two: three\n"
              "\n"
              "\n"
              "\n"
              "<PRE>\n"
              "code  here\n"
              "\n"
              "</PRE>\n"
              "\n"
              "\n"
              "end\n"
              "<P>\n"
              "\n");
}

// ---- bad input -------------------------------------------------------------

TEST(BadInput, DefinitionRequestsAtTheVeryEndOfTheText)
{
    // Every name is combined with every tail in both kinds of page, 220 texts in all, each
    // stopping without a newline at a point where a request may still want more. Nothing is
    // compared: the test passes if every scan returns without a crash or a sanitizer report.
    const char *names[] = {"ds", "as", "di", "nr", "rm", "rn", "de", "am", "xx", "Zz"};
    const char *tails[] = {"", " ", " a", " ab", " ab ", " ab c", " a\\", " ab \"", " ab \\{", " ab yy", " ab \\\\"};
    std::string out, err;
    parvane::platform::redirect({&out, &err, nullptr});
    for (int mdoc = 0; mdoc < 2; mdoc++) {
        for (const char *name : names) {
            for (const char *tail : tails) {
                // The state is reset for each text, so that a definition made by one cannot change
                // the next. The macro xx is added after the reset, so that ".xx" is a real call
                // while ".Zz" stays unknown.
                parvane::reset_state();
                parvane::output_possible = 1;
                parvane::mandoc_command = mdoc;
                parvane::defdef.push(parvane::name_code('x', 'x'))->st = "\n[\\$1]\n";
                parvane::scratch_text text(std::string(".") + name + tail, '\n');
                parvane::scan_troff(text.text(), 0, &out);
            }
        }
    }
    parvane::reset_state();
    // Drops the redirection before out and err go out of scope, since it holds pointers to both.
    parvane::platform::redirect({});
}
