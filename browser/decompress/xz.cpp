// xz (and lzma) data through liblzma, when the build has it (the build defines
// TOVIK_READS_XZ then).
#include "decompress.h"

#include <cerrno>
#include <cstdint>

#ifdef TOVIK_READS_XZ
#include <lzma.h>

namespace tovik {

bool xz_available()
{
    return true;
}

bool decompress_xz(std::FILE *in, const piece_sink &sink)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    // Either format, and streams one after another read as one.
    if (lzma_auto_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
        errno = ENOMEM;
        return false;
    }
    std::uint8_t input[16384];
    std::uint8_t output[65536];
    lzma_action action = LZMA_RUN;
    bool ok = true, more = true;
    while (more) {
        // Once the action is LZMA_FINISH the file is not read again, since liblzma does not allow
        // a return to LZMA_RUN.
        if (stream.avail_in == 0 && action == LZMA_RUN) {
            std::size_t got = std::fread(input, 1, sizeof input, in);
            if (got == 0) {
                if (std::ferror(in)) {
                    ok = false;
                    break;
                }
                // With LZMA_CONCATENATED the decoder cannot tell that no further stream follows
                // until it is given LZMA_FINISH, and only then does it report LZMA_STREAM_END. The
                // passes after this one run with avail_in at 0 and bring out the text still held.
                action = LZMA_FINISH;
            }
            stream.next_in = input;
            stream.avail_in = got;
        }
        stream.next_out = output;
        stream.avail_out = sizeof output;
        lzma_ret result = lzma_code(&stream, action);
        std::size_t produced = sizeof output - stream.avail_out;
        if (produced > 0 && !sink(std::string_view(reinterpret_cast<char *>(output), produced)))
            more = false;
        if (result == LZMA_STREAM_END)
            break;
        // Data cut short ends here too: under LZMA_FINISH, repeated calls that make no progress
        // return LZMA_BUF_ERROR, which keeps the loop from running for ever.
        if (result != LZMA_OK) {
            ok = false;
            break;
        }
    }
    lzma_end(&stream);
    if (!ok)
        errno = EIO;
    return ok;
}

} // namespace tovik

#else

namespace tovik {

bool xz_available()
{
    return false;
}

bool decompress_xz(std::FILE *, const piece_sink &)
{
    errno = ENOSYS;
    return false;
}

} // namespace tovik

#endif
