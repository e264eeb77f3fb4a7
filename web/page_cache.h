// Converted pages kept in the cache directory, so that a page asked for
// again is sent without running the converter. An entry is named by a
// hash of everything the answer depends on: the page file (its device,
// inode, size and times), the converter (the same of its program file)
// and the link settings; the whole key is stored in the entry and
// compared, so that two keys with one hash never mix. Pages that include
// other files are not kept (their includes could change unseen). The
// entries live in 256 subdirectories by the hash's first byte; each holds
// at most its share of the size limit, the oldest entries going first.
#pragma once

#include <optional>
#include <string>

#include "cache_dir.h"

namespace darvaze {

// The key of a page's answer; empty when the page is not to be kept.
std::string page_cache_key(const std::string &page_path, const std::string &converter,
                           const std::string &link_settings);

// The answer kept for the key, if any.
std::optional<std::string> cached_page(const open_file &cache, const std::string &key);

// Keeps the answer, within `limit` bytes for all entries together.
void keep_page(const open_file &cache, const std::string &key, const std::string &answer, std::size_t limit);

// 64-bit FNV-1a of a text, as 16 hexadecimal digits.
std::string hash_text(const std::string &text);

}  // namespace darvaze
