// The languages of a manual tree: a directory such as de/ or pt_BR/
// beside man1/ holds the pages translated into that language; the pages
// of the tree's own section directories are English. A language is named
// by its directory ("de", "pt_BR", "sr@latin"; a character set behind a
// dot is left out), and written for HTML as its lang attribute reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace darvaze {

// The language of the pages in the tree's own section directories.
inline constexpr std::string_view default_language = "en";

// The language a directory of the tree holds ("ja_JP.eucJP" -> "ja_JP"),
// or empty when its name is no language: two or three lower-case letters,
// then optionally "_" and a region of two capitals, "." and a character
// set, "@" and a modifier.
std::string language_of_directory(std::string_view name);

// The language as HTML's lang and hreflang attributes write it:
// "pt_BR" -> "pt-BR", "sr@latin" -> "sr-Latn".
std::string html_language(std::string_view language);

// The language's own name ("Deutsch", "Português (Brasil)"), or the
// language itself when it is not in the table.
std::string language_name(std::string_view language);

// Whether `asked` (a lang= value: "de", "pt-BR", "pt_br") names the
// language, without regard to case and to "-" or "_".
bool names_language(std::string_view language, std::string_view asked);

// Whether a lang= value is well-formed: letters, then groups of letters
// and digits after "-" or "_", optionally "@" and a modifier; at most 24
// bytes.
bool well_formed_language(std::string_view asked);

// Of the languages `available`, the one the visitor's Accept-Language
// header puts first: a range matches a language it names or one it is a
// prefix of ("pt" matches "pt_BR"), and a range with a region that matches
// nothing falls back to its language ("de-AT" finds "de"); "*" takes the
// default language, else the first available. Empty when the header
// accepts none of them.
std::string preferred_language(std::string_view accept_language, const std::vector<std::string> &available);

}  // namespace darvaze
