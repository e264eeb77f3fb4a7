// The single output path of the page body: capture into memory, the line
// buffer and the hand-over of finished lines to the link detector.
#pragma once

#include <cstddef>
#include <string_view>

namespace parvane {

constexpr int outbuffer_cut = 1000;  // a longer line is cut into pieces of 1001

// Sends finished HTML to where output goes at the moment.  Null does nothing.
void out_html(const char *text);
void out_html(std::string_view text);

// Makes NEWLINE a single newline again (after newline suppression).
void reset_newline();

// Whether NEWLINE currently holds its newline.
bool newline_is_empty();

// Hands a line that never got its newline to the link detector (the end
// of a page whose last newline was suppressed).
void flush_output_line();

// Clears the line buffer (start of a conversion).
void reset_output_line();

// How many characters other than white space have been sent so far (into
// the output or a capture): a macro that shows a text of its own when
// nothing came between two points compares two readings.
std::size_t visible_characters_sent();

}  // namespace parvane
