#pragma once

/// What the program says as a fault ends it. The engine runs Csound inside the program, so a
/// fault of Csound's (an orchestra line that makes Csound crash, as `ky = 1/0` does in Csound
/// 6.18) ends the whole program, as it ends the `csound` program. The handlers of SIGSEGV,
/// SIGBUS, SIGFPE, SIGILL and SIGABRT write one line to standard error, made before the fault:
/// that Csound crashed (the fault came on a performance thread) or that the program did, what
/// the signal is, and, while recovery copies are kept (RecoveryStore), that the unsaved
/// documents will be offered back at the next start. Then the signal takes its course as it
/// would have without them: the handler that was there before (the default action, or a
/// sanitizer's report) ends the program, with the crash's own status. A handler only writes
/// and puts the earlier action back, which is safe inside a signal handler. Elsewhere than on
/// a Unix system it does nothing.
namespace CrashSignals {

/// Installs the handlers; the actions there before are kept for the fault. GUI thread, once,
/// at the start.
void install();

} // namespace CrashSignals
