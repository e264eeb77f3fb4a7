// What the files of the Windows implementation of the platform layer share:
// the error number for a system error code, the file that the console's
// ending events remove, and the event that an interrupt sets.
#pragma once

#include <string>

#include <windows.h>

namespace tovik::platform::windows {

// The error number that stands nearest to a system error code.
int errno_of(DWORD code);

// The file that a closed console, a logoff or a shutdown removes before the
// process ends (one at a time), and its release.
void arm_removal(const std::string &path);
void disarm_removal();

// A manual-reset event that is set when the interrupt handler of an
// interrupt_scope has run, so that a wait for a command comes back.
HANDLE interrupt_event();

} // namespace tovik::platform::windows
