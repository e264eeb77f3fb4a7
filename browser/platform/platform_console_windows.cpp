// Console control events on Windows, in place of signals: Ctrl+C and
// Ctrl+Break for the interrupt, a closed console, a logoff or a shutdown for
// the signals that end the process from outside.
#include "platform.h"
#include "platform_windows_support.h"

#include <cstring>

namespace tovik::platform {

namespace {

// The console control events. One routine, installed once, does what the
// browser's state asks for each event: Ctrl+C and Ctrl+Break stand for the
// interrupt signal (ignored, handled by the handler of an interrupt_scope,
// or ending the process as by default); a closed console, a logoff or a
// shutdown stand for the ending signals, and first remove the file that a
// replacement_file has armed.
enum class interrupt_action { end, ignore, handle };

struct console_events {
    CRITICAL_SECTION lock;
    volatile LONG action = static_cast<LONG>(interrupt_action::end);
    void (*handler)(int) = nullptr;
    HANDLE interrupted = nullptr; // set when the handler has run
    char armed_path[MAX_PATH * 4] = {};
    bool armed = false;
};

console_events &events();

BOOL WINAPI on_console_event(DWORD event)
{
    console_events &state = events();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        switch (static_cast<interrupt_action>(state.action)) {
        case interrupt_action::ignore: return TRUE;
        case interrupt_action::handle:
            if (state.handler)
                state.handler(SIGINT);
            ::SetEvent(state.interrupted);
            return TRUE;
        default: return FALSE;
        }
    }
    ::EnterCriticalSection(&state.lock);
    if (state.armed)
        ::DeleteFileA(state.armed_path);
    state.armed = false;
    ::LeaveCriticalSection(&state.lock);
    return FALSE;
}

console_events &events()
{
    static console_events *state = [] {
        auto *made = new console_events;
        ::InitializeCriticalSection(&made->lock);
        made->interrupted = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ::SetConsoleCtrlHandler(on_console_event, TRUE);
        return made;
    }();
    return *state;
}

} // namespace

namespace windows {

void arm_removal(const std::string &path)
{
    console_events &state = events();
    ::EnterCriticalSection(&state.lock);
    if (path.size() < sizeof state.armed_path) {
        std::memcpy(state.armed_path, path.c_str(), path.size() + 1);
        state.armed = true;
    }
    ::LeaveCriticalSection(&state.lock);
}

void disarm_removal()
{
    console_events &state = events();
    ::EnterCriticalSection(&state.lock);
    state.armed = false;
    ::LeaveCriticalSection(&state.lock);
}

HANDLE interrupt_event()
{
    return events().interrupted;
}

} // namespace windows

struct interrupt_scope::saved {
    LONG action;
    void (*handler)(int);
};

interrupt_scope::interrupt_scope(void (*handler)(int)) : previous_(std::make_unique<saved>())
{
    console_events &state = events();
    previous_->action = state.action;
    previous_->handler = state.handler;
    state.handler = handler;
    ::InterlockedExchange(&state.action, static_cast<LONG>(interrupt_action::handle));
}

interrupt_scope::~interrupt_scope()
{
    console_events &state = events();
    ::InterlockedExchange(&state.action, previous_->action);
    state.handler = previous_->handler;
}

void ignore_interrupts()
{
    ::InterlockedExchange(&events().action, static_cast<LONG>(interrupt_action::ignore));
}

void default_interrupts()
{
    ::InterlockedExchange(&events().action, static_cast<LONG>(interrupt_action::end));
}

} // namespace tovik::platform
