// gzip (and zlib) data through zlib, when the build has it (the build defines
// TOVIK_READS_GZIP then).
#include "decompress.h"

#include <cerrno>

#ifdef TOVIK_READS_GZIP
#include <zlib.h>

namespace tovik {

bool gzip_available()
{
    return true;
}

bool decompress_gzip(std::FILE *in, const piece_sink &sink)
{
    z_stream stream{};
    // 32 added to the window bits: a gzip or a zlib header, whichever comes.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        errno = ENOMEM;
        return false;
    }
    unsigned char input[16384];
    unsigned char output[65536];
    bool ok = true, more = true, member_ended = false;
    while (ok && more) {
        if (stream.avail_in == 0) {
            std::size_t got = std::fread(input, 1, sizeof input, in);
            if (got == 0) {
                // A stream cut short is damaged; the end after a whole
                // member is the end of the text.
                ok = member_ended && !std::ferror(in);
                break;
            }
            stream.next_in = input;
            stream.avail_in = static_cast<uInt>(got);
        }
        if (member_ended) {
            // Another member follows, or bytes that are none: the text
            // ends, as the gzip command ends it, with what came before.
            if (stream.next_in[0] != 0x1f)
                break;
            inflateReset(&stream);
            member_ended = false;
        }
        stream.next_out = output;
        stream.avail_out = sizeof output;
        int result = inflate(&stream, Z_NO_FLUSH);
        std::size_t produced = sizeof output - stream.avail_out;
        if (produced > 0 && !sink(std::string_view(reinterpret_cast<char *>(output), produced)))
            more = false;
        if (result == Z_STREAM_END)
            member_ended = true;
        else if (result == Z_BUF_ERROR)
            ok = stream.avail_in == 0 || produced > 0; // more input wanted, or more room
        else if (result != Z_OK)
            ok = false;
    }
    inflateEnd(&stream);
    if (!ok)
        errno = EIO;
    return ok;
}

} // namespace tovik

#else

namespace tovik {

bool gzip_available()
{
    return false;
}

bool decompress_gzip(std::FILE *, const piece_sink &)
{
    errno = ENOSYS;
    return false;
}

} // namespace tovik

#endif
