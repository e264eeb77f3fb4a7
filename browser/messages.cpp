/*
 * Supplies message texts in the language of the run and fills in their conversions. getmsg and
 * getrefusal both settle the language through decide_language on first use and then return views
 * into tables that last as long as the process. format_message is independent of that choice: it
 * scans a text and lets each message_arg write itself for the conversion letter it meets.
 */
#include "messages.h"

#include "catalogue_english.h"
#include "gripes.h"
#include "platform.h"
#include "shift_jis.h"

#include <cstdio>

namespace tovik {

catalogue_state catalogue;

message_language language_of_locale(std::string_view locale, bool utf8)
{
    // Only the first two letters count, so "ja" and "ja_JP" are alike.
    if (!locale.starts_with("ja"))
        return message_language::english;
    return utf8 ? message_language::japanese_utf8 : message_language::japanese_shift_jis;
}

namespace {

// Decides the language on first use; a Japanese catalogue in UTF-8 is
// converted then, whole.
void decide_language()
{
    if (catalogue.decided)
        return;
    catalogue.language = language_of_locale(platform::message_locale(),
                                            platform::message_character_set() == platform::character_set::utf8);
    // Only this language fills texts and refusals; the other two are served straight from their
    // constant tables, and the arrays stay empty.
    if (catalogue.language == message_language::japanese_utf8) {
        for (std::size_t n = 0; n < msg.size(); ++n)
            catalogue.texts[n] = shift_jis_to_utf8(msg[n]);
        for (std::size_t n = 0; n < refusal_msg.size(); ++n)
            catalogue.refusals[n] = shift_jis_to_utf8(refusal_msg[n]);
    }
    catalogue.decided = true;
}

} // namespace

std::string_view getmsg(int n)
{
    // Entry 0 exists but is refused, which leaves 1 to 76 of the 77 entries.
    if (n < 1 || n >= static_cast<int>(msg.size())) {
        std::fprintf(stderr, "man: internal error - cannot find message %d\n", n);
        exit_process(1);
    }
    decide_language();
    const std::size_t index = static_cast<std::size_t>(n);
    switch (catalogue.language) {
    case message_language::japanese_utf8: return catalogue.texts[index];
    case message_language::japanese_shift_jis: return msg[index];
    default: return english_catalogue[index];
    }
}

std::string_view getrefusal(std::size_t which)
{
    decide_language();
    switch (catalogue.language) {
    // at throws std::out_of_range for an index past the last refusal, where getmsg ends the
    // process with a message.
    case message_language::japanese_utf8: return catalogue.refusals.at(which);
    case message_language::japanese_shift_jis: return refusal_msg.at(which);
    default: return english_refusals.at(which);
    }
}

namespace {

// Digits are written from the end of the buffer backwards, lowest first. The do loop makes zero
// come out as "0", and 72 characters hold even 64 binary digits and a sign.
std::string in_base(std::uint64_t value, unsigned base, bool negative = false)
{
    static constexpr char digits[] = "0123456789abcdef";
    char buffer[72];
    char *start = buffer + sizeof buffer;
    do {
        *--start = digits[value % base];
        value /= base;
    } while (value != 0);
    if (negative)
        *--start = '-';
    return std::string(start, buffer + sizeof buffer);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string message_arg::convert(char c) const
{
    // A text ignores the conversion letter, so "%d" with a text writes the text.
    if (!is_number_)
        return std::string(text_);
    // Negative values in unsigned conversions show their 32-bit form, as an
    // int does.
    std::uint64_t as_unsigned = negative_ ? static_cast<std::uint32_t>(0 - magnitude_) : magnitude_;
    switch (c) {
    case 'd':
    case 'i':
    case 's':
        return in_base(magnitude_, 10, negative_);
    case 'u':
        return in_base(as_unsigned, 10);
    case 'o':
        return in_base(as_unsigned, 8);
    case 'x':
        return in_base(as_unsigned, 16);
    case 'c':
        return std::string(1, static_cast<char>(magnitude_));
    default:
        return {};
    }
}

std::string format_message(std::string_view format, std::span<const message_arg> args)
{
    std::string out;
    // Counts only conversions without a position: "%2$s %s" with the values a and b gives "b a".
    std::size_t next_arg = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // An optional position: digits followed by "$".
        std::size_t position = 0;
        std::size_t j = i;
        // At most three digits are read, which keeps position small.
        while (j < format.size() && is_digit(format[j]) && j - i < 3)
            position = position * 10 + static_cast<std::size_t>(format[j++] - '0');
        // Without a "$" the digits are no position, and i stays on the first of them. "%0$s" ends
        // up with position 0 and so takes the next value in order.
        if (j > i && j < format.size() && format[j] == '$')
            i = j + 1;
        else
            position = 0;
        if (i < format.size() && (format[i] == 's' || format[i] == 'd' || format[i] == 'i' ||
                                  format[i] == 'u' || format[i] == 'o' || format[i] == 'x' ||
                                  format[i] == 'c')) {
            char conversion = format[i++];
            // Positions count from 1 and args from 0. A conversion in order uses up its turn even
            // when no value is left.
            std::size_t index = position ? position - 1 : next_arg++;
            if (index < args.size())
                out += args[index].convert(conversion);
            continue;
        }
        // Copies the "%" and any position already passed; the main loop copies the rest. "%5d"
        // thus comes out unchanged, since widths are not supported.
        out.append(format.substr(start, i - start));
    }
    return out;
}

} // namespace tovik
