// Escape sequences, special characters, the predefined definitions and
// the bounded nesting of escapes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "escapes.h"
#include "parvane_test.h"
#include "scan.h"
#include "state.h"
#include "strdefs.h"

using namespace parvane_test;

namespace {

// The interpreter keeps its state in globals of namespace parvane, so the fixture holds no data of
// its own. The helpers write straight into those globals, and what one scan leaves behind (font,
// size, column, registers) is still there for the next scan in the same test.
class Escapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first so that stdinit fills tables that hold nothing from an earlier
        // test.
        parvane::reset_state();
        parvane::stdinit();
    }
    void TearDown() override { parvane::reset_state(); }

    // Scans `text` as running text and returns the captured HTML.
    static std::string scan(const std::string &text)
    {
        // The string is new on each call, so the result holds the output of this scan alone,
        // although the font and size it starts with may come from an earlier one.
        std::string out;
        parvane::scratch_text framed(text);
        parvane::scan_troff(framed.text(), 0, &out);
        return out;
    }

    // A one-letter name is stored with a blank as its second character: \nx finds the register
    // pushed as 'x', ' '. The increment is what \n+x adds and \n-x subtracts.
    static void define_register(char a, char b, int value, int increment = 0)
    {
        parvane::number_register *reg = parvane::intdef.push(parvane::name_code(a, b));
        reg->val = value;
        reg->incr = increment;
    }

    // The width is the number of columns the string adds to curpos when it is expanded. It is not
    // worked out from the HTML, so the caller has to leave tags out of the count: an italic s has
    // width 1.
    static void define_string(char a, char b, const std::string &html, int width)
    {
        parvane::definition *d = parvane::strdef.push(parvane::name_code(a, b));
        d->st = html;
        d->slen = width;
    }
};

// Text of exactly its own length: a character before it and a single zero
// behind it, so that the sanitizer sees any read past the end.
class exact_text {
public:
    // Two bytes more than the text: one in front and the closing zero. With empty text the buffer
    // is just those two bytes, and text() and end() are the same address.
    explicit exact_text(const std::string &text) : data_(new char[text.size() + 2])
    {
        data_[0] = ' ';
        std::memcpy(data_.get() + 1, text.data(), text.size());
        data_[text.size() + 1] = 0;
        size_ = text.size();
    }
    char *text() { return data_.get() + 1; }
    // Points at the closing zero, which is where a scan of cut-off text has to stop.
    char *end() { return data_.get() + 1 + size_; }

private:
    // A heap block of the exact size, because the spare capacity or inline buffer of a std::string
    // could hide a read that goes a few bytes too far.
    std::unique_ptr<char[]> data_;
    std::size_t size_;
};

// One row of the table: the input as running text, the HTML it must give and the column it must
// end in. Tags take no column and a character entity takes one.
struct escape_case {
    const char *input;
    const char *html;
    int columns;  // curpos after the scan
};

