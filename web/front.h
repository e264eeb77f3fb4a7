// One CGI request from start to end.
#pragma once

#include "settings.h"

namespace darvaze {

// Answers the request described by `env` on the file descriptor `out`
// (standard output for a CGI program). Log lines go to standard error.
void serve(const environment &env, int out);

}  // namespace darvaze
