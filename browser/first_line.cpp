#include "first_line.h"

#include "commands.h"
#include "config.h"
#include "decompress.h"
#include "gripes.h"

#include <cerrno>

namespace tovik {

namespace {

// One line as fgets reads it into a buffer of 4096 bytes.
std::optional<page_line> read_line(std::FILE *stream)
{
    page_line line;
    errno = 0;
    int c = 0;
    while (line.text.size() < command_buffer - 1 && (c = std::getc(stream)) != EOF) {
        line.text += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (line.text.empty())
        return std::nullopt;
    if (line.text.back() != '\n' && c != EOF) {
        int next = std::getc(stream);
        line.cut = next != EOF;
    }
    return line;
}

} // namespace

std::optional<page_line> read_first_line_of(std::FILE *stream, const std::string &file)
{
    std::optional<page_line> line = read_line(stream);
    if (!line) {
        system_error("fgets");
        gripe(29, file);
    }
    return line;
}

platform::file_ptr open_page(const std::string &file)
{
    platform::file_ptr stream = platform::open_for_reading(file);
    if (!stream) {
        system_error("fopen");
        gripe(28, file);
    }
    return stream;
}

namespace {

// The first line of a page that the browser decompresses itself, read as
// far as the line goes.
std::optional<page_line> read_first_line_in_process(compression kind, const std::string &file)
{
    platform::file_ptr stream = open_page(file);
    if (!stream)
        return std::nullopt;
    page_line line;
    errno = 0;
    decompress(kind, stream.get(), [&line](std::string_view piece) {
        for (char c : piece) {
            if (line.text.size() >= command_buffer - 1) {
                line.cut = true;
                return false;
            }
            line.text += c;
            if (c == '\n')
                return false;
        }
        return true;
    });
    if (line.text.empty()) {
        if (errno == 0)
            errno = EIO;
        system_error("fgets");
        gripe(29, file);
        return std::nullopt;
    }
    return line;
}

} // namespace

std::optional<page_line> read_first_line_through(const std::string &expander, const std::string &file)
{
    // A page that is there but is not a regular file is not handed to the
    // decompressor, which would wait for ever on a FIFO; it counts as a page
    // that cannot be opened. A missing page is the decompressor's to report.
    int error = platform::regular_file_error(file);
    if (error == EISDIR || error == ENXIO) {
        errno = error;
        system_error("fopen");
        gripe(28, file);
        return std::nullopt;
    }
    if (std::optional<compression> kind = built_in_compression(expander))
        return read_first_line_in_process(*kind, file);
    const std::string command = expander + " " + quote_file_name(file);
    if (!fits_command_buffer(command)) {
        refuse(long_command, static_cast<int>(command_buffer - 1), command);
        return std::nullopt;
    }
    if (refuse_if_unquotable(command))
        return std::nullopt;
    platform::command_pipe pipe = my_popen(command, "r");
    if (!pipe) {
        system_error("popen");
        gripe(27, command);
        return std::nullopt;
    }
    // Only the first line is wanted: the pipe is closed at once, which stops
    // the decompressor, rather than after a pause.
    std::optional<page_line> line = read_first_line_of(pipe.stream(), file);
    pipe.close();
    return line;
}

std::optional<page_line> read_first_line(const std::string &file)
{
    std::optional<std::string> expander = get_expander(file);
    if (expander && !expander->empty())
        return read_first_line_through(*expander, file);
    platform::file_ptr stream = open_page(file);
    if (!stream)
        return std::nullopt;
    return read_first_line_of(stream.get(), file);
}

} // namespace tovik
