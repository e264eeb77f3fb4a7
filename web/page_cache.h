// Converted pages kept in the cache directory, so that a page asked for
// again is sent without converting it. An entry is named by a hash of its
// key: the page file (its device, inode, size and times), the converter
// (the same of the program file that holds it) and the link settings
// (never anything a request sent, such as its Host); the whole key is
// stored in the entry and compared, so that two keys with one hash never
// mix. Behind the key the entry lists every file the page's includes
// looked for, with its state then (or that it was missing): whatever
// request included them, an entry whose files changed is not sent. The
// entries live in 256 subdirectories by the hash's first byte; each holds
// at most its share of the size limit, the oldest entries going first.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cache_dir.h"

namespace darvaze {

// The key of a page's answer; empty when the page is not to be kept.
std::string page_cache_key(const std::string &page_path, const std::string &converter,
                           const std::string &link_settings);

// The answer kept for the key, if any, when every file it lists is as it was.
std::optional<std::string> cached_page(const open_file &cache, const std::string &key);

// Keeps the answer, within `limit` bytes for all entries together, with
// the state of the files its includes looked for (`included`, absolute
// paths). Nothing is kept when one of those files changed since a moment
// before `converted` (the conversion's start): what was read of it may
// not be what its state now says.
void keep_page(const open_file &cache, const std::string &key, const std::string &answer, std::size_t limit,
               const std::vector<std::string> &included = {},
               std::chrono::system_clock::time_point converted = std::chrono::system_clock::time_point::max());

// 64-bit FNV-1a of a text, as 16 hexadecimal digits.
std::string hash_text(const std::string &text);

}  // namespace darvaze
