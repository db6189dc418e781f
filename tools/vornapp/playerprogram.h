#pragma once

/// The VornApp player, the program inside every standalone application, from its command line
/// to its exit status; its main() only calls run(). It plays one csd to its end with the
/// options written in it and writes Csound's messages to standard error. A csd whose panel
/// holds widgets plays through that panel, shown in a window, as it plays in the program's
/// window (PanelPlayer); closing the window ends the performance (without a display it plays
/// unseen). Any other csd plays without Qt, as a console program. Ctrl+C, SIGTERM and SIGHUP
/// stop the performance, so that its output files are closed whole, and end the player with
/// 128 + the signal's number, as they end the program (QuitSignals). GUI thread only.
namespace PlayerProgram {

/// Plays the csd named by the first argument (data/vornapp.csd beside the folder of the
/// program without one). Returns the exit status: 0 once the csd has played; 1 when it does not
/// compile or its performance cannot start (an audio device that cannot open), after Csound's
/// reason has been written to standard error and, with a display (DISPLAY or WAYLAND_DISPLAY,
/// and no platform without a screen forced: offscreen, minimal), shown in a message box; 128 +
/// the number of a quit signal that came. Makes the application object when none exists yet (a
/// csd without a panel makes one only for the message box).
int run(int &argc, char **argv);

} // namespace PlayerProgram
