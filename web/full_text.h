// The full-text search: what a visitor types (words, "a phrase",
// prefix*) read into a query of the index's text table, which is run
// with a section and a language filter, ranked by relevance (bm25, the
// names and descriptions weighing most), a page of hits at a time, each
// with a snippet of its text that marks the words found. The pages named
// by a word of the search come before the others (bm25 alone weighs a
// short page that mentions "ls" once above ls(1) itself).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "manual_index.h"
#include "snippet.h"

namespace darvaze {

constexpr std::size_t hits_per_page = 20;
constexpr std::size_t max_query_terms = 16;

struct text_query {
    std::string expression;  // for FTS5's MATCH; every word quoted, so nothing in it is an operator
    std::vector<snippet_term> terms;  // the same, for the snippets
    std::vector<std::string> names;   // the name tags of its plain words and phrases
    std::string problem;     // when the text cannot be read: what is wrong with it, in plain words
};

// Reads what was typed: words are found in any order, "words in quotes"
// as a phrase, and a word or phrase ending in * as a prefix. Blank-only
// words, or words of punctuation alone, are left out.
text_query parse_text_query(std::string_view text);

struct text_hit {
    index_entry page;
    std::string snippet;  // HTML: the text escaped, the words found in <MARK>
};

struct text_results {
    std::vector<text_hit> hits;
    std::size_t total = 0;        // pages found, counted up to max_counted
    bool more = false;            // hits beyond this page
    std::string problem;          // the search could not be run (for the log)
};

// Pages beyond this many are not counted one by one.
constexpr std::size_t max_counted = 10000;

// The hits of page `page` (from 0); `section` and `language` filter when
// not empty.
text_results search_text(const manual_index &index, const text_query &query, std::string_view section,
                         std::string_view language, std::size_t page);

}  // namespace darvaze
