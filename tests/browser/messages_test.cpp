// The message catalogue, its conversions, and the reporting functions.
#include "catalogue_text.h"
#include "gripes.h"
#include "messages.h"
#include "options.h"
#include "shift_jis.h"
#include "tovik_test.h"
#include "util.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The allocation-failure test needs the allocator to answer a request it
// cannot meet with null, as the C library does, rather than stop.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

using namespace tovik;
using tovik_test::capture;
using tovik_test::sjis;
using tovik_test::utf8;

class messages : public tovik_test::fresh_browser {};

TEST_F(messages, every_message_decodes_to_its_catalogue_text)
{
    EXPECT_TRUE(msg[0].empty());
    for (int n = 1; n <= 76; ++n)
        EXPECT_EQ(utf8(getmsg(n)), catalogue_text[static_cast<std::size_t>(n)]) << "message " << n;
}

TEST_F(messages, refusals_decode_to_their_texts)
{
    for (std::size_t n = 0; n < refusal_msg.size(); ++n)
        EXPECT_EQ(utf8(refusal_msg[n]), refusal_text[n]) << "refusal " << n;
}

// Bytes written out by hand, independent of any converter: a trail byte
// 0x5c (the second byte of 表) must come through as it is.
TEST_F(messages, catalogue_holds_shift_jis_bytes)
{
    EXPECT_EQ(getmsg(8), "\x82\xc7\x82\xcc\x83\x7d\x83\x6a\x83\x85\x83\x41\x83\x8b\x82\xf0\x95\x5c\x8e\xa6"
                         "\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x3f\x0a");
    EXPECT_EQ(getmsg(23), "\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8d\x73\x82\xaa\x92\xb7"
                          "\x89\xdf\x82\xac\x82\xdc\x82\xb7\x81\x42\x0a");
    EXPECT_EQ(getmsg(60), "[-m system] ");
    EXPECT_EQ(getmsg(44), "is_newer() = %d\n");
}

// At a locale whose messages are in UTF-8 the whole catalogue reads in UTF-8,
// converted from its Shift_JIS bytes; the bytes stay as they are otherwise.
TEST_F(messages, a_utf8_locale_gets_every_message_in_utf8)
{
    tovik_test::scoped_env lang("LANG", "ja_JP.UTF-8");
    for (int n = 1; n <= 76; ++n)
        EXPECT_EQ(getmsg(n), catalogue_text[static_cast<std::size_t>(n)]) << "message " << n;
    for (std::size_t n = 0; n < refusal_text.size(); ++n)
        EXPECT_EQ(getrefusal(n), refusal_text[n]) << "refusal " << n;
    auto result = capture([] { gripe(9, "ls", "3"); });
    EXPECT_EQ(result.out, "セクション 3 には ls のマニュアルはありません。\n");

    // Decided once for the run: a later change of the locale changes nothing.
    tovik_test::scoped_env c("LC_ALL", "C");
    EXPECT_EQ(getmsg(8), catalogue_text[8]);
    tovik::reset_state();
    EXPECT_EQ(getmsg(8), msg[8]);
}

TEST_F(messages, shift_jis_outside_the_catalogue_reads_as_replacement_characters)
{
    struct decoding {
        std::string in, out;
    };
    const std::vector<decoding> cases = {
        {"plain ASCII\n", "plain ASCII\n"},
        {"\xb1\xdf", "\xef\xbd\xb1\xef\xbe\x9f"},          // half-width katakana
        {"\x95\x5c", "\xe8\xa1\xa8"},                          // a trail byte that is a backslash in ASCII
        {"\x88\x9f", "\xef\xbf\xbd"},                          // a character the catalogue does not use
        {"\x82", "\xef\xbf\xbd"},                               // a lead byte at the end
        {"\x82\x0a", "\xef\xbf\xbd\n"},                        // a lead byte without its trail
        {"\xfd\xff", "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const decoding &each : cases)
        EXPECT_EQ(shift_jis_to_utf8(each.in), each.out) << each.in;
}

TEST_F(messages, conversions_are_filled_in_order_or_by_position)
{
    struct formatting {
        std::string format;
        std::vector<message_arg> args;
        std::string expected;
    };
    const std::vector<formatting> cases = {
        {"%s and %s", {"a", "b"}, "a and b"},
        {"%2$s before %1$s", {"name", "3"}, "3 before name"},
        {"%d bytes", {-42}, "-42 bytes"},
        {"%d bytes", {std::size_t{18446744073709551615u}}, "18446744073709551615 bytes"},
        {"mode %o", {0644}, "mode 644"},
        {"100%% sure", {}, "100% sure"},
        {"missing: [%s]", {}, "missing: []"},
        {"odd: %q %s", {"x"}, "odd: %q x"},
        {"trailing %", {}, "trailing %"},
        {"null: %s", {static_cast<const char *>(nullptr)}, "null: (null)"},
    };
    for (const formatting &each : cases)
        EXPECT_EQ(format_message(each.format, each.args), each.expected) << each.format;
}

TEST_F(messages, message_9_names_the_section_before_the_page)
{
    auto result = capture([] { gripe(9, "ls", "3"); });
    EXPECT_EQ(utf8(result.out), "セクション 3 には ls のマニュアルはありません。\n");
    EXPECT_FALSE(result.exit_status);
}

TEST_F(messages, invalid_numbers_end_the_run_with_the_internal_error_line)
{
    for (int n : {0, 77, -1, 1000}) {
        auto result = capture([n] { gripe(n, "x"); });
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, "man: internal error - cannot find message " + std::to_string(n) + "\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(messages, fatal_writes_the_program_name_and_ends_with_status_1)
{
    opt.progname = "tovik";
    auto result = capture([] { fatal(4, "-f", "-k"); });
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "tovik: " + sjis("-f オプションと -k オプションは同時に使用できません。\n"));
    EXPECT_EQ(result.out, "");
}

TEST_F(messages, allocation_failure_reports_the_size_and_ends_the_run)
{
    opt.progname = "tovik";
    const std::size_t huge = SIZE_MAX / 2;
    auto result = capture([huge] { std::free(my_malloc(huge)); });
    EXPECT_EQ(result.exit_status, 1);
    // The sanitizer's allocator may add a warning line of its own first.
    const std::string expected =
        "tovik: " + sjis("メモリが足りません。- " + std::to_string(huge) + " バイトが確保できません。\n");
    EXPECT_TRUE(result.err.ends_with(expected)) << result.err;

    char *copy = my_strdup("ls.1");
    EXPECT_STREQ(copy, "ls.1");
    std::free(copy);
}

TEST_F(messages, program_name_is_the_part_after_the_last_slash)
{
    EXPECT_EQ(mkprogname("/usr/bin/tovik"), "tovik");
    EXPECT_EQ(mkprogname("manpath"), "manpath");
    EXPECT_EQ(mkprogname("c:\\bin\\tovik.exe"), "c:\\bin\\tovik.exe");
    EXPECT_EQ(mkprogname("dir/"), "");
}

} // namespace
