#pragma once

/// The private temporary folder every test program gets (tests/privatetemp.cpp).
namespace TestTemp {

/// Removes the program's private temporary folder now, as its normal end does: for an end that
/// runs no destructors (std::_Exit). Any thread; does nothing in a child that forked.
void removeBeforeExit();

/// Removes the private folders that programs of this suite left in `folder` when they ended
/// without removing theirs (killed, crashed), those whose program is gone; folders of running
/// programs stay. Returns how many went. Any thread.
int sweepLeftFolders(const char *folder);

} // namespace TestTemp