TEST_F(Escapes, TableOfEscapes)
{
    // Some rows need arithmetic. A tab moves to the next multiple of 8: 3 becomes 8, and 8 becomes
    // 16. \sN adds N less 10 to the size in force, so \s12 twice gives +2 and then +4, while \s0,
    // \s10 and \s+0 return to the normal size. \s45 takes only the 4, giving 4 - 10 = -6, and
    // prints the 5. A size change under bold closes the bold tag and opens it again inside the new
    // FONT tag.
    const escape_case cases[] = {
        {"\\(em", "---", 3},
        {"\\(xx", "xx", 2},
        {"\\(>=", "&gt;", 1},
        {"\\(<=", "&lt;", 1},
        {"\\(*a\\(*W", "alphaOmega", 10},
        {"\\(lk", "<FONT SIZE=\"+2\">{</FONT>", 1},
        {"\\(co\\(+-", "&#169;&#177;", 2},
        {"\\*R", "&#174;", 1},
        {"\\*(lq\\*(rq", "``''", 4},
        {"a\\*xb\\*(xyc", "abc", 3},
        {"\\-", "-", 1},
        {"\\e", "\\", 1},
        {"\\ ", "&nbsp;", 1},
        {"\\0", "&nbsp;", 1},
        {"\\<\\>", "&lt;&gt;", 2},
        {"a\\!\\%\\&\\^\\a\\d\\r\\u\\|b", "ab", 2},
        {"\\.\\'\\`\\~", ".'`~", 4},
        {"\\\xe9", "\xe9", 1},
        {"a\\\nb", "ab", 2},
        {"a\\\"comment \\fB\nb", "ab", 2},
        {"a\\\"comment to the end", "a", 1},
        {"abc\\p", "abc<BR>\n", 0},
        {"abc\\pd", "abc<BR>\nd", 1},
        {"abc\\t", "abc\t", 8},
        {"abcdefgh\\t", "abcdefgh\t", 16},
        {"ab\\l'xyz'c", "ab<HR>c", 1},
        {"a\\h'3n'b\\v'-1'c\\L'2'\\b'x'\\o'ab'\\x'1'd", "abcd", 4},
        {"a\\kxb\\k(xyc", "abc", 3},
        {"\\zab", "b", 1},
        {"\\z\\(emx", "---x", 4},
        {"\\$1", "1", 1},  // outside a macro only the '$' is consumed
        {"\\fBx\\fR", "<B>x</B>", 1},
        {"\\f(CWx\\fP", "<TT>x</TT>", 1},
        {"\\f3x\\f1y", "<B>x</B>y", 2},
        {"\\fIx\\fBy\\fR", "<I>x</I><B>y</B>", 2},
        {"\\w'ab'x", "x", 1},
        {"\\w'\\fBab'x", "x", 1},      // the font is not changed
        {"\\w'\\(em'x", "x", 4},       // but the column moves
        {"\\w'\\l'a''x", "x", 1},      // no rule, the column is reset
        {"\\h'a\\'b'x", "x", 2},       // an escaped delimiter does not end it
        {"\\s12a\\s12b\\s0c", "<FONT SIZE=\"+2\">a</FONT><FONT SIZE=\"+4\">b</FONT>c", 3},
        {"\\s8a\\s10b", "<FONT SIZE=\"-2\">a</FONT>b", 2},
        {"\\s45", "<FONT SIZE=\"-6\">5", 1},
        {"\\s+12", "<FONT SIZE=\"+1\">2", 1},
        {"\\s-2a\\s+0b", "<FONT SIZE=\"-2\">a</FONT>b", 2},
        {"\\s1a", "<FONT SIZE=\"-9\">a", 1},
        {"\\s12a\\sxb", "<FONT SIZE=\"+2\">a</FONT>xb", 3},
        {"\\fB\\s12a", "<B></B><FONT SIZE=\"+2\"><B>a", 1},
    };
    for (const escape_case &c : cases) {
        SCOPED_TRACE(c.input);
        // Several rows end with a font or size still open, and the columns are counted from 0, so
        // each row needs a fresh state.
        parvane::reset_state();
        parvane::stdinit();
        EXPECT_EQ(scan(c.input), c.html);
        EXPECT_EQ(parvane::curpos, c.columns);
    }
}

// \c drops only the newline of its own line, and the one after "two" is still written. A comment
// takes its newline with it but leaves the blank in front, hence "one two".
TEST_F(Escapes, JoinAndCommentAtLineEnds)
{
    EXPECT_EQ(scan("one\\c\ntwo\n"), "onetwo\n");
    EXPECT_EQ(scan("one \\\" comment\ntwo\n"), "one two\n");
    EXPECT_EQ(scan("one\\\ntwo\n"), "onetwo\n");
}

