// Reading compressed pages in the browser's own process, for the
// compressions whose built-in decompression commands it knows (gzip, bzip2,
// xz and zstd, each when this build has its library): a page is read without
// starting a process.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>

namespace tovik {

enum class compression { gzip, bzip2, xz, zstd };

// Takes a piece of text; false when no more is wanted.
using piece_sink = std::function<bool(std::string_view)>;

// The compression that a decompression command stands for, when it is one
// of the built-in commands and this build reads that compression itself;
// nothing for any other command, which is run as it is.
std::optional<compression> built_in_compression(std::string_view command);

// Reads the compressed data of an open file from its current position and
// hands its text on, piece by piece, until the end or until the sink wants
// no more. Several compressed streams one after another read as one text,
// as the decompression commands read them. False, with errno set, when the
// data is damaged or cannot be read.
bool decompress(compression kind, std::FILE *in, const piece_sink &sink);

// The readers of each compression, and whether this build has them.
bool gzip_available();
bool decompress_gzip(std::FILE *in, const piece_sink &sink);
bool bzip2_available();
bool decompress_bzip2(std::FILE *in, const piece_sink &sink);
bool xz_available();
bool decompress_xz(std::FILE *in, const piece_sink &sink);
bool zstd_available();
bool decompress_zstd(std::FILE *in, const piece_sink &sink);

} // namespace tovik
