/*
 * Matches a decompression command to a compression that this build reads itself, and passes an
 * open file to the reader for it. The kind that built_in_compression returns is what decompress
 * switches on; each reader feeds the sink and reports failure by false and errno.
 */
#include "decompress.h"

#include "config.h"

#include <array>
#include <cerrno>

namespace tovik {

namespace {

struct known_command {
    std::string_view command;
    compression kind;
    bool (*available)();
};

// The built-in decompression commands (config.cpp) and what they read.
constexpr std::array<known_command, 4> known = {{
    {"gzip -dc", compression::gzip, gzip_available},
    {"bzip2 -dc", compression::bzip2, bzip2_available},
    {"xz -dc", compression::xz, xz_available},
    {"zstd -dc", compression::zstd, zstd_available},
}};

} // namespace

std::optional<compression> built_in_compression(std::string_view command)
{
    if (!takes_several_files(command))
        return std::nullopt;
    // The whole text must match: "xz -dc" gives xz if its library is built in, "xz -d" gives
    // nothing.
    for (const known_command &each : known)
        if (each.command == command && each.available())
            return each.kind;
    return std::nullopt;
}

bool decompress(compression kind, std::FILE *in, const piece_sink &sink)
{
    switch (kind) {
    case compression::gzip: return decompress_gzip(in, sink);
    case compression::bzip2: return decompress_bzip2(in, sink);
    case compression::xz: return decompress_xz(in, sink);
    case compression::zstd: return decompress_zstd(in, sink);
    }
    // Reached only by a value outside the enumeration.
    errno = EINVAL;
    return false;
}

} // namespace tovik
