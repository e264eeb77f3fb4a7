// The recoding of a page's source for the formatter, which reads its input
// as bytes of Latin-1: groff's preconv turns the page's characters into the
// formatter's own escapes, reading them in the page's encoding (a byte-order
// mark or a coding tag in the page; else UTF-8 when the page's bytes are
// valid UTF-8, else Latin-1).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik {

// The recoding stage for a page, as a filter ("preconv -D utf-8"), or
// nothing when there is none: only the built-in formatting recodes (a
// formatter set in the configuration file runs as configured), and only
// where preconv is installed.
std::optional<std::string> recoding_stage(const std::string &file);

// Whether text is valid UTF-8, fed piece by piece (a character may be cut
// between two pieces).
class utf8_check {
public:
    // False once the text so far is not UTF-8.
    bool add(std::string_view piece);
    // At the end of the text: false when it ends inside a character.
    bool finish() const { return valid_ && expected_ == 0; }

private:
    bool valid_ = true;
    int expected_ = 0;         // continuation bytes still wanted
    unsigned code_point_ = 0;  // of the character being read
    int length_ = 0;           // its length in bytes
};

// The encoding that the page's text is read in when it names none:
// "utf-8" or "latin-1".
std::string default_encoding_of(const std::string &file);

} // namespace tovik
