// Defaults for a sanitized test binary, so running one by hand (or listing its tests at build
// time) reports the same as the test command does. The sanitizer runtimes call these when
// present; an environment variable still overrides them. In a plain build they are unused.

#ifndef VELLOMAR_LSAN_SUPPRESSIONS
#define VELLOMAR_LSAN_SUPPRESSIONS ""
#endif

extern "C" {

// intercept_tls_get_addr=0: this runtime guesses where a thread's dynamic TLS block starts and
// how long it is from a header glibc stopped writing long ago; a block that happens to start 16
// bytes into a page is read as garbage, and the leak check's tracer then crashes at exit. Dynamic
// TLS blocks are heap blocks reachable from the thread's own records, so they are scanned anyway.
const char *__asan_default_options()
{
    return "detect_leaks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0";
}

const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

const char *__lsan_default_options()
{
    return "print_suppressions=0:suppressions=" VELLOMAR_LSAN_SUPPRESSIONS;
}
}