TEST_F(Escapes, BracesCountOpenBlocks)
{
    // scan_escape is given the text behind the backslash, so this buffer stands for \{. Scanning
    // it twice opens two blocks.
    char text[] = "{";
    parvane::scan_escape(text);
    parvane::scan_escape(text);
    EXPECT_EQ(parvane::newline_for_fun, 2);
    char close[] = "}";
    parvane::scan_escape(close);
    parvane::scan_escape(close);
    // One close more than there were opens: the counter has to stay at 0 and not go to -1.
    parvane::scan_escape(close);
    EXPECT_EQ(parvane::newline_for_fun, 0);
}

TEST_F(Escapes, RegistersWithAutoIncrement)
{
    // The increment is applied before the value is read. Starting from 5 with step 2, the steps
    // give 5, 7, 7, 5 and 3; a plain \nx changes nothing.
    define_register('x', ' ', 5, 2);
    struct {
        const char *name;
        int result;
    } const steps[] = {{"nx", 5}, {"n+x", 7}, {"nx", 7}, {"n-x", 5}, {"n-x", 3}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        std::string text = s.name;
        EXPECT_EQ(parvane::scan_escape(text.data()), text.data() + text.size());
        EXPECT_EQ(parvane::intresult, s.result);
    }
    // The change is kept in the register itself and not only in intresult.
    EXPECT_EQ(parvane::intdef.find(parvane::name_code('x', ' '))->val, 3);

    define_register('a', 'b', 10, 4);
    char two[] = "n+(abc";
    // The five characters passed are n, +, ( and the name ab; the c is left for the caller. The
    // value is 10 + 4 = 14.
    EXPECT_EQ(parvane::scan_escape(two), two + 5);
    EXPECT_EQ(parvane::intresult, 14);
    EXPECT_EQ(scan("\\n(ab"), "");  // a register is never printed
}

TEST_F(Escapes, PredefinedRegisters)
{
    struct {
        const char *name;
        int value;
    } const registers[] = {{"nn", 1},     {"nt", 0},     {"no", 1},     {"ne", 0},    {"n(.l", 70},
                           {"n(.$", 0},   {"n(.A", 1},   {"n(.T", 0},   {"n(.V", 1},  {"nq", 0}};
    for (const auto &r : registers) {
        SCOPED_TRACE(r.name);
        std::string text = r.name;
        // Several of the expected values are 0 or repeat the one before, so a lookup that stored
        // nothing could pass on a leftover result. No row expects -1.
        parvane::intresult = -1;
        parvane::scan_escape(text.data());
        EXPECT_EQ(parvane::intresult, r.value);
    }
}

TEST_F(Escapes, FontAndSizeNamesReadTheOutputStateUnlessDefined)
{
    // Leaves bold and size +2 in force; \n(.f and \n(.s then report them as 2 and 2, the size
    // being the offset from normal and not the 12 that was written.
    scan("\\fB\\s12");
    char font[] = "n(.f";
    char size[] = "n(.s";
    parvane::scan_escape(font);
    EXPECT_EQ(parvane::intresult, 2);
    parvane::scan_escape(size);
    EXPECT_EQ(parvane::intresult, 2);

    // From here on the defined register hides the output state: the font is still bold, yet the
    // escape reads 7.
    define_register('.', 'f', 7);
    parvane::scan_escape(font);
    EXPECT_EQ(parvane::intresult, 7);
}

TEST_F(Escapes, FontAndSizeFromARegister)
{
    // A register value is taken in the numbering that \n(.f reports, where bold is 2, while the
    // digit in \f3 also means bold. A font saved from \n(.f can therefore be set again through a
    // register.
    define_register('x', 'x', 2);
    define_register('y', 'y', 3);
    EXPECT_EQ(scan("\\f\\n(xxa"), "<B>a");
    EXPECT_EQ(parvane::intresult, 2);  // the nested escape's result stays
    // Bold is still open from the scan before, so it is closed around the size change and opened
    // again. The register's 3 is used as the change itself, without taking 10 off; the next scan
    // subtracts the same 3 and is back at the normal size.
    EXPECT_EQ(scan("\\s\\n(yyb"), "</B><FONT SIZE=\"+3\"><B>b");
    EXPECT_EQ(scan("\\s-\\n(yyc"), "</B></FONT><B>c");
}

