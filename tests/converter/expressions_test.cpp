// Numeric expressions and conditions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "driver.h"
#include "expressions.h"
#include "parvane_test.h"
#include "platform.h"
#include "scan.h"
#include "state.h"
#include "strdefs.h"

namespace {

// Adds a capture of the error messages to the usual reset and load of the tables. Both the
// interpreter state and the redirection are global, so TearDown has to undo both.
class Expressions : public ::testing::Test {
protected:
    void SetUp() override
    {
        parvane::reset_state();
        parvane::stdinit();
        parvane::platform::redirect({nullptr, &err, nullptr});
    }
    void TearDown() override
    {
        // The redirection holds the address of err, a member of this fixture, and must be gone
        // before the fixture is destroyed.
        parvane::platform::redirect({});
        parvane::reset_state();
    }

    // Owns a copy of the remaining text, because the buffer that was scanned is freed when
    // evaluate returns.
    struct evaluation {
        int value;
        std::string rest;  // the text behind the expression
    };

    // Evaluates `text` in a buffer of exactly its own length, so that the
    // sanitizer sees any read past the end.
    static evaluation evaluate(const std::string &text)
    {
        std::unique_ptr<char[]> data(new char[text.size() + 2]);
        data[0] = '\n';
        std::memcpy(data.get() + 1, text.data(), text.size());
        data[text.size() + 1] = 0;
        char *start = data.get() + 1;
        // An unlikely start value, so that a scan which stores no result does not pass for one
        // that gave 0 or 1.
        int value = 12345;
        char *end = parvane::scan_expression(start, &value);
        EXPECT_GE(end, start);
        EXPECT_LE(end, start + text.size());
        // The scanner gets a writable buffer and may change it on the way, but the caller must
        // find its text as it was.
        EXPECT_EQ(std::string(start, text.size()), text) << "the text is restored";
        return {value, std::string(end)};
    }

    static void define_register(char a, char b, int value)
    {
        parvane::intdef.push(parvane::name_code(a, b))->val = value;
    }

    // Messages add up over the evaluations of one test, so a test that checks several of them has
    // to clear it in between.
    std::string err;
};

struct expression_case {
    const char *text;
    int value;
    const char *rest;
};

TEST_F(Expressions, TableOfExpressions)
{
    // There is no precedence: 1+2*3 is (1+2)*3 = 9. Fractions are rounded once the unit is
    // applied, with halves going up: 1.25i is 12.5 and gives 13, 1.24i is 12.4 and gives 12.
    // Dividing by zero leaves the left operand. A blank ends the expression outside a string, and
    // a second minus replaces the first instead of undoing it.
    const expression_case cases[] = {
        // strictly left to right, parentheses group
        {"1+2*3", 9, ""},
        {"1+(2*3)", 7, ""},
        {"(1+2)*3", 9, ""},
        {"10-2-3", 5, ""},
        {"-3+5", 2, ""},
        {"--3", -3, ""},
        {"2*-3", -6, ""},
        {"2*+3", 5, ""},
        {"+4", 4, ""},
        {"3 + 4", 3, " + 4"},
        {"3\t4", 3, "\t4"},
        {"3\n", 3, "\n"},
        {"1)+5", 1, "+5"},
        {"((2))x", 2, ""},
        // units and rounding
        {"2i", 20, ""},
        {"1.5i", 15, ""},
        {"1.25i", 13, ""},
        {"1.24i", 12, ""},
        {"1.5", 2, ""},
        {"2.49", 2, ""},
        {"2.5", 3, ""},
        {".5", 1, ""},
        {"0.4", 0, ""},
        {"3n", 3, ""},
        {"3u+1", 4, ""},
        {"-1.5", -2, ""},
        // every operator
        {"7/0", 7, ""},
        {"7%0", 7, ""},
        {"7%3", 1, ""},
        {"-7%3", -1, ""},
        {"-7/2", -3, ""},
        {"2>=2", 1, ""},
        {"1>=2", 0, ""},
        {"3<=2", 0, ""},
        {"2<=2", 1, ""},
        {"2==2", 1, ""},
        {"2=2", 1, ""},
        {"2=3", 0, ""},
        {"3>2", 1, ""},
        {"3<2", 0, ""},
        {"1:0", 1, ""},
        {"0:0", 0, ""},
        {"1&0", 0, ""},
        {"2&3", 1, ""},
        {"1*=0", 1, ""},  // *= acts as ':'
        {"5-=5", 1, ""},  // -= acts as '='
        {"1<>2", 0, ""},  // the later operator replaces the earlier
        // conditions
        {"n", 1, ""},
        {"t", 0, ""},
        {"e", 0, ""},
        {"o", 0, ""},
        {"!n", 0, ""},
        {"!t", 1, ""},
        {"!e", 1, ""},
        {"!!e", 0, ""},
        {"!!!5", 0, ""},
        {"nroff", 1, "roff"},  // only the n is consumed
        {"", 0, ""},
        {"!", 1, ""},
        // string comparison
        {"'abc'abc'", 1, ""},
        {"'abc'abd'", 0, ""},
        {"'a b'a b' x", 1, " x"},
        {"''''", 1, "'"},  // two empty strings and one more delimiter
        {"'ab'abc'", 0, ""},
        {"\"x\"x\"", 1, ""},
        {"!'a'b'", 1, ""},
        {"'\\(em'---'", 1, ""},
        {"'\\*(lq'``'", 1, ""},
        {"\\(bua\\(bua\\(bu", 1, ""},
        {"\\(bua\\(bub\\(bu x", 0, " x"},
        {"\nab\nab\n.", 1, "."},
        {"\x01" "a\x01" "a\x01", 1, ""},
        {"\xe9" "a\xe9" "b\xe9", 0, ""},
    };
    for (const expression_case &c : cases) {
        SCOPED_TRACE(c.text);
        evaluation e = evaluate(c.text);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.rest, c.rest);
    }
    // Holds for the whole table: even division by zero and the odd operator pairs are accepted
    // without a message.
    EXPECT_EQ(err, "");
}

