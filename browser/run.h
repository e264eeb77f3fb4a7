// The browser's entry point.
#pragma once

namespace tovik {

// Runs the browser on a command line and returns the exit status. Every way
// out of the run, fatal messages and usage included, comes back here.
int run(int argc, char **argv);

// Puts every process-wide value back to its state before a run.
void reset_state();

} // namespace tovik