TEST_F(Escapes, WidthCountsCharactersAndWholeEscapes)
{
    // The width is 4: a, b, the whole \(em as one, and c. The column moves by 3, because expanding
    // the dash adds its three columns while plain characters inside the argument add none. The
    // scan ends just behind the closing quote, at offset 10.
    char text[] = "w'ab\\(emc'rest";
    EXPECT_EQ(parvane::scan_escape(text), text + 10);
    EXPECT_EQ(parvane::intresult, 4);
    EXPECT_EQ(parvane::curpos, 3);
    EXPECT_EQ(parvane::current_font, 0);
}

TEST_F(Escapes, DelimitedArgumentsRestoreTheOutputFlags)
{
    // Both values of the outer flag are tried, since an argument that simply cleared skip_escape
    // on leaving would pass with 0 alone.
    for (int outer_skip : {0, 1}) {
        SCOPED_TRACE(outer_skip);
        parvane::output_possible = 1;
        parvane::skip_escape = outer_skip;
        // \w holding a, a nested \h that holds a further \w, and d.
        char text[] = "w'a\\h'\\w'b'c'd'.";
        EXPECT_EQ(parvane::scan_escape(text), text + 15);
        // The a, the nested \h as one unit, and the d. The inner \w also stores a result, which
        // must not replace the outer count.
        EXPECT_EQ(parvane::intresult, 3);
        EXPECT_EQ(parvane::output_possible, 1);
        EXPECT_EQ(parvane::skip_escape, outer_skip);
    }
}

TEST_F(Escapes, NothingEscapesADelimitedArgument)
{
    // The string holds tags of its own, so its text would show in the output if an expansion
    // inside \w were written out.
    define_string('s', ' ', "<I>s</I>", 1);
    parvane::argument = nullptr;
    EXPECT_EQ(scan("\\w'\\fB\\*s\\(em\\e\\p\\t\\s12'x"), "x");
    EXPECT_EQ(parvane::current_font, 0);
    EXPECT_EQ(parvane::current_size, 0);
}

TEST_F(Escapes, MacroArguments)
{
    // The third argument looks like a font escape. Arguments are emitted as they stand and not
    // scanned again, so it comes out as text and no font changes. \$4, \$0, \$x and a \$ at the
    // end give nothing.
    std::vector<std::string> args = {"A", "<B>b</B>", "\\fB"};
    parvane::argument = &args;
    // \$* gives every argument, separated by blanks.
    EXPECT_EQ(scan("\\$1-\\$2-\\$3-\\$4-\\$0-\\$x-\\$*-\\$"), "A-<B>b</B>-\\fB----A <B>b</B> \\fB-");
    EXPECT_EQ(parvane::curpos, 7);  // only the dashes count
    // An empty list is not the same as a null pointer: here \$1 is read as a missing argument and
    // vanishes, while outside a macro its digit is printed.
    std::vector<std::string> none;
    parvane::argument = &none;
    EXPECT_EQ(scan("\\$1\\$9"), "");
    // The interpreter holds only the address of the vector, which is destroyed at the end of this
    // test.
    parvane::argument = nullptr;
}

TEST_F(Escapes, CopyModeReadsADoubledEscapeAsOne)
{
    // With the flag set, two backslashes act as one, so the doubled \fB switches the font. With it
    // cleared below, the same input prints a backslash followed by fB.
    parvane::single_escape = 1;
    EXPECT_EQ(scan("\\\\fBx\\\\fR"), "<B>x</B>");
    define_string('x', ' ', "X", 1);
    EXPECT_EQ(scan("a\\\\*xb"), "aXb");
    parvane::single_escape = 0;
    EXPECT_EQ(scan("\\\\fB"), "\\fB");
}

