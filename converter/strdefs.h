// The predefined strings, special characters and number registers.
#pragma once

namespace parvane {

// Loads the predefined definitions; called once before a page is scanned.
void stdinit();

}  // namespace parvane
