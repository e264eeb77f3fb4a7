#include "plain_text.h"

namespace tovik {

namespace {

constexpr char escape = '\x1b';
constexpr char bell = '\x07';

bool is_continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// Takes back the last character of a line: a UTF-8 character is all its bytes.
void take_back(std::string &line)
{
    while (!line.empty() && is_continuation(line.back()))
        line.pop_back();
    if (!line.empty())
        line.pop_back();
}

bool in_range(char c, int low, int high)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= low && u <= high;
}

} // namespace

std::string plain_text_filter::filter(std::string_view piece)
{
    std::string out;
    for (char c : piece) {
        switch (state_) {
        case state::text:
            if (c == escape)
                state_ = state::escape;
            else if (c == '\b')
                take_back(line_);
            else if (c == '\n') {
                out += line_;
                out += '\n';
                line_.clear();
            } else
                line_ += c;
            break;
        case state::escape:
            // ESC [ starts a control sequence, ESC ] an operating system
            // command (a title, a link); ESC with intermediate bytes waits
            // for its final byte; any other character ends the sequence.
            if (c == '[')
                state_ = state::control;
            else if (c == ']')
                state_ = state::command;
            else if (in_range(c, 0x20, 0x2f))
                state_ = state::intermediate;
            else
                state_ = state::text;
            break;
        case state::intermediate:
            if (!in_range(c, 0x20, 0x2f))
                state_ = state::text;
            break;
        case state::control:
            // Parameter and intermediate bytes, then a final byte.
            if (in_range(c, 0x40, 0x7e))
                state_ = state::text;
            else if (!in_range(c, 0x20, 0x3f))
                state_ = state::text; // not a control sequence after all
            break;
        case state::command:
            // Ends with a bell or with ESC and a backslash.
            if (c == bell)
                state_ = state::text;
            else if (c == escape)
                state_ = state::command_escape;
            break;
        case state::command_escape:
            state_ = c == '\\' ? state::text : state::command;
            break;
        }
    }
    return out;
}

std::string plain_text_filter::finish()
{
    std::string rest;
    rest.swap(line_);
    state_ = state::text;
    return rest;
}

} // namespace tovik
