// The pager's prompt: when the pager is less and the user has set no LESS of
// their own, less is told to show the page's name and section, the line,
// and how to get help and how to quit, and to pass the formatter's escape
// sequences through to the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik {

// True when the pager command runs less: its first word, after any
// directory, is "less".
bool pager_is_less(std::string_view pager);

// The page's name and section as a prompt shows them, "ls(1)", from the
// name of its source or cat page file (a compression suffix dropped).
std::string page_title(const std::string &file);

// The LESS value for showing a page: raw control characters and the prompt.
std::string less_options(const std::string &title);

// While an object lives, LESS holds the options for the page when the pager
// is less and LESS was not set; afterwards it is unset again.
class pager_prompt {
public:
    pager_prompt(const std::string &pager, const std::string &file);
    ~pager_prompt();
    pager_prompt(const pager_prompt &) = delete;
    pager_prompt &operator=(const pager_prompt &) = delete;

private:
    bool set_ = false;
};

} // namespace tovik
