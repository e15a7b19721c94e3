#pragma once
// The processor's instruction set extensions that the program's frame
// processing can use, read at run time, and whether the start-up notice
// about their absence is due.

struct Cpu_Extensions {
    bool sse3 = false;
    bool ssse3 = false;
    bool avx = false;
    bool avx2 = false;
};

// What this processor offers.
Cpu_Extensions Detect_Cpu_Extensions();

// The notice that only SSE and SSE2 are used is true only on a processor
// without any of SSE3, SSSE3, AVX and AVX2.
bool Cpu_Notice_Due(const Cpu_Extensions& extensions);
