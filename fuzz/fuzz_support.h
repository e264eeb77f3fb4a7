// What the fuzz targets share: a scratch directory laid out like a small
// manual tree, made once per process.
#pragma once

#include <string>

namespace fuzz_support {

// The root of the scratch tree (made on first use):
//   root/man1/inc.1        a page that includes itself
//   root/man1/plain.1      a short page
//   root/man1/ls.1 ls.1.gz .hidden "a b" "[x]" star*name
//   root/man3/printf.3 cat1/ls.1.bz2 mann/tcl.n
std::string scratch_root();

// Changes into the scratch root.  The fuzzing engine's own paths given
// relative to the working directory must be resolved before.
void enter_scratch_tree();

// Writes data into a file of the scratch directory (outside the tree) and
// returns its path.
std::string write_scratch_file(const char *name, const char *data, std::size_t size);

// Sends standard output to /dev/null: the targets' own messages would only
// slow the fuzzer down.
void silence_stdout();

}  // namespace fuzz_support
