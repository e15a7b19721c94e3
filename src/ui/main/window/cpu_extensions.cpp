/*
 * Asks the processor at run time for four instruction set extensions, leaves them all false on
 * non-x86 builds, and derives from them whether the notice is due.
 */
#include "ui/main/window/cpu_extensions.h"

Cpu_Extensions Detect_Cpu_Extensions() {
    Cpu_Extensions found;
#if defined(__x86_64__) || defined(__i386__)
    found.sse3 = __builtin_cpu_supports("sse3");
    found.ssse3 = __builtin_cpu_supports("ssse3");
    found.avx = __builtin_cpu_supports("avx");
    found.avx2 = __builtin_cpu_supports("avx2");
#endif
    return found;
}

bool Cpu_Notice_Due(const Cpu_Extensions& extensions) {
    return !extensions.sse3 && !extensions.ssse3 && !extensions.avx && !extensions.avx2;
}
