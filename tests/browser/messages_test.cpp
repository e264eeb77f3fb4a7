// The message catalogues, the language and encoding that the locale picks,
// their conversions, and the reporting functions.
#include "catalogue_english.h"
#include "catalogue_text.h"
#include "gripes.h"
#include "messages.h"
#include "options.h"
#include "shift_jis.h"
#include "tovik_test.h"
#include "util.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// A Japanese locale whose codeset is not UTF-8 gets the catalogue's own
// Shift_JIS bytes.
class japanese_messages : public messages {
protected:
    void SetUp() override
    {
        messages::SetUp();
        lang = std::make_unique<tovik_test::scoped_env>("LANG", "ja_JP.SJIS");
    }
    void TearDown() override
    {
        lang.reset();
        messages::TearDown();
    }
    std::unique_ptr<tovik_test::scoped_env> lang;
};

TEST_F(japanese_messages, every_message_decodes_to_its_catalogue_text)
{
    EXPECT_TRUE(msg[0].empty());
    for (int n = 1; n <= 76; ++n)
        EXPECT_EQ(utf8(getmsg(n)), catalogue_text[static_cast<std::size_t>(n)]) << "message " << n;
}

TEST_F(japanese_messages, refusals_decode_to_their_texts)
{
    for (std::size_t n = 0; n < refusal_msg.size(); ++n) {
        EXPECT_EQ(utf8(refusal_msg[n]), refusal_text[n]) << "refusal " << n;
        EXPECT_EQ(getrefusal(n), refusal_msg[n]) << "refusal " << n;
    }
}

// Bytes written out by hand, independent of any converter: a trail byte
// 0x5c (the second byte of 表) must come through as it is.
TEST_F(japanese_messages, catalogue_holds_shift_jis_bytes)
{
    EXPECT_EQ(getmsg(8), "\x82\xc7\x82\xcc\x83\x7d\x83\x6a\x83\x85\x83\x41\x83\x8b\x82\xf0\x95\x5c\x8e\xa6"
                         "\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x3f\x0a");
    EXPECT_EQ(getmsg(23), "\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8d\x73\x82\xaa\x92\xb7"
                          "\x89\xdf\x82\xac\x82\xdc\x82\xb7\x81\x42\x0a");
    EXPECT_EQ(getmsg(60), "[-m system] ");
    EXPECT_EQ(getmsg(44), "is_newer() = %d\n");
}

// The language comes from LC_ALL, else LC_MESSAGES, else LANG (an empty
// value counts as unset): Japanese for a locale whose name begins with
// "ja", in UTF-8 when its codeset is UTF-8 and in Shift_JIS otherwise;
// English for every other locale and for none.
TEST_F(messages, the_locale_for_messages_picks_the_catalogue)
{
    struct choice {
        tovik_test::env_list env;
        message_language language;
    };
    const std::vector<choice> cases = {
        {{}, message_language::english},
        {{{"LANG", "C"}}, message_language::english},
        {{{"LANG", "C.UTF-8"}}, message_language::english},
        {{{"LANG", "POSIX"}}, message_language::english},
        {{{"LANG", "de_DE.UTF-8"}}, message_language::english},
        {{{"LANG", "ja_JP.UTF-8"}}, message_language::japanese_utf8},
        {{{"LANG", "ja_JP.utf8"}}, message_language::japanese_utf8},
        {{{"LANG", "ja_JP.SJIS"}}, message_language::japanese_shift_jis},
        {{{"LANG", "ja_JP.eucJP"}}, message_language::japanese_shift_jis},
        {{{"LANG", "ja"}}, message_language::japanese_shift_jis},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "C"}}, message_language::english},
        {{{"LANG", "C"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, message_language::japanese_utf8},
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, message_language::english},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ja_JP.UTF-8"}}, message_language::japanese_utf8},
        {{{"LC_CTYPE", "ja_JP.UTF-8"}}, message_language::english},
    };
    for (const choice &each : cases) {
        std::vector<std::unique_ptr<tovik_test::scoped_env>> set;
        for (const auto &[name, value] : each.env)
            set.push_back(std::make_unique<tovik_test::scoped_env>(name, value));
        tovik::reset_state();
        getmsg(1);
        EXPECT_EQ(catalogue.language, each.language) << (each.env.empty() ? "no locale" : each.env.back().second);
    }
}

TEST_F(messages, english_messages_without_a_locale)
{
    for (int n = 1; n <= 76; ++n)
        EXPECT_EQ(getmsg(n), english_catalogue[static_cast<std::size_t>(n)]) << "message " << n;
    for (std::size_t n = 0; n < english_refusals.size(); ++n)
        EXPECT_EQ(getrefusal(n), english_refusals[n]) << "refusal " << n;
    EXPECT_EQ(capture([] { gripe(10, "nosuch"); }).err, "No manual entry for nosuch\n");
    EXPECT_EQ(capture([] { gripe(9, "ls", "3"); }).err, "No manual entry for ls in section 3\n");
}