TEST_F(Escapes, StringAppendedWithItsOwnValue)
{
    // A capture that continues a string's own text while the string is
    // emitted into it: each expansion emits the text as it stands then.
    define_string('x', 'x', std::string(40, 'a'), 40);
    parvane::definition *d = parvane::strdef.find(parvane::name_code('x', 'x'));
    // Asks for a buffer without spare room, so that appending to the string is likely to move its
    // text while that text is being read.
    d->st.shrink_to_fit();
    parvane::scratch_text framed("\\*(xx\\*(xx");
    // The output goes into the string being expanded. The first reference doubles 40 characters to
    // 80 and the second doubles those to 160.
    parvane::scan_troff(framed.text(), 0, &d->st);
    EXPECT_EQ(d->st, std::string(160, 'a'));

    // The same while a newline is being suppressed (the text goes on in
    // two pieces).
    const std::string tail(40, 'c');
    define_string('y', 'y', "ab\n" + tail, 42);
    d = parvane::strdef.find(parvane::name_code('y', 'y'));
    d->st.shrink_to_fit();
    // Drops the next newline written. The copy added to the string therefore lacks the newline
    // that the original, standing in front of it, still has.
    parvane::no_newline_output = 1;
    parvane::scratch_text again("\\*(yy");
    parvane::scan_troff(again.text(), 0, &d->st);
    EXPECT_EQ(d->st, "ab\n" + tail + "ab" + tail);
}

TEST_F(Escapes, UndefinedSpecialCharacterShowsItsName)
{
    // The second letter lies above 127, so the name must survive being packed into a code and
    // unpacked again where char is signed.
    const char *text = parvane::expand_char(parvane::name_code('q', '\xe9'));
    EXPECT_STREQ(text, "q\xe9");
    EXPECT_EQ(parvane::curpos, 2);
    EXPECT_EQ(parvane::expand_char(0), nullptr);
    EXPECT_EQ(parvane::expand_string(0), nullptr);
    // An undefined string gives null, unlike an undefined special character, which gives its name.
    // Neither null result moves the column.
    EXPECT_EQ(parvane::expand_string(parvane::name_code('n', 'o')), nullptr);
    EXPECT_EQ(parvane::curpos, 2);
    EXPECT_STREQ(parvane::expand_string(parvane::name_code('l', 'q')), "``");
    EXPECT_EQ(parvane::curpos, 4);
}

TEST_F(Escapes, EscapeAtTheEndOfTheText)
{
    // Every escape cut off by the end of the text stops at its zero.
    const char *cut[] = {"",     "(",    "(a",   "*",     "*(",   "*(a",  "f",   "f(",  "f(C",
                         "f\\",  "s",    "s+",   "s-\\",  "s\\",  "n",    "n+",  "n(",  "n(a",
                         "n-(a", "w",    "w'",   "w'abc", "w'a\\", "h'\\w'", "l'x", "k",   "k(",
                         "k(a",  "z",    "z\\",  "$",     "\"abc", "\\"};
    std::vector<std::string> args = {"A"};
    // The \$ escape takes a different path inside a macro, so each cut is tried with and without
    // arguments.
    for (int in_macro : {0, 1}) {
        parvane::argument = in_macro ? &args : nullptr;
        for (const char *c : cut) {
            SCOPED_TRACE(c);
            exact_text text(c);
            // The returned pointer must be the zero itself: a caller that goes on from one byte
            // further would read outside the buffer.
            EXPECT_EQ(parvane::scan_escape(text.text()), text.end());
        }
    }
    parvane::argument = nullptr;
    exact_text page("abc\\");
    std::string out;
    parvane::scan_troff(page.text(), 0, &out);
    EXPECT_EQ(out, "abc");
}

