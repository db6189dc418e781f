#pragma once

/// Any thread, a few cycles: marks the upper halves of the AVX registers unused (vzeroupper)
/// on a processor that has them; does nothing elsewhere.
///
/// Code that used the 256-bit registers and did not clear them on its way out (Qt 6.4's
/// string hash, for one, behind every QHash<QString> lookup) leaves the thread's vector state
/// "dirty", and from then on every SSE instruction of that thread pays for a merge with the
/// upper halves. A new thread inherits the state of the thread that created it. Csound's
/// opcodes are SSE code: a performance thread in that state renders several times slower
/// (moogladder seven times) with the same result. The performance thread calls this before
/// every control cycle.
void clearUpperVectorState();
