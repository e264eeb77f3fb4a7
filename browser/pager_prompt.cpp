#include "pager_prompt.h"

#include "config.h"
#include "platform.h"

namespace tovik {

bool pager_is_less(std::string_view pager)
{
    std::size_t start = pager.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    std::string_view word = pager.substr(start, pager.find_first_of(" \t", start) - start);
    std::size_t slash = word.find_last_of("/\\");
    if (slash != std::string_view::npos)
        word.remove_prefix(slash + 1);
    return word == "less" || word == "less.exe";
}

std::string page_title(const std::string &file)
{
    std::string name = file.substr(file.find_last_of("/\\") + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::optional<std::string> expander = get_expander(std::string_view(name).substr(dot));
        if (expander && !expander->empty())
            name.erase(dot);
    }
    dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return name;
    return name.substr(0, dot) + "(" + name.substr(dot + 1) + ")";
}

namespace {

// The characters that mean something in a prompt of less, and the dollar
// sign that ends an option in LESS, each taken literally after a backslash.
std::string prompt_text(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (std::string_view("?:.%\\$").find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

// -R passes escape sequences through; -Ps sets the prompt: "line N" (or
// "byte N" while the line is not known) and "(END)" at the end.
std::string less_options(const std::string &title)
{
    return "-R -PsManual page " + prompt_text(title) +
           " ?ltline %lt:byte %bt. ?e(END) .(press h for help or q to quit)$";
}

pager_prompt::pager_prompt(const std::string &pager, const std::string &file)
{
    if (!pager_is_less(pager) || platform::getenv("LESS"))
        return;
    platform::setenv("LESS", less_options(page_title(file)));
    set_ = true;
}

pager_prompt::~pager_prompt()
{
    if (set_)
        platform::setenv("LESS", std::nullopt);
}

} // namespace tovik