TEST_F(Escapes, StdinitLoadsTheTablesInOrder)
{
    // SetUp has loaded the tables once already, so entries that were added instead of replaced
    // would double the counts below.
    parvane::stdinit();  // a second load replaces the first
    EXPECT_EQ(parvane::chardef.owned.size(), 100u);
    EXPECT_EQ(parvane::strdef.owned.size(), 3u);
    EXPECT_EQ(parvane::intdef.owned.size(), 9u);
    EXPECT_EQ(parvane::defdef.head, nullptr);

    std::vector<int> walk;
    for (const parvane::definition *d = parvane::chardef.head; d; d = d->next) {
        walk.push_back(d->nr);
        // Comparing pointers also rules out two entries with the same name, as find could return
        // only one of them.
        EXPECT_EQ(parvane::chardef.find(d->nr), d);  // lookup finds each entry
    }
    // Shows that the linked list reaches as many entries as the table owns. It is an ASSERT
    // because front() and back() must not be called on an empty vector.
    ASSERT_EQ(walk.size(), 100u);
    EXPECT_EQ(walk.front(), parvane::name_code('*', '*'));
    EXPECT_EQ(walk.back(), parvane::name_code('<', '='));
    EXPECT_EQ(parvane::strdef.head->nr, parvane::name_code('R', ' '));
    EXPECT_EQ(parvane::intdef.head->nr, parvane::name_code('n', ' '));
}

TEST_F(Escapes, SpecialCharacterTableSamples)
{
    const struct {
        char a, b;
        const char *html;
        int width;
    } samples[] = {
        {'*', 'C', "Xi", 2},      {'*', 'm', "&#181;", 1}, {'*', 'u', "upsilon", 7}, {'1', '2', "&#189;", 1},
        {'F', 'i', "ffi", 3},     {'a', 'p', "~", 1},      {'g', 'a', "`", 1},       {'l', 'c', "|&#175;", 2},
        {'i', 'f', "Infinity", 8}, {'r', 'k', "<FONT SIZE=\"+2\">}</FONT>", 1},       {'s', 'q', "[]", 2},
        {'u', 'l', "_", 1},
    };
    for (const auto &s : samples) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // argument in two.
        SCOPED_TRACE((std::string{s.a, s.b}));
        const parvane::definition *d = parvane::chardef.find(parvane::name_code(s.a, s.b));
        // Stops the test here, because the lines below dereference the pointer.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->st, s.html);
        EXPECT_EQ(d->slen, s.width);
    }
}

// Runs of nested escapes end at a fixed depth: no stack exhaustion and no
// quadratic time, whatever the length of the run.
TEST_F(Escapes, LongRunsOfNestingEscapes)
{
    const int n = 100000;
    auto repeat = [](const std::string &piece, int times) {
        std::string s;
        s.reserve(piece.size() * times);
        for (int i = 0; i < times; i++)
            s += piece;
        return s;
    };
    // Where the run is cut depends on the bound; the end of the text comes
    // through either way.
    std::string fonts = scan(repeat("\\f", n) + "Rx");
    // If the innermost \f is still read, it takes the R as its font name and only x is left; if
    // the run is cut before that, the R is printed as well.
    EXPECT_TRUE(fonts == "x" || fonts == "Rx") << fonts;
    EXPECT_EQ(scan(repeat("\\s", n) + "x"), "x");
    std::string zero_widths = scan(repeat("\\z", n) + "xy");
    EXPECT_TRUE(zero_widths == "y" || zero_widths == "xy") << zero_widths;
    // None of the \w arguments is closed, so the x belongs to the innermost one and nothing is
    // printed.
    EXPECT_EQ(scan(repeat("\\w'", n) + "x"), "");
    EXPECT_EQ(scan(repeat("\\h'\\w'", n) + "x"), "");
    // The flags must be back at rest after leaving all those levels, including the one where the
    // run was cut.
    EXPECT_EQ(parvane::output_possible, 0);
    EXPECT_EQ(parvane::skip_escape, 0);
    EXPECT_EQ(scan(repeat("\\f", 50) + "\\fBx"), "<B></B>x");  // within the bound
}

