// The catalogue of numbered messages and the formatting of their conversions.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tovik {

// The Japanese catalogue in Shift_JIS bytes, generated at build time from the
// readable texts in catalogue_text.h. Entry 0 is empty.
extern const std::array<std::string_view, 77> msg;

// The refusals, in the same encoding, of what does not fit a 4096-byte
// buffer: a command line (long_command) and a file name (long_name), each
// shown with the limit and the text refused; and of a command line that
// holds a name the command interpreter cannot take (unquotable_name), shown
// with that name's place marked.
extern const std::array<std::string_view, 3> refusal_msg;
inline constexpr std::size_t long_command = 0;
inline constexpr std::size_t long_name = 1;
inline constexpr std::size_t unquotable_name = 2;

// The languages of the catalogue: Japanese (in Shift_JIS, or in UTF-8 when
// the locale for messages names UTF-8) for a locale whose language is
// Japanese, English for any other locale and for none.
enum class message_language { english, japanese_shift_jis, japanese_utf8 };

// The language of the messages for a locale name (language_territory.codeset)
// whose codeset is utf8 or not.
message_language language_of_locale(std::string_view locale, bool utf8);

// The catalogue as this run writes it, decided on first use: English; the
// Japanese catalogue in Shift_JIS as it stands; or the Japanese catalogue
// converted once, whole, into UTF-8.
struct catalogue_state {
    bool decided = false;
    message_language language = message_language::english;
    std::array<std::string, 77> texts;
    std::array<std::string, 3> refusals;
};

extern catalogue_state catalogue;

// The text of message n (1 to 76), in the language and encoding of this
// run's messages.
// Any other number writes the internal-error line to standard error and ends
// the process with status 1.
std::string_view getmsg(int n);

// A refusal text (long_command, long_name, unquotable_name) in the same
// language and encoding.
std::string_view getrefusal(std::size_t which);

// One value for a conversion of a message: a text or a number.
class message_arg {
public:
    message_arg(const char *text) : text_(text ? text : "(null)") {}
    message_arg(const std::string &text) : text_(text) {}
    message_arg(std::string_view text) : text_(text) {}
    template <std::signed_integral T>
    message_arg(T n) : is_number_(true), negative_(n < 0),
                       magnitude_(n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n)) {}
    template <std::unsigned_integral T>
    message_arg(T n) : is_number_(true), magnitude_(n) {}

    // The value as the conversion letter c ('s', 'd', 'u', 'o', 'x', 'c') writes it.
    std::string convert(char c) const;

private:
    std::string_view text_;
    bool is_number_ = false;
    bool negative_ = false;
    std::uint64_t magnitude_ = 0;
};

// Fills the conversions of a message text with the values in order, or by
// position ("%2$s" takes the second value). A conversion without a value
// writes nothing; an unknown conversion is copied as it stands.
std::string format_message(std::string_view format, std::span<const message_arg> args);

} // namespace tovik
