// The pipelines that format and show a page, as the user would type them
// (what -d and a failure show) and as the browser runs them, stage by stage,
// so that it knows which stage failed and keeps the formatter's warnings off
// the screen.
#pragma once

#include "platform.h"

#include <optional>
#include <string>
#include <vector>

namespace tovik {

// The stages joined by " | ".
std::string join_stages(const std::vector<std::string> &stages);

// Writes a new cat page: "stages  | compressor  > cat" as it is shown. The
// text goes into page (its open descriptor, given to the run as output; or,
// for a page made through the command interpreter, its name), and must not
// be empty; the compressor runs only on some text.
platform::command_line cat_page_command(const std::vector<std::string> &stages,
                                        const std::optional<std::string> &compressor,
                                        const platform::replacement_file &page, const std::string &cat);

// Shows formatted text: "stages | pager", or the stages alone without a
// pager. The stages' standard error is collected, the pager's is its own.
platform::command_line display_command(const std::vector<std::string> &stages,
                                       const std::optional<std::string> &pager);

} // namespace tovik
