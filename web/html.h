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

// The same with a content type of its own and further header lines (each
// ending in a newline).
std::string response(int status, std::string_view type, std::string_view headers, std::string_view body);

// The reason phrase of the statuses the front answers with.
std::string_view status_text(int status);

// A short page for a request that is not served: the status as title, the
// reason, and (when not empty) the text received, escaped.
std::string error_body(int status, std::string_view reason, std::string_view shown);

// The same with the front's bar (its search box) and stylesheet.
std::string error_body(const struct link_style &links, int status, std::string_view reason, std::string_view shown);

// The page that stands in for the converter's answer to a file that is no
// manual page: its title and sentence, naming the page as it was asked
// for (`shown`, escaped), and nothing of where the file lies.
std::string invalid_page_body(std::string_view shown);

// The front's own links go to `program`, its address (its path on the
// server, or a lynxcgi: address), with the fields of the search form as
// the query, so that they read the same whatever the separator of the
// converter's links. Its pages link to the stylesheet when there is one.
// `language`, when set, is the language the visitor is reading in: the
// search forms keep it.
struct link_style {
    std::string program;
    std::string stylesheet;
    std::string language;
};

// A form field value with everything but letters, digits and . _ - : @
// written as %XX ("+" among them, which a form reads as a blank).
std::string form_value(std::string_view text);

// The length of the well-formed UTF-8 sequence of two to four bytes at
// `at` (no overlong forms, no surrogates, nothing beyond U+10FFFF); 0 when
// there is none.
std::size_t utf8_sequence(std::string_view text, std::size_t at);

// Like escape, but well-formed UTF-8 sequences are kept as they are (page
// descriptions in other languages).
std::string escape_text(std::string_view text);

// The start of one of the front's pages up to its H1: the document head
// (character set, viewport, stylesheet) and the bar with the search box,
// which shows `searched` (escaped) and finds a page by name, or searches
// the full text with its second button. `title` is plain text.
std::string page_start(const link_style &links, std::string_view title, std::string_view searched = {});

// The end of the same.
std::string page_end();

// A link to the front with the form fields `query` (already encoded).
std::string front_link(const link_style &links, std::string_view query, std::string_view text);

// The search box: a form with a text field named q, which shows
// `searched`, a button that finds a page by name and one that searches
// the full text (q=...&in=text), and the language read in, when there is
// one, as a hidden field.
std::string search_form(const link_style &links, std::string_view searched);

}  // namespace darvaze
