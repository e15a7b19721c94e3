#pragma once

// The x86 vector intrinsics, for the loops that choose a vector form at run
// time. KVX_X86_INTRINSICS is defined where they are there.
#if defined(__x86_64__) || defined(__i386__)
// GCC 12's AVX-512 headers make their "undefined" source registers by
// initialising a variable with itself, and the uninitialised-use checks then
// report those registers once the intrinsics are inlined into the loops
// (GCC bug 105593, mended in later releases). The registers are never read:
// the checks are switched off for the intrinsic headers only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define KVX_X86_INTRINSICS 1
#endif
