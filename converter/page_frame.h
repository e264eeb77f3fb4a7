// The frame of the modern document as a printed manual page has it: the
// head line names the page, its manual and the page again
// (LS(1) · User Commands · LS(1)); the foot line the page's source, its
// date and the page again; the document's title names the page and what
// its NAME line says of it (ls(1) — list directory contents).  Man pages
// give them with the title request (.TH name section date source manual);
// mdoc pages with .Dt (name section [volume or architecture]), .Dd (the
// date) and .Os (the system).
#pragma once

#include <string>
#include <string_view>

namespace parvane {

// The words of the first valid title request, quotes dropped, as troff
// text.
void note_title_words(char **words, int word_count);
// The third word of an mdoc title (.Dt), before the title request runs.
void note_mdoc_volume(std::string_view word);
// The words of .Os, as troff text.
void note_operating_system(std::string_view words);

// The head and foot lines (HTML), from what was noted.
std::string head_line();
std::string foot_line();
// The page's heading: its name as the title request gives it.
std::string page_heading();

// The document's title (HTML), from the NAME section's HTML: the first
// name before the dash and the description behind it; the title
// request's name and section when the section gives none.  A section not
// called NAME (the first section of a page in another language) counts
// only when it has the dash.
std::string page_title(std::string_view name_section_html, bool called_name);

// The manual of a section, as groff names it when a page names none.
std::string_view manual_of_section(std::string_view section);

void reset_page_frame();

}  // namespace parvane
