// The command line that writes a cat page. Every stage of the formatting
// pipeline and the compressor are watched: the command succeeds only when
// each of them exits with 0 and the formatted text is not empty, so that a
// missing or failing program never leaves a blank or cut-off cat page.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovik {

// The command for the stages of a formatting pipeline, followed by the
// compressor when one is given. The result goes to the shell's descriptor 6,
// which output_redirection opens: "6>&1" for a file handed to the command
// as its standard output, or a redirection to a named file.
std::string cat_page_command(const std::vector<std::string> &stages, const std::optional<std::string> &compressor,
                             const std::string &output_redirection);

} // namespace tovik
