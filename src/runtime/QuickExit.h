#pragma once
// Ending a program at once, without the destructors of program-wide objects
// and without the handlers registered with atexit.

#include <cstdlib>

#if defined(ZOL_SANITIZE)
#include <sanitizer/lsan_interface.h>
#endif

namespace zol {

// std::_Exit(code). The sanitizer build's leak check is run through the exit
// handlers, which std::_Exit skips: there it is run first, and a leak ends
// the program with the sanitizer's exit code instead.
[[noreturn]] inline void QuickExit(int code)
{
#if defined(ZOL_SANITIZE)
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}

}  // namespace zol
