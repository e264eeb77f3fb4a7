#include "answer.h"

namespace darvaze {

namespace {

bool has_header(std::string_view headers, std::string_view name)
{
    for (std::size_t start = 0; start < headers.size();) {
        std::size_t end = headers.find('\n', start);
        if (end == std::string_view::npos)
            end = headers.size();
        std::string_view line = headers.substr(start, end - start);
        if (line.size() > name.size() && line[name.size()] == ':') {
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i)
                same = (line[i] | 0x20) == (name[i] | 0x20);
            if (same)
                return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string with_content_length(std::string_view answer)
{
    std::size_t end = answer.find("\n\n");
    if (end == std::string_view::npos)
        return std::string(answer);
    std::string_view headers = answer.substr(0, end + 1);
    if (has_header(headers, "content-length"))
        return std::string(answer);
    std::size_t body = answer.size() - end - 2;
    std::string out;
    out.reserve(answer.size() + 32);
    out.append(headers);
    out += "Content-Length: " + std::to_string(body) + "\n";
    out.append(answer.substr(end + 1));
    return out;
}

}  // namespace darvaze
