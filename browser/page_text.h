// The text of a page file, decompressed when its name has a decompression
// command: in the browser's own process for the compressions it reads
// itself (decompress.h), else through the command as configured.
#pragma once

#include "decompress.h"

#include <optional>
#include <string>

namespace tovik {

// Hands the text of the page on, piece by piece, until its end or until the
// sink wants no more. The page is read as stored when expander is null or
// empty, else decompressed: in-process for a built-in command, else by
// running "expander file" through a pipe. False, with errno set, when the
// page cannot be opened or its data is damaged (a command that fails is not
// told apart from a short text).
bool read_page_text(const std::string &file, const std::optional<std::string> &expander, const piece_sink &sink);

// The same for the page's own decompression command (get_expander).
bool read_page_text(const std::string &file, const piece_sink &sink);

} // namespace tovik