TEST(EscapesInAPage, RenderedInPlace)
{
    // The \c joins a to the next line, and the comment there takes its newline, so three input
    // lines come out as one.
    std::string page =
        ".TH X 1\n"
        "\\fBbold\\fR \\(em \\*R \\(xx \\e\n"
        "a\\c\n"
        "b \\\" comment\n"
        "\\s12big\\s0\\p\n";
    EXPECT_EQ(body_of(parvane::convert({}, page).out),
              "\n"
              "<B>bold</B> --- &#174; xx \\\n"
              "ab <FONT SIZE=\"+2\">big</FONT><BR>\n"
              "\n"
              "<P>\n"
              "\n");
}

// Pages that define their own strings, registers and macros and read
// them back through escapes.
struct page_case {
    const char *name;
    const char *page;
    const char *body;
};

TEST(EscapesInAPage, ReadDefinitionsOfThePage)
{
    // In the first page \n+a prints nothing but takes a from 5 to 7 and then to 9, which the .if
    // tests. In the second, y is expanded while x is being defined, so setting y to Z later leaves
    // x with the old Y.
    const page_case cases[] = {
        {"strings and registers",
         ".TH X 1\n"
         ".nr a 5 2\n"
         ".ds Nm \\fBtool\\fR\n"
         "Use \\*(Nm\\n+a\\n+a now.\n"
         ".if \\na=9 nine\n",
         "\n\n\nUse <B>tool</B> now.\nnine\n<P>\n\n"},
        {"copy mode in a string definition",
         ".TH X 1\n"
         ".ds y Y\n"
         ".ds x a\\\\*yb\\\\fBc\\\\fR\n"
         "\\*x\n"
         ".ds y Z\n"
         "\\*x\\*y\n",
         "\n\n\naYb<B>c</B>\n\naYb<B>c</B>Z\n<P>\n\n"},
        {"macro arguments",
         ".TH X 1\n"
         ".de Xx\n"
         "[\\\\$1|\\\\$2|\\\\$3|\\\\$0]\n"
         "..\n"
         ".Xx one \"two three\"\n",
         "\n\n\n[one|two three||]\n\n<P>\n\n"},
        {"the font register until one is defined",
         ".TH X 1\n"
         "\\fBon\n"
         ".if \\n(.f=2 bold\n"
         ".nr .f 7\n"
         ".if \\n(.f=7 seven\n"
         "\\fR\n",
         "\n<B>on\nbold\n\nseven\n</B>\n<P>\n\n"},
    };
    for (const page_case &c : cases) {
        SCOPED_TRACE(c.name);
        parvane::conversion_result r = parvane::convert({}, c.page);
        EXPECT_EQ(body_of(r.out), c.body);
        // No page here may cause a message, so a wrong value and an unexpected complaint are told
        // apart.
        EXPECT_EQ(r.err, "");
    }
}

TEST(EscapesInAPage, BadInputStillEndsThePage)
{
    const std::string run(20000, '(');
    std::string fonts;
    for (int i = 0; i < 20000; i++)
        fonts += "\\f";
    // Most tails have no newline at the end, so the page stops in the middle of an escape or a
    // condition. The others are long runs, division by zero and a product beyond the range of int.
    const std::string tails[] = {
        "abc\\",
        "\\w'abc",
        "\\h'\\w'\\l'",
        "\\(e",
        "\\*(l",
        "\\n(",
        "\\s+",
        ".if 'abc\n",
        ".if 'abc'ab",
        ".if \\(bua\\(b",
        ".if " + run + "\n",
        ".if " + std::string(20000, '!') + "n yes\n",
        ".nr x 1/0\n.nr y 7%0\n.if \\nx=1 \\ny\n",
        ".nr x 2147483647\n.nr x \\nx*\\nx+\\nx\n",
        fonts + "x\n",
    };
    for (const std::string &tail : tails) {
        SCOPED_TRACE(tail.substr(0, 40));
        parvane::conversion_result r = parvane::convert({}, ".TH X 1\n" + tail);
        EXPECT_EQ(r.status, 0);
        // The closing tag shows that the conversion got to the end of the document and did not
        // just return early with status 0.
        EXPECT_NE(r.out.find("</HTML>\n"), std::string::npos);
    }
}

}  // namespace
