// Today's troff beyond the classic syntax: names longer than two
// characters, the bracketed forms of the escapes, groff's named
// characters, the escapes that show nothing, and the conditions and
// conditional bodies that real pages write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "markup_check.h"
#include "parvane_test.h"

using namespace parvane_test;

TEST(LongNames, AreNamesOfTheirOwn)
{
    check_body_rows({
        {"a macro called by its whole name", ".de CMD_CREATE\nmade \\\\$1\n..\n.CMD_CREATE disk\n",
         "\n\n\nmade disk\n\n<P>\n\n"},
        {"two macros that share their first letters", ".de CM\nshort\n..\n.de CMD_X\nlong\n..\n.CM\n.CMD_X\n",
         "\n\n\n\nshort\n\n\nlong\n\n<P>\n\n"},
        {"strings by long and short names in brackets", ".ds softhyphen -\na\\*[softhyphen]b \\*[nothing]c \\*[R]\\*[lq]\n",
         "\n\na-b c &#174;``\n<P>\n\n"},
        {"a register named through another", ".nr rst2man-indent-level 2\n.nr rst2man-indent2 5\n"
         ".if \\n[rst2man-indent\\n[rst2man-indent-level]]=5 yes\n",
         "\n\n\nyes\n<P>\n\n"},
        {"an alias of a macro", ".de URL\n\\\\$2 <\\\\$1>\n..\n.als MTO URL\n.MTO me@x.org Mail\n",
         "\n\n\n\nMail &lt;<A HREF=\"mailto:me@x.org\">me@x.org</A>&gt;\n\n<P>\n\n"},
        {"a long string without value is empty", ".ds abc\n[\\*[abc]]\n", "\n\n[]\n<P>\n\n"},
        {"text of .nop", ".nop shown text\n", "\nshown text\n<P>\n\n"},
        // A long name nothing defines is read by its first two letters.
        {"an unknown long name", ".TPx\nterm\n", "\n<DL COMPACT>\n<DT>term<DD>\n<P>\n</DL>\n\n"},
    });
}

TEST(BracketForms, CharactersFontsAndStrings)
{
    check_body_rows({
        {"named characters", "User\\(cqs \\[aq]x\\[aq] \\['a] \\[u2010] \\C'rs' \\N'34'\n",
         "\nUser&#8217;s 'x' &#225; &#8208; \\ &quot;\n<P>\n\n"},
        // The classic table keeps its own text for its names, in both forms.
        {"the classic table first", "\\(em \\[em]\n", "\n--- ---\n<P>\n\n"},
        {"names no table knows", "\\[nosuch]x \\(xx\n", "\nx xx\n<P>\n\n"},
        {"fonts by name", "\\fBb\\f[I]i\\f[]r \\f[CR]c\\f[BI]bi\\fR\n",
         "\n<B>b</B><I>i</I>r <TT>c</TT><B><I>bi</I></B>\n<P>\n\n"},
    });
}

TEST(GroffEscapes, ThoseWithNothingToShowShowNothing)
{
    check_body_rows({
        {"colours and device controls", "\\m[blue]link\\m[] \\X'tty: link x'y \\Ma\\M(bc\\M[red]z\n",
         "\nlink y z\n<P>\n\n"},
        // \~ keeps its classic reading: the character itself.
        {"italic corrections and break points", "x\\,y\\/z\\:w\\)v\\~u\n", "\nxyzwv~u\n<P>\n\n"},
        {"every argument of a macro", ".de AA\nall: \\\\$*.\n..\n.AA one two\n", "\n\n\nall: one two.\n\n<P>\n\n"},
    });
}

// rst2man's .INDENT passes its argument to .RS: the argument's text is a
// number in the expression there, not text of the page.
TEST(Conditions, AMacroArgumentInAnExpressionIsReadNotShown)
{
    check_body_rows({
        {"an indent from an argument", ".de AA\n.RS \\\\$1\n..\n.AA 0.0\ny\n",
         "\n\n\n<DL COMPACT><DT><DD>\n\ny\n<P>\n</DL>\n\n"},
    });
}

TEST(Conditions, RegistersDefinitionsAndRequestsBehindBlanks)
{
    check_body_rows({
        {"registers and definitions that exist", ".nr zY 1\n.if rzY yes\n.if !rzZ no-zZ\n.if dTH no\n.de XY\n..\n"
         ".if dXY yes-d\n",
         "\n\nyes\nno-zZ\n\n\nyes-d\n<P>\n\n"},
        {"a request behind two blanks", ".ie n  .ta 8n\n.el    .ta 4n\nafter\n", "\n\n\n\nafter\n<P>\n\n"},
        {"a request behind a block's opening", ".if n \\{ .ta 3n\ntext\n.\\}\n", "\n\n\n\ntext\n\n\n<P>\n\n"},
    });
}

// bash(1) holds rbash(1): a register that the including page sets makes a
// conditional .ig leave out the whole of the included text.
TEST(Conditions, AGuardedIgnoreLeavesTheIncludedPageOut)
{
    test_support::temp_dir dir;
    dir.write("root/man1/bash.1", ".if !rzY .nr zY 0\n.if \\n(zY=1 .ig zY\nthe whole bash page\n.zY\n");
    std::string page = dir.write("root/man1/rbash.1", ".TH RBASH 1\n.nr zY 1\n.so man1/bash.1\nsee bash(1)\n");
    std::string out = run_parvane("", {page}).out;
    EXPECT_EQ(out.find("the whole bash page"), std::string::npos) << out;
    EXPECT_NE(out.find("see"), std::string::npos);
}
