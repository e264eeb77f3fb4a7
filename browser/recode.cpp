/*
 * Decides whether a page gets a preconv stage and with which fallback encoding. The formatter
 * setting and preconv's presence are checked first, so a page that won't be recoded is never read
 * here. Otherwise its text streams through one utf8_check, whose members carry an unfinished
 * character between pieces.
 */
#include "recode.h"

#include "config.h"
#include "options.h"
#include "page_text.h"
#include "platform.h"

namespace tovik {

bool utf8_check::add(std::string_view piece)
{
    for (unsigned char c : piece) {
        if (!valid_)
            return false;
        if (expected_ > 0) {
            if ((c & 0xc0) != 0x80) {
                valid_ = false;
                return false;
            }
            // Six bits join per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code_point_ = (code_point_ << 6) | (c & 0x3f);
            if (--expected_ == 0) {
                // Overlong forms, surrogates and values beyond Unicode are
                // no UTF-8.
                static constexpr unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
                valid_ = code_point_ >= least[length_] && code_point_ <= 0x10ffff &&
                         (code_point_ < 0xd800 || code_point_ > 0xdfff);
            }
            continue;
        }
        if (c < 0x80)
            continue;
        // C0 and C1 could only start overlong forms, so they fall through to invalid, as does a
        // stray continuation byte.
        if (c >= 0xc2 && c <= 0xdf) {
            expected_ = 1;
            code_point_ = c & 0x1fu;
        } else if (c >= 0xe0 && c <= 0xef) {
            expected_ = 2;
            code_point_ = c & 0x0fu;
        } else if (c >= 0xf0 && c <= 0xf4) {
            expected_ = 3;
            code_point_ = c & 0x07u;
        } else {
            valid_ = false;
        }
        // Kept separately because expected_ has counted down to 0 when least is indexed.
        length_ = expected_ + 1;
    }
    return valid_;
}

std::string default_encoding_of(const std::string &file)
{
    utf8_check check;
    bool read = read_page_text(file, [&check](std::string_view piece) { return check.add(piece); });
    // finish() rejects a page ending inside a character; a failed read also gives latin-1.
    return read && check.finish() ? "utf-8" : "latin-1";
}

namespace {

// The formatter in use is the built-in one, and preconv is there.
bool recoding_wanted()
{
    std::string_view key = opt.do_troff ? "TROFF" : "NROFF";
    if (getval(key) != built_in_value(key))
        return false;
    // Tests whether an answer is stored, not the answer, so a false result is also remembered.
    if (!config.preconv_installed)
        config.preconv_installed = platform::program_is_available("preconv");
    return *config.preconv_installed;
}

} // namespace

std::optional<std::string> recoding_stage(const std::string &file)
{
    if (!recoding_wanted())
        return std::nullopt;
    return "preconv -D " + default_encoding_of(file);
}

} // namespace tovik
