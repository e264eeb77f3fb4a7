// Numeric expressions and conditions: negation, the formatter-mode
// conditions, string comparison and strictly left-to-right arithmetic.
#include "expressions.h"

#include <climits>
#include <string>
#include <string_view>

#include "escapes.h"
#include "long_names.h"
#include "platform.h"
#include "scan.h"
#include "nesting.h"
#include "state.h"

namespace parvane {

namespace {

// Parenthesised sub-expressions nest by recursion.  One nested deeper than
// this many levels is passed over without interpretation (its value is 0),
// so that a run of opening parentheses cannot exhaust the stack.
constexpr int max_expression_depth = 100;
int expression_depth = 0;

// The operator that replaces the value by the next operand.
constexpr int op_assign = 1;
// A number's integer part stops growing here; the operand is clamped anyway.
constexpr long long number_ceiling = 1'000'000'000'000LL;

int clamp_to_int(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool is_white(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

bool is_operator(char ch)
{
    switch (ch) {
    case '%': case '&': case '*': case '+': case '-': case '/':
    case ':': case '<': case '=': case '>':
        return true;
    default:
        return false;
    }
}

bool is_string_delimiter(const char *c)
{
    unsigned char ch = static_cast<unsigned char>(c[0]);
    return ch == '\'' || ch == '"' || ch < 32 || ch > 127 || (ch == '\\' && c[1] == '(');
}

// Steps over up to n characters, never past the end of the text.
char *advance(char *p, int n)
{
    while (n-- > 0 && *p)
        p++;
    return p;
}

char *find_char(char *p, char ch)
{
    while (*p && *p != ch)
        p++;
    return p;
}

// Renders one string of a comparison: the text from `start` to `end` is
// scanned as one line into `html`.
void render_compared(char *start, char *end, std::string &html)
{
    if (*end == 0) {
        scan_troff(start, 1, &html);  // no closing delimiter: up to the end
        return;
    }
    char saved = *end;
    *end = '\n';
    scan_troff(start, 1, &html);
    *end = saved;
}

// 'one'two': 1 when both strings render to the same HTML.  A special
// character \(xy serves as a four-character delimiter.
char *compare_strings(char *c, int *result)
{
    bool special = c[0] == '\\';
    int width = special ? 4 : 1;
    char delimiter = c[0];

    char *first = advance(c, width);
    char *first_end = find_char(first, delimiter);
    std::string one;
    render_compared(first, first_end, one);

    char *second = advance(first_end, width);
    char *second_end = find_char(second, delimiter);
    std::string two;
    render_compared(second, second_end, two);

    *result = one == two;
    return advance(second_end, width);
}

// A parenthesised sub-expression nested too deep: passed over up to its
// closing parenthesis, or to the white space or end that ends the whole.
char *pass_over_parenthesised(char *c)
{
    int level = 1;
    while (*c && !is_white(*c)) {
        if (*c == '\\' && c[1]) {
            c += 2;
            continue;
        }
        if (*c == '(')
            level++;
        else if (*c == ')' && --level == 0)
            return c + 1;
        c++;
    }
    return c;
}

void report_unknown_operator(int op)
{
    char message[] = "parvane: Unknown operator ?.\n";
    constexpr std::size_t at = sizeof "parvane: Unknown operator " - 1;
    message[at] = static_cast<char>(op);
    platform::write_stderr(std::string_view(message, sizeof message - 1));
}

long long apply_operator(int op, long long value, long long operand)
{
    switch (op) {
    case op_assign: return operand;
    case '+': return value + operand;
    case '-': return value - operand;
    case '*': return value * operand;
    case '/': return operand ? value / operand : value;
    case '%': return operand ? value % operand : value;
    case '&': return value && operand;
    case ':': return value || operand;
    case '<': return value < operand;
    case '>': return value > operand;
    case '=':
    case '=' + 16: return value == operand;
    case '<' + 16: return value <= operand;
    case '>' + 16: return value >= operand;
    default:
        report_unknown_operator(op);
        return value;
    }
}

// A number with an optional fraction and unit letter, rounded half up;
// the unit 'i' (inch) counts ten character cells.
char *scan_number(char *c, long long *number)
{
    long long whole = 0;
    while (is_digit(*c)) {
        if (whole < number_ceiling)
            whole = whole * 10 + (*c - '0');
        c++;
    }
    int tenths = 0;
    int hundredths = 0;
    if (*c == '.') {
        c++;
        for (int place = 0; is_digit(*c); place++, c++) {
            if (place == 0)
                tenths = *c - '0';
            else if (place == 1)
                hundredths = *c - '0';
        }
    }
    if (*c == 'i') {
        *number = whole * 10 + tenths + (hundredths >= 5);
        return c + 1;
    }
    if (is_letter(*c))
        c++;
    *number = whole + (tenths >= 5);
    return c;
}

// A macro argument in an expression (".RS \\$1" in a macro) stands for its
// text, which is read as an expression of its own rather than shown.
char *macro_argument_operand(char *digit, int *operand)
{
    std::size_t slot = static_cast<std::size_t>(*digit - '1');
    *operand = 0;
    if (slot < argument->size() && !(*argument)[slot].empty()) {
        std::string text = (*argument)[slot];
        text += '\0';
        scan_expression(text.data(), operand);
    }
    return digit + 1;
}

// Reads from left to right, with no precedence among the operators.
char *scan_arithmetic(char *c, int *result)
{
    long long value = 0;
    int op = op_assign;
    int sign = 1;
    while (*c && !is_white(*c)) {
        long long operand;
        // A comment ends the expression like the end of its line would:
        // read as an escape it would take the newline and the next line.
        if (c[0] == '\\' && c[1] == '"')
            break;
        if (*c == ')') {
            c++;
            break;
        }
        if (*c == '(') {
            int inner = 0;
            c = scan_expression(c + 1, &inner);
            operand = inner;
        } else if (*c == '-' && op) {
            sign = -1;
            c++;
            continue;
        } else if (is_operator(*c)) {
            op = static_cast<unsigned char>(*c);
            c++;
            if (*c == '=') {
                op += 16;
                c++;
            }
            continue;
        } else if (*c == '.' || is_digit(*c)) {
            c = scan_number(c, &operand);
        } else if (*c == '\\' && c[1] == '$' && argument && c[2] >= '1' && c[2] <= '9') {
            int inner = 0;
            c = macro_argument_operand(c + 2, &inner);
            operand = inner;
            if (is_letter(*c))
                c++;  // a unit
        } else if (*c == '\\') {
            c = scan_escape(c + 1);
            operand = intresult;
            if (is_letter(*c))
                c++;  // a unit
        } else {
            c++;
            continue;
        }
        value = clamp_to_int(apply_operator(op, value, clamp_to_int(sign * operand)));
        sign = 1;
        op = 0;
    }
    *result = static_cast<int>(value);
    return c;
}

// The conditions "r name" (a register of that name exists) and "d name" (a
// string or macro of that name exists); the name may follow the letter
// directly or after blanks, and runs to the next blank.
char *name_exists(char *c, int *result)
{
    char kind = *c++;
    while (*c == ' ' || *c == '\t')
        c++;
    char *end = c;
    while (*end && !is_white(*end))
        end++;
    int code = find_name_code(std::string_view(c, static_cast<std::size_t>(end - c)));
    if (kind == 'r')
        *result = intdef.find(code) != nullptr;
    else
        *result = strdef.find(code) != nullptr || defdef.find(code) != nullptr;
    return end;
}

// The expression without its leading negations.
char *scan_term(char *c, int *result)
{
    if (*c == 0) {
        *result = 0;
        return c;
    }
    if (*c == 'n') {
        *result = nroff;
        return c + 1;
    }
    if (*c == 't') {
        *result = 1 - nroff;
        return c + 1;
    }
    if (*c == 'r' || *c == 'd')
        return name_exists(c, result);
    if (is_string_delimiter(c))
        return compare_strings(c, result);
    return scan_arithmetic(c, result);
}

}  // namespace

char *scan_expression(char *c, int *result)
{
    if (expression_depth >= max_expression_depth) {
        *result = 0;
        return pass_over_parenthesised(c);
    }
    nesting_level level(expression_depth);
    // A run of '!' negates the rest as many times: counted, not nested.
    long long negations = 0;
    while (*c == '!') {
        negations++;
        c++;
    }
    int value = 0;
    c = scan_term(c, &value);
    if (negations)
        value = negations % 2 ? value == 0 : value != 0;
    *result = value;
    return c;
}

}  // namespace parvane
