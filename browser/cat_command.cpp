#include "cat_command.h"

#include <string_view>

namespace tovik {

namespace {

// The shell has no way of its own to tell that one stage of a pipeline
// failed when a later one succeeded. Each stage therefore writes a mark to
// descriptor 5 when it fails; the marks are gathered by a command
// substitution, and the command fails when there are any.
std::string watched(const std::string &stage)
{
    // An empty program setting leaves an empty stage, which passes nothing on.
    bool blank = stage.find_first_not_of(" \t") == std::string::npos;
    return "{ " + (blank ? std::string(":") : stage) + " || echo x >&5; }";
}

// Passes the formatted text on and fails when there is none: dd copies the
// first byte and reports on standard error whether there was one ("1+0
// records out" in the POSIX locale), then cat copies the rest untouched.
constexpr std::string_view text_not_empty =
    "{ case $(LC_ALL=C dd bs=1 count=1 2>&1 >&7) in (*'1+0 records out'*) cat;; (*) false;; esac || echo x >&5; } "
    "7>&1";

} // namespace

std::string cat_page_command(const std::vector<std::string> &stages, const std::optional<std::string> &compressor,
                             const std::string &output_redirection)
{
    std::string pipeline;
    for (const std::string &stage : stages)
        pipeline += watched(stage) + " | ";
    pipeline += text_not_empty;
    if (compressor)
        pipeline += " | " + watched(*compressor);
    return "{ test -z \"$({ " + pipeline + "; } 5>&1 >&6)\"; } " + output_redirection;
}

} // namespace tovik
