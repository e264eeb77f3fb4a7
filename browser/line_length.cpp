/*
 * Picks the output width from the environment, the terminal or a default, and turns it into
 * formatter options. get_line_length comes first, as the width functions read the line_length it
 * sets.
 */
#include "line_length.h"

#include "options.h"
#include "platform.h"

#include <climits>
#include <string>

namespace tovik {

int line_length = default_line_length;

namespace {

// The decimal number at the start of text, after blanks and a sign, as atoi
// reads it; values beyond an int are held at its limits.
int leading_number(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // Once value passes INT_MAX, further digits are skipped unadded, so it cannot overflow;
    // "12abc" gives 12 and "abc" gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= INT_MAX)
            value = value * 10 + (text[i] - '0');
    if (value > INT_MAX)
        return negative ? INT_MIN : INT_MAX;
    return static_cast<int>(negative ? -value : value);
}

} // namespace

void get_line_length()
{
    line_length = default_line_length;
    if (opt.preformat)
        return;
    // MANWIDTH wins over COLUMNS; a value that is zero, negative or not a number falls through to
    // the next source.
    for (const char *variable : {"MANWIDTH", "COLUMNS"}) {
        if (auto value = platform::getenv(variable)) {
            int width = leading_number(*value);
            if (width > 0) {
                line_length = width;
                return;
            }
        }
    }
    if (platform::stdout_is_terminal())
        if (std::optional<int> width = platform::terminal_width())
            line_length = *width;
}

int setll()
{
    if (opt.do_troff)
        return 0;
    // Zero means that no length is passed on, so these widths leave the formatter its own.
    if (line_length >= 66 && line_length <= 80)
        return 0;
    return static_cast<int>(static_cast<long long>(line_length) * 9 / 10);
}

std::optional<int> formatter_line_length()
{
    // Only zero matters here: for width 100 setll gives 90, yet the result is 98.
    if (setll() == 0)
        return std::nullopt;
    return line_length > 2 ? line_length - 2 : line_length;
}

std::string line_length_options()
{
    std::optional<int> length = formatter_line_length();
    if (!length)
        return {};
    const std::string n = std::to_string(*length);
    return " -rLL=" + n + "n -rLT=" + n + "n";
}

std::optional<std::string> setpl()
{
    if (opt.do_troff)
        return std::nullopt;
    // A page of 1100 inches lets ordinary text run on without page breaks.
    return std::string(".pl 1100i");
}

} // namespace tovik