// The conversions of a text, in order, with their positions: what the
// callers of a message hand it must fit both languages.
std::vector<std::string> conversions_of(std::string_view text)
{
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        std::size_t end = text.find_first_of("sdouxc%", i + 1);
        if (end == std::string_view::npos)
            break;
        if (text[end] != '%')
            found.emplace_back(text.substr(i, end - i + 1));
        i = end;
    }
    return found;
}

// A text without positions fills its conversions in order: the same as
// "%1$", "%2$" and so on.
std::vector<std::string> by_position(std::vector<std::string> conversions)
{
    for (std::size_t i = 0; i < conversions.size(); ++i)
        if (conversions[i].find('$') == std::string::npos)
            conversions[i] = "%" + std::to_string(i + 1) + "$" + conversions[i].substr(1);
    std::sort(conversions.begin(), conversions.end());
    return conversions;
}

TEST_F(messages, both_catalogues_take_the_same_values)
{
    EXPECT_TRUE(english_catalogue[0].empty());
    for (std::size_t n = 1; n < english_catalogue.size(); ++n) {
        EXPECT_FALSE(english_catalogue[n].empty()) << "message " << n;
        EXPECT_EQ(by_position(conversions_of(english_catalogue[n])), by_position(conversions_of(catalogue_text[n])))
            << "message " << n;
    }
    for (std::size_t n = 0; n < english_refusals.size(); ++n)
        EXPECT_EQ(conversions_of(english_refusals[n]), conversions_of(refusal_text[n])) << "refusal " << n;
    // Every English text is ASCII, so any terminal shows it.
    for (std::string_view text : english_catalogue)
        for (char c : text)
            EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << text;
}

// At a Japanese locale whose messages are in UTF-8 the whole catalogue reads
// in UTF-8, converted from its Shift_JIS bytes.
TEST_F(messages, a_japanese_utf8_locale_gets_every_message_in_utf8)
{
    tovik_test::scoped_env lang("LANG", "ja_JP.UTF-8");
    for (int n = 1; n <= 76; ++n)
        EXPECT_EQ(getmsg(n), catalogue_text[static_cast<std::size_t>(n)]) << "message " << n;
    for (std::size_t n = 0; n < refusal_text.size(); ++n)
        EXPECT_EQ(getrefusal(n), refusal_text[n]) << "refusal " << n;
    auto result = capture([] { gripe(9, "ls", "3"); });
    EXPECT_EQ(result.err, "セクション 3 には ls のマニュアルはありません。\n");
    EXPECT_EQ(result.out, "");

    // Decided once for the run: a later change of the locale changes nothing.
    tovik_test::scoped_env c("LC_ALL", "C");
    EXPECT_EQ(getmsg(8), catalogue_text[8]);
    tovik::reset_state();
    EXPECT_EQ(getmsg(8), english_catalogue[8]);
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

TEST_F(japanese_messages, message_9_names_the_section_before_the_page)
{
    auto result = capture([] { gripe(9, "ls", "3"); });
    EXPECT_EQ(utf8(result.err), "セクション 3 には ls のマニュアルはありません。\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(result.exit_status);
}

// Diagnostics go to standard error, after what standard output holds; the
// help and the version, when asked for, to standard output.
TEST_F(messages, gripes_go_to_standard_error_and_tells_to_standard_output)
{
    auto result = capture([] {
        std::fputs("page text\n", stdout);
        gripe(8);
        tell(13, "tovik", "1.0");
    });
    EXPECT_EQ(result.err, "Which manual page do you want?\n");
    EXPECT_EQ(result.out, "page text\ntovik 1.0\n");
    auto refused = capture([] { refuse(long_name, 4095, "x"); });
    EXPECT_EQ(refused.err, "file name longer than 4095 bytes, not opened:\n  x\n");
    EXPECT_EQ(refused.out, "");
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
    EXPECT_EQ(result.err, "tovik: -f and -k cannot be used together\n");
    EXPECT_EQ(result.out, "");

    tovik_test::scoped_env lang("LANG", "ja_JP.SJIS");
    tovik::reset_state();
    opt.progname = "tovik";
    auto japanese = capture([] { fatal(4, "-f", "-k"); });
    EXPECT_EQ(japanese.err, "tovik: " + sjis("-f オプションと -k オプションは同時に使用できません。\n"));
}

TEST_F(japanese_messages, allocation_failure_reports_the_size_and_ends_the_run)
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
