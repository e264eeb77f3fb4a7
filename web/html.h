// The pages the front writes itself: the contents page, the index of a
// section, and the plain error pages. Every text that came with a request
// goes through `escape` before it reaches a page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace darvaze {

// HTML text safe in element content and in quoted attribute values: the
// markup characters become references, and every byte that is not
// printable ASCII is shown as \xNN.
std::string escape(std::string_view text);

// A complete CGI response: the Status header (left out for 200), the
// content type, an empty line and the body.
std::string response(int status, std::string_view body);

// The reason phrase of the statuses the front answers with.
std::string_view status_text(int status);

// A short page for a request that is not served: the status as title, the
// reason, and (when not empty) the text received, escaped.
std::string error_body(int status, std::string_view reason, std::string_view shown);

// The page that stands in for the converter's answer to a file that is no
// manual page: its title and sentence, naming the page as it was asked
// for (`shown`, escaped), and nothing of where the file lies.
std::string invalid_page_body(std::string_view shown);

// The front's own links go to `program`, its address (its path on the
// server, or a lynxcgi: address), with the fields of the search form as
// the query, so that they read the same whatever the separator of the
// converter's links.
struct link_style {
    std::string program;
};

// A form field value with everything but letters, digits and . _ - : @
// written as %XX ("+" among them, which a form reads as a blank).
std::string form_value(std::string_view text);

// The contents page: a search form and the sections found along the
// manual path, each linked to its index.
std::string contents_body(const link_style &links, const std::vector<std::string> &sections);

// The index of one section: every page name, linked to its page.
std::string section_body(const link_style &links, std::string_view section,
                         const std::vector<std::string> &names);

// The usual title of a section, or an empty text.
std::string_view section_title(std::string_view section);

}  // namespace darvaze
