#pragma once

// The few newer Csound API calls this program is written against, mapped onto the
// Csound 6 library it links. Include this instead of <csound.h>: in engine/, in the .cpp
// files of the libraries above it that make Csound calls of their own and link Csound
// privately (the main window in app/, the preferences' platform report), and in tests that
// link Csound. Never from a header outside engine/.

#include <csound.h>

/// Sets Csound's library up, once, before its first instance is made: without Csound's own
/// signal handlers and exit hooks, which fight a Qt program. Its handler of SIGPIPE reports
/// the signal on the standard error, and when that is a pipe nobody reads any more the report
/// raises SIGPIPE again, for ever: a program whose terminal or runner went away spun instead
/// of ending. Its SIGINT and SIGTERM handlers only ask a performance to stop. Later calls
/// change nothing. The library's answer: negative when it could not be set up.
inline int initializeCsoundLibrary()
{
    return csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
}

/// csoundCreate with the library set up first (initializeCsoundLibrary): every instance of the
/// program is made through it.
inline CSOUND *createCsound(void *hostData)
{
    initializeCsoundLibrary();
    return csoundCreate(hostData);
}

/// Reads the command line and compiles the orchestra and score it names, without starting the
/// instance (csoundStart does): flags set meanwhile that Csound reads as it starts, the audio
/// buffers' sizes, still count. Csound's result.
inline int compileArguments(CSOUND *csound, int argc, const char **argv)
{
#ifdef TONELITH_CSOUND_HAS_NEW_API
    return csoundCompile(csound, argc, argv);
#else
    return csoundCompileArgs(csound, argc, argv);
#endif
}

/// The environment variable the linked library reads its plugin folder from (the 64-bit
/// build's name of its major version).
#ifdef TONELITH_CSOUND_HAS_NEW_API
inline constexpr char csoundPluginDirVariable[] = "OPCODE7DIR64";
#else
inline constexpr char csoundPluginDirVariable[] = "OPCODE6DIR64";
#endif

#ifndef TONELITH_CSOUND_HAS_NEW_API

enum { CS_INSTR_EVENT = 0, CS_TABLE_EVENT = 1 };

/// Number of output (isInput == 0) or input (isInput != 0) channels of the instance.
inline int csoundGetChannels(CSOUND *csound, int isInput)
{
    return static_cast<int>(isInput ? csoundGetNchnlsInput(csound) : csoundGetNchnls(csound));
}

/// Tells Csound that the host delivers and takes MIDI through the MIDI I/O callbacks.
inline void csoundSetHostMIDIIO(CSOUND *csound)
{
    csoundSetHostImplementedMIDIIO(csound, 1);
}

/// Sends score text (one or more lines) to the running performance. `async` is ignored:
/// Csound 6 queues the text for the next control cycle either way.
inline void csoundEventString(CSOUND *csound, const char *text, int async)
{
    (void)async;
    csoundInputMessage(csound, text);
}

/// Sends one instrument (CS_INSTR_EVENT) or table (CS_TABLE_EVENT) event with n p-fields.
inline int csoundEvent(CSOUND *csound, int kind, const MYFLT *params, int count, int async)
{
    (void)async;
    return csoundScoreEvent(csound, kind == CS_TABLE_EVENT ? 'f' : 'i', params, count);
}

/// Compiles a .csd: mode 0 reads the file named by `text`, mode 1 compiles `text` itself.
inline int csoundCompileCSD(CSOUND *csound, const char *text, int mode, int async)
{
    (void)async;
    return mode == 1 ? csoundCompileCsdText(csound, text) : csoundCompileCsd(csound, text);
}

#endif

/// Whether a k-rate outvalue writes its value into the control channel of its name itself,
/// once the host's output callback has returned (at init time too), as Csound 6's does: the
/// panel then keeps the value for the GUI's side but does not hand it to Csound again at the
/// next cycle, where it would only overwrite a later write to that channel. Not relied on
/// with the newer library.
#ifdef TONELITH_CSOUND_HAS_NEW_API
inline constexpr bool outvalueWritesItsChannel = false;
#else
inline constexpr bool outvalueWritesItsChannel = true;
#endif
