#include "budget.h"

namespace parvane {

namespace {

std::size_t budget_left = expansion_budget_base;

}  // namespace

void set_expansion_budget(std::size_t page_size)
{
    budget_left = expansion_budget_base;
    if (page_size > (static_cast<std::size_t>(-1) - budget_left) / expansion_budget_per_page_byte)
        budget_left = static_cast<std::size_t>(-1);
    else
        budget_left += page_size * expansion_budget_per_page_byte;
}

bool charge_expansion(std::size_t bytes)
{
    if (bytes > budget_left)
        return false;
    budget_left -= bytes;
    return true;
}

void reset_budget_state() { budget_left = expansion_budget_base; }

}  // namespace parvane
