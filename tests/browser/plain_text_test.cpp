// The plain text made of a formatter's terminal output for pipes.
#include "plain_text.h"

#include <gtest/gtest.h>

namespace {

using tovik::plain_text_filter;

std::string filtered_whole(const std::string &text)
{
    plain_text_filter filter;
    std::string out = filter.filter(text);
    return out + filter.finish();
}

// The same text handed over one byte at a time: a sequence cut in two is
// the same sequence.
std::string filtered_bytewise(const std::string &text)
{
    plain_text_filter filter;
    std::string out;
    for (char c : text)
        out += filter.filter(std::string(1, c));
    return out + filter.finish();
}

TEST(plain_text, overstrikes_and_escape_sequences_are_taken_out)
{
    struct filtering {
        std::string in, out;
    };
    const std::vector<filtering> cases = {
        {"N\bNA\bAM\bME\bE\n", "NAME\n"},
        {"_\bi_\bt\n", "it\n"},
        {"_\bB\bB\n", "B\n"},
        {"\xe6\x97\xa5\b\xe6\x97\xa5 _\b\xe6\x97\xa5\n", "\xe6\x97\xa5 \xe6\x97\xa5\n"},
        {"+\bo item\n", "o item\n"},
        {"\b\bstart\n", "start\n"},
        {"\x1b[1mbold\x1b[0m \x1b[4;31mred\x1b[m\n", "bold red\n"},
        {"\x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\\n", "link\n"},
        {"\x1b]0;title\x07text\n", "text\n"},
        {"\x1b(Bplain\x1b" "7\n", "plain\n"},
        {"no newline at the end", "no newline at the end"},
        {"tab\tand\rreturn\n", "tab\tand\rreturn\n"},
    };
    for (const filtering &each : cases) {
        EXPECT_EQ(filtered_whole(each.in), each.out) << each.in;
        EXPECT_EQ(filtered_bytewise(each.in), each.out) << each.in;
    }
}

} // namespace
