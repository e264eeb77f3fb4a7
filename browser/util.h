// Small helpers: the program name and the allocation wrappers that never
// return null.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik {

// The part of path after its last "/", or the whole path. Only "/" separates.
std::string mkprogname(std::string_view path);

// A block of size bytes, never null: when none can be had, the process ends
// with message 14 naming the size. Released with std::free.
void *my_malloc(std::size_t size);

// A copy of s in a block from my_malloc.
char *my_strdup(const char *s);

} // namespace tovik
