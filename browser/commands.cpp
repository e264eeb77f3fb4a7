#include "commands.h"

#include "gripes.h"
#include "options.h"

#include <cerrno>
#include <cstdio>

namespace tovik {

command_state commands;

namespace {

// How the last command run by system0 went, for the checks of privileged
// mode.
platform::command_run last_child;

} // namespace

bool fits_command_buffer(const std::string &command)
{
    return command.size() < command_buffer;
}

void catch_int(int)
{
    commands.interrupted = 1;
}

int system0(const platform::command_line &command, int output, const platform::output_reader *reader)
{
    // What the browser wrote so far comes before anything the command writes.
    std::fflush(stdout);
    std::fflush(stderr);
    last_child = platform::run_command(command, &commands.interrupted, output, reader);
    if (last_child.pid < 0)
        return 127 << 8;
    // A wait cut short by the interrupt: the command is told too. It is not
    // waited for, as the browser ends at once.
    if (last_child.wait.pid < 0 && last_child.wait.error == EINTR)
        platform::interrupt_child(last_child.pid);
    return last_child.wait.status;
}

int system1(const platform::command_line &command, int output, const platform::output_reader *reader)
{
    int status;
    {
        platform::interrupt_scope handler(catch_int);
        status = system0(command, output, reader);
        if (commands.interrupted)
            exit_process(1);
    }
    return status;
}

namespace {

// Privileged mode: the wait is checked, and only the exit code comes back.
int privileged_system(const platform::command_line &command, int output, const platform::output_reader *reader)
{
    std::fflush(stdout);
    std::fflush(stderr);
    system1(command, output, reader);
    if (last_child.pid < 0)
        fatal(72, command.text);
    if (last_child.wait.pid < 0) {
        errno = last_child.wait.error;
        system_error(opt.progname);
        fatal(70, command.text);
    }
    if (last_child.wait.pid != last_child.pid)
        fatal(71);
    int status = last_child.wait.status;
    if ((status & 0x7f) != 0 || (status >> 8) == 127)
        fatal(72, command.text);
    return status >> 8;
}

} // namespace

int my_system(const platform::command_line &command, int output, const platform::output_reader *reader)
{
    if (opt.suid)
        return privileged_system(command, output, reader);
    return system1(command, output, reader);
}

int exit_code_of(int result)
{
    if (opt.suid)
        return result;
    if ((result & 0x7f) != 0)
        return 128 + (result & 0x7f);
    return (result >> 8) & 0xff;
}

bool commands_are_run()
{
    return (opt.debug & 1) == 0;
}

bool refuse_if_unquotable(const std::string &command)
{
    if (!platform::holds_unquotable(command))
        return false;
    // Each name that could not be quoted shows as a "?" in its place.
    std::string shown = command;
    for (char &c : shown)
        if (c == platform::unquotable_mark)
            c = '?';
    refuse(unquotable_name, shown);
    return true;
}

int do_system_command(const platform::command_line &command, int silent, int output,
                      const platform::output_reader *reader)
{
    if (refuse_if_unquotable(command.text))
        return 1;
    if (!commands_are_run()) {
        gripe(58, command.text);
        return 0;
    }
    int result = my_system(command, output, reader);
    // What the formatting stages wrote to standard error (warnings, mostly)
    // is shown only when they failed or when debugging: never over a page.
    if (!last_child.errors.empty() && (result != 0 || opt.debug)) {
        std::fflush(stdout);
        std::fwrite(last_child.errors.data(), 1, last_child.errors.size(), stderr);
    }
    if (result != 0 && !silent)
        gripe(12, command.text, exit_code_of(result));
    return result;
}

int do_buffered_command(const platform::command_line &command, int silent, int output,
                        const platform::output_reader *reader)
{
    if (!fits_command_buffer(command.text)) {
        refuse(long_command, static_cast<int>(command_buffer - 1), command.text);
        return 1;
    }
    return do_system_command(command, silent, output, reader);
}

platform::command_pipe my_popen(const std::string &command, const char *)
{
    std::fflush(stdout);
    std::fflush(stderr);
    return platform::open_command_pipe(command);
}

} // namespace tovik
