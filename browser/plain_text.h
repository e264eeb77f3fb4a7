// Plain text out of a formatter's terminal output: overstruck characters
// (bold as a character, a backspace and the same character again; underline
// as an underscore, a backspace and the character) become the character
// alone, and the terminal's escape sequences (colours and fonts, titles,
// links) are dropped. For a page that goes to a pipe or a file rather than to
// a terminal, as a script wants it.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

class plain_text_filter {
public:
    // The plain text of the next piece of output; what a piece leaves open
    // (a line, an escape sequence cut in two) waits for the next.
    std::string filter(std::string_view piece);
    // What is left at the end of the output.
    std::string finish();

private:
    enum class state { text, escape, intermediate, control, command, command_escape };
    state state_ = state::text;
    std::string line_; // the current line: a backspace takes back its last character
};

} // namespace tovik
