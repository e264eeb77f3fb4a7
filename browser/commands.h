// Running outside programs: every command line goes to the command
// interpreter through do_system_command, which waits for it; the interrupt
// signal while a command runs ends the browser. Values placed into command
// lines are quoted for the command interpreter (platform_commands.h) so that
// each stays one literal word.
#pragma once

#include "platform.h"
#include "platform_commands.h"

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace tovik {

// Command lines and page names are built in buffers of this many bytes: at
// most 4095 characters and the terminator.
inline constexpr std::size_t command_buffer = 4096;

struct command_state {
    volatile std::sig_atomic_t interrupted = 0; // set by catch_int, never cleared
};

extern command_state commands;

using platform::quote_file_name;
using platform::quote_inside_quotes;
using platform::quote_word;

// A command line that holds a name or word that the command interpreter could
// not take (platform::holds_unquotable) is refused with a message: true.
bool refuse_if_unquotable(const std::string &command);

// True when a command line fits a command buffer.
bool fits_command_buffer(const std::string &command);

// Each of the functions below that takes an output runs the command with
// that open descriptor as its standard output (platform::inherit_output:
// the browser's own); given a reader, the command's standard output goes to
// the reader instead, piece by piece while it runs.

// True when commands are run; under -d they are only shown.
bool commands_are_run();

// Runs a command line, or under -d only shows it (message 58). 0 means
// success. A failure gives message 12, with the command's exit code, unless
// silent is nonzero. A line that holds a name the command interpreter could
// not take (platform::holds_unquotable) is refused with a message and
// counts as failed, whatever silent says.
int do_system_command(const platform::command_line &command, int silent, int output = platform::inherit_output,
            const platform::output_reader *reader = nullptr);

// do_system_command for a line built in a command buffer: one that does not
// fit is refused with a message and counts as failed, whatever silent says.
int do_buffered_command(const platform::command_line &command, int silent, int output = platform::inherit_output,
            const platform::output_reader *reader = nullptr);

// Runs a command in the mode that the process's ids select: the raw wait
// status, or in privileged mode the exit code after checking the wait.
int my_system(const platform::command_line &command, int output = platform::inherit_output,
            const platform::output_reader *reader = nullptr);

// The exit code that a result of my_system stands for: the code itself in
// privileged mode; from a wait status, the exit code, or for a command ended
// by a signal 128 and the signal's number, as the shell reports it.
int exit_code_of(int result);

// Runs a command with catch_int as the interrupt handler; an interrupted
// command ends the browser with status 1.
int system1(const platform::command_line &command, int output = platform::inherit_output,
            const platform::output_reader *reader = nullptr);

// Starts the command interpreter on a command and waits for it; the raw wait
// status. A command interpreter that cannot be started gives 127 << 8.
int system0(const platform::command_line &command, int output = platform::inherit_output,
            const platform::output_reader *reader = nullptr);

// The interrupt handler while a command runs.
void catch_int(int signal_number);

// The standard output of a command through a pipe.
platform::command_pipe my_popen(const std::string &command, const char *mode);

} // namespace tovik
