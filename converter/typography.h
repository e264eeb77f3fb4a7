// The marks of typography the converter writes itself: quotes, angle
// brackets and dashes.  The classic document writes them as a typewriter
// would (``quoted'', ---); the modern document writes the characters a
// UTF-8 terminal shows (“quoted”, —), as character references, so they
// hold in either character set the document declares.
#pragma once

#include <string>
#include <string_view>

namespace parvane {

enum class mark {
    open_quote,     // `` or “
    close_quote,    // '' or ”
    open_single,    // ` or ‘
    close_single,   // ' or ’
    open_angle,     // < or ⟨
    close_angle,    // > or ⟩
    name_dash,      // the dash between a page's name and its description
};

struct mark_text {
    std::string_view html;
    int columns;
};

mark_text typographic(mark m);

// The converter's own text written with the classic marks (`` and '',
// as in the names of standards), with the modern document's in their
// place.
std::string typographic_quotes(std::string_view classic_html);

// In the modern document, the predefined special characters and quote
// strings take the characters a UTF-8 terminal shows (\(em as —, \(bu as
// •, \*(lq as “); in the classic one nothing changes.  Called once the
// predefined definitions are loaded.
void load_typography();

// The same for the strings the mdoc package predefines: the HTML of the
// string named `name` (Lq, Rq, Le, Ge, Ne, Pi, If, Pm, ua, <=, >=) in the
// modern document, or null when the classic text stands.
const char *modern_mdoc_string(std::string_view name);

}  // namespace parvane
