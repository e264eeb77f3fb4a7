// bzip2 data through libbz2, when the build has it (the build defines
// TOVIK_READS_BZIP2 then).
#include "decompress.h"

#include <cerrno>

#ifdef TOVIK_READS_BZIP2
#include <bzlib.h>

namespace tovik {

bool bzip2_available()
{
    return true;
}

bool decompress_bzip2(std::FILE *in, const piece_sink &sink)
{
    // The zeroed structure leaves the allocator pointers null, so libbz2 uses malloc and free, and
    // avail_in at 0 makes the first pass read from the file.
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
        errno = ENOMEM;
        return false;
    }
    char input[16384];
    char output[65536];
    bool ok = true, more = true, stream_ended = false;
    while (ok && more) {
        if (stream.avail_in == 0) {
            std::size_t got = std::fread(input, 1, sizeof input, in);
            if (got == 0) {
                // The end of the file is good only right after a whole stream: an empty file, or
                // one cut short, arrives here with stream_ended still false and fails.
                ok = stream_ended && !std::ferror(in);
                break;
            }
            stream.next_in = input;
            stream.avail_in = static_cast<unsigned>(got);
        }
        if (stream_ended) {
            // Another stream follows, or bytes that are none.
            if (stream.next_in[0] != 'B')
                break;
            // libbz2 has no reset call, so the decoder is closed and opened anew. Input already
            // read belongs to the next stream and must be carried across: with 100 bytes left in
            // the buffer, the new decoder starts on those 100.
            BZ2_bzDecompressEnd(&stream);
            char *next_in = stream.next_in;
            unsigned avail_in = stream.avail_in;
            stream = bz_stream{};
            if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
                errno = ENOMEM;
                return false;
            }
            stream.next_in = next_in;
            stream.avail_in = avail_in;
            stream_ended = false;
        }
        stream.next_out = output;
        stream.avail_out = sizeof output;
        int result = BZ2_bzDecompress(&stream);
        std::size_t produced = sizeof output - stream.avail_out;
        // A sink that wants no more ends the loop but leaves ok alone, so stopping early is no
        // failure.
        if (produced > 0 && !sink(std::string_view(output, produced)))
            more = false;
        if (result == BZ_STREAM_END)
            stream_ended = true;
        else if (result != BZ_OK)
            ok = false;
    }
    BZ2_bzDecompressEnd(&stream);
    if (!ok)
        errno = EIO;
    return ok;
}

} // namespace tovik

#else

namespace tovik {

bool bzip2_available()
{
    return false;
}

bool decompress_bzip2(std::FILE *, const piece_sink &)
{
    errno = ENOSYS;
    return false;
}

} // namespace tovik

#endif
