#include "vectorstate.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}

// Asked once (at load time, hence the explicit init): vzeroupper is an invalid instruction
// without AVX.
bool askAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
const bool hasAvx = askAvx();

} // namespace

void clearUpperVectorState()
{
    if (hasAvx)
        zeroUpper();
}

#else

void clearUpperVectorState() {}

#endif
