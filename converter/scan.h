// The scanning loop over troff text and the line-splitting helpers the
// requests share.  Every routine takes a position in writable,
// zero-terminated text and returns the position where it stopped.
#pragma once

#include <string>
#include <string_view>

namespace parvane {

// Interprets `text`.  With stop_at_newline the scan ends behind the first
// newline met while no conditional block is open.  With a result the HTML
// is appended to *result instead of being sent on.
char *scan_troff(char *text, int stop_at_newline, std::string *result);

// The same, with inline mdoc macros recognised and trailing punctuation
// of the line moved behind the macro's closing markup.
char *scan_troff_mandoc(char *text, int stop_at_newline, std::string *result);

// The position just behind the end of the current line, passing blocks
// opened by \{ as a whole.
char *skip_till_newline(char *text);

// Splits the rest of the line into at most max_words words in place; each
// word is followed by `separator`.  Returns the position of the newline
// (or zero) that ends the line.
char *fill_words(char *text, char **words, int max_words, int *word_count, char separator);

// Replaces every unescaped `from` by `to` up to the end of the line.
void trans_char(char *text, char from, char to);

// The position of the end of the current line (its newline or the zero).
char *line_end(char *text);

// A private, writable copy of troff text framed for the scanning routines:
// one character before the text (never a newline unless asked for, so the
// first line is not taken as a line start), and two zeros behind it, so a
// routine that steps over the first zero still lands on one.
class scratch_text {
public:
    explicit scratch_text(std::string_view source, char before = ' ');
    char *text() { return data_.data() + 1; }

private:
    std::string data_;
};

}  // namespace parvane
