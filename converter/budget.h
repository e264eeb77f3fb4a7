// The work that definitions multiply.  A macro body is scanned once per
// call, a string or a macro argument is copied once per reference and an
// included file once per inclusion, so a few lines that call, reference or
// include each other can ask for work out of all proportion to the page.
// Every such copy is charged to one budget per conversion, proportional to
// the page; once it is spent, further calls, references and inclusions
// are passed without effect.  Real pages use a small fraction of it.
#pragma once

#include <cstddef>

namespace parvane {

constexpr std::size_t expansion_budget_base = 8u << 20;  // bytes
constexpr std::size_t expansion_budget_per_page_byte = 64;

// Sets the budget for a page of page_size bytes; nothing is spent yet.
void set_expansion_budget(std::size_t page_size);

// Charges bytes of expansion; false (and nothing charged) when they no
// longer fit.
bool charge_expansion(std::size_t bytes);

// The budget of an empty page, nothing spent (start of a conversion).
void reset_budget_state();

}  // namespace parvane
