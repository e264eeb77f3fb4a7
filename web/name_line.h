// The NAME line of a page: what the page says it is, read from its troff
// source ("ls \- list directory contents", or the .Nm and .Nd lines of a
// page in the mdoc package), for the indexes and the keyword search.
#pragma once

#include <string>
#include <string_view>

namespace darvaze {

// The longest description kept.
constexpr std::size_t max_description = 240;

struct name_line {
    std::string names;        // the names before the dash ("ls, dir")
    std::string description;  // the text behind it ("list directory contents")
};

// Reads the NAME section of a page's text; both parts are empty when the
// page has none. The text comes out as plain words: fonts, escapes and
// quotes removed, blanks collapsed, bytes that are not UTF-8 dropped.
name_line read_name_line(std::string_view page);

// Plain text of a troff text line: font changes and other escapes
// removed, the common special characters as their ASCII look-alikes.
std::string plain_words(std::string_view troff);

}  // namespace darvaze
