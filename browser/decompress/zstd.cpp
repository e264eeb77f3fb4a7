// zstd data through libzstd, when the build has it (the build defines
// TOVIK_READS_ZSTD then).
#include "decompress.h"

#include <cerrno>
#include <memory>

#ifdef TOVIK_READS_ZSTD
#include <zstd.h>

namespace tovik {

bool zstd_available()
{
    return true;
}

bool decompress_zstd(std::FILE *in, const piece_sink &sink)
{
    struct context_free {
        void operator()(ZSTD_DCtx *context) const { ZSTD_freeDCtx(context); }
    };
    std::unique_ptr<ZSTD_DCtx, context_free> context(ZSTD_createDCtx());
    if (!context) {
        errno = ENOMEM;
        return false;
    }
    char input[16384];
    char output[65536];
    std::size_t frame_left = 1; // 0 once a frame has ended and no other began
    bool read_any = false;
    for (;;) {
        std::size_t got = std::fread(input, 1, sizeof input, in);
        if (got == 0) {
            bool ok = read_any && frame_left == 0 && !std::ferror(in);
            if (!ok)
                errno = EIO;
            return ok;
        }
        read_any = true;
        ZSTD_inBuffer from{input, got, 0};
        while (from.pos < from.size) {
            ZSTD_outBuffer to{output, sizeof output, 0};
            frame_left = ZSTD_decompressStream(context.get(), &to, &from);
            if (ZSTD_isError(frame_left)) {
                errno = EIO;
                return false;
            }
            if (to.pos > 0 && !sink(std::string_view(output, to.pos)))
                return true;
        }
        // What the context still holds of a frame whose input is all in.
        while (frame_left != 0) {
            ZSTD_outBuffer to{output, sizeof output, 0};
            ZSTD_inBuffer none{input, 0, 0};
            frame_left = ZSTD_decompressStream(context.get(), &to, &none);
            if (ZSTD_isError(frame_left)) {
                errno = EIO;
                return false;
            }
            if (to.pos == 0)
                break;
            if (!sink(std::string_view(output, to.pos)))
                return true;
        }
    }
}

} // namespace tovik

#else

namespace tovik {

bool zstd_available()
{
    return false;
}

bool decompress_zstd(std::FILE *, const piece_sink &)
{
    errno = ENOSYS;
    return false;
}

} // namespace tovik

#endif