TEST_F(Expressions, EscapesGiveOperands)
{
    // The register's value takes the place of a number, sign included, so -\ny with y at -3 gives
    // 3. An undefined register counts as 0.
    define_register('x', 'x', 4);
    define_register('y', ' ', -3);
    EXPECT_EQ(evaluate("\\n(xx*2").value, 8);
    EXPECT_EQ(evaluate("\\n(xxu+1").value, 5);  // a unit behind an escape is passed
    EXPECT_EQ(evaluate("-\\ny").value, 3);
    EXPECT_EQ(evaluate("\\w'abc'u").value, 3);
    EXPECT_EQ(evaluate("\\w'abc'=3").value, 1);
    EXPECT_EQ(evaluate("\\n(zz").value, 0);
}

TEST_F(Expressions, UnknownOperatorIsReported)
{
    // An operator followed by = is turned into the character 16 places higher, and that is what
    // the message shows: + (43) becomes ; (59) and / (47) becomes ?. By the same step *= becomes :
    // and -= becomes =, which are known operators. The left operand stays as the result.
    evaluation e = evaluate("1+=2");
    EXPECT_EQ(e.value, 1);
    EXPECT_EQ(err, "parvane: Unknown operator ;.\n");

    err.clear();
    e = evaluate("2(3)");  // two operands with nothing between them
    EXPECT_EQ(e.value, 2);
    // The operator printed here is a zero byte, so the expected text needs its length: 26
    // characters up to the operator, then the zero, the dot and the newline make 29.
    EXPECT_EQ(err, std::string("parvane: Unknown operator \0.\n", 29));

    err.clear();
    EXPECT_EQ(evaluate("6/=2").value, 6);
    EXPECT_EQ(err, "parvane: Unknown operator ?.\n");
}

TEST_F(Expressions, LargeNumbersAreClampedNotOverflowed)
{
    // INT_MIN has no positive counterpart in int, so negating this register has to clamp to
    // INT_MAX.
    define_register('m', 'n', INT_MIN);
    // Besides sums and products the rows cover the smallest int divided by -1, in / and in %,
    // which is undefined for int in C++ when done directly.
    const expression_case cases[] = {
        {"2147483647+1", INT_MAX, ""},
        {"99999999999999999999999", INT_MAX, ""},
        {"-99999999999999999999999", INT_MIN, ""},
        {"-2147483647-2", INT_MIN, ""},
        {"-2147483648/-1", INT_MAX, ""},
        {"-2147483648%-1", 0, ""},
        {"2147483647*2147483647", INT_MAX, ""},
        {"-2147483647*2147483647", INT_MIN, ""},
        {"2147483647i", INT_MAX, ""},
        {"-\\n(mn", INT_MAX, ""},
        {"\\n(mn-1", INT_MIN, ""},
    };
    for (const expression_case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(evaluate(c.text).value, c.value);
    }
}

