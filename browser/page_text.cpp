/*
 * Streams a page's text to a sink in pieces. The shorter overload looks up the decompression
 * command and calls the fuller one. That one picks the source: a pipe from an external command,
 * the in-process decompressor or the file as stored.
 */
#include "page_text.h"

#include "commands.h"
#include "config.h"
#include "platform.h"

#include <cerrno>

namespace tovik {

namespace {

bool read_stream(std::FILE *stream, const piece_sink &sink)
{
    char buffer[65536];
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
        // A sink that has had enough is a success, not a failure, so the caller gets true with
        // text left unread.
        if (got > 0 && !sink(std::string_view(buffer, got)))
            return true;
        if (got < sizeof buffer)
            return !std::ferror(stream);
    }
}

} // namespace

bool read_page_text(const std::string &file, const std::optional<std::string> &expander, const piece_sink &sink)
{
    if (expander && !expander->empty() && !built_in_compression(*expander)) {
        // A page that is there but is not a regular file would hold the
        // command for ever.
        if (int error = platform::regular_file_error(file); error == EISDIR || error == ENXIO) {
            errno = error;
            return false;
        }
        const std::string command = *expander + " " + quote_file_name(file);
        if (!fits_command_buffer(command) || platform::holds_unquotable(command)) {
            errno = ENAMETOOLONG;
            return false;
        }
        platform::command_pipe pipe = my_popen(command, "r");
        if (!pipe)
            return false;
        return read_stream(pipe.stream(), sink);
    }
    platform::file_ptr stream = platform::open_for_reading(file);
    if (!stream)
        return false;
    // External commands have returned above, so a command that gets here is a built-in one and the
    // dereference holds.
    if (expander && !expander->empty())
        return decompress(*built_in_compression(*expander), stream.get(), sink);
    return read_stream(stream.get(), sink);
}

bool read_page_text(const std::string &file, const piece_sink &sink)
{
    return read_page_text(file, get_expander(file), sink);
}

} // namespace tovik