TEST_F(Expressions, StringComparisonRunsThroughTheInterpreter)
{
    // The strings are rendered one after the other, with their side
    // effects: the second bold switch finds the font already bold.
    EXPECT_EQ(evaluate("'\\fBa'\\fBa'").value, 0);
    // The font set inside the first comparison is still in force, which the next one depends on:
    // its first \fR closes the bold, its second finds nothing to close, and the strings differ
    // again.
    EXPECT_EQ(parvane::current_font, 2);
    EXPECT_EQ(evaluate("'\\fRa'\\fRa'").value, 0);
    EXPECT_EQ(evaluate("'a'\\fBa\\fR'").value, 0);
}

TEST_F(Expressions, CutOffTextEndsTheExpression)
{
    // Whatever is cut off, the scan has to use up the text and stop at the zero, without waiting
    // for a delimiter or parenthesis that never comes.
    const char *cut[] = {"'",     "'abc",  "'abc'",   "'abc'ab", "\\(",      "\\(b",    "\\(bu",
                         "\\(bua", "\\(bua\\(b", "\\(bua\\(bua", "(", "(((1", "1+", "\\w'ab",
                         "\\n(",  "2.",     "!'a'",    "\\"};
    for (const char *c : cut) {
        SCOPED_TRACE(c);
        evaluation e = evaluate(c);
        EXPECT_EQ(e.rest, "");
    }
    // The end of the text serves as the missing last delimiter, so the two strings still compare
    // equal.
    EXPECT_EQ(evaluate("'abc'abc").value, 1);
    EXPECT_EQ(evaluate("(((1").value, 1);
}

// Nesting by parentheses is bounded; runs of negations are counted.
// Neither exhausts the stack nor takes quadratic time.
TEST_F(Expressions, LongRunsOfNesting)
{
    const std::size_t n = 100000;
    EXPECT_EQ(evaluate(std::string(n, '(') + "1").rest, "");
    // Only the remaining text is checked: even beyond the nesting bound the whole group has to be
    // passed, closing parentheses included.
    EXPECT_EQ(evaluate(std::string(n, '(') + "1" + std::string(n, ')') + " x").rest, " x");
    // The count n is even, so the negations cancel and 0 stays 0; one more turns it into 1. With
    // no operand behind the run, 0 is assumed.
    EXPECT_EQ(evaluate(std::string(n, '!') + "0").value, 0);
    EXPECT_EQ(evaluate(std::string(n + 1, '!') + "0").value, 1);
    EXPECT_EQ(evaluate(std::string(n, '!')).value, 0);
    EXPECT_EQ(evaluate(std::string(n, '(') + std::string(n, '!')).rest, "");
    // Alternates the two so that no run of negations is longer than one and each has a parenthesis
    // in front of it.
    std::string mixed;
    for (std::size_t i = 0; i < n / 2; i++)
        mixed += "(!";
    EXPECT_EQ(evaluate(mixed + "0").rest, "");
    // Within the bound the value comes through every level.
    EXPECT_EQ(evaluate(std::string(50, '(') + "2" + std::string(50, ')') + "+1").value, 3);
}

TEST(ConditionsInAPage, ChooseTheLinesThatRun)
{
    // The width of abc is 3, so the .ie branch runs and the .el line is dropped. The last
    // condition is reported as an error but still yields its left operand 1, so its line is shown.
    std::string page =
        ".TH X 1\n"
        ".ds Nm \\fBtool\\fR\n"
        ".if n term\n"
        ".if t typeset\n"
        ".ie \\w'abc'>2 wide\n"
        ".el narrow\n"
        ".if '\\*(Nm'\\fBtool\\fR' same\n"
        ".if \"\\(em\"---\" dash\n"
        ".if 1+2*3=9 left\n"
        ".if 1+=2 reported\n";
    parvane::conversion_result r = parvane::convert({}, page);
    EXPECT_EQ(parvane_test::body_of(r.out), "\n\nterm\n\nwide\n\nsame\ndash\nleft\nreported\n<P>\n\n");
    EXPECT_EQ(r.err, "parvane: Unknown operator ;.\n");
}

TEST(ConditionsInAPage, CommentEndsAnExpressionWithoutTakingTheNextLine)
{
    // The increment of the first .nr stops at the comment; the second .nr
    // is a request of its own.
    std::string page =
        ".TH X 1\n"
        ".nr a 0 \\\" no increment here\n"
        ".nr b 5\n"
        ".if \\nb=5 kept\n";
    parvane::conversion_result r = parvane::convert({}, page);
    // The word is shown only if b is 5. Had the first .nr read on past its comment, the second
    // would have been lost and the condition would be false.
    EXPECT_EQ(parvane_test::body_of(r.out), "\n\n\nkept\n<P>\n\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
