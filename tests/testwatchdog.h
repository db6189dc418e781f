#pragma once

/// How the watchdog linked into every test program reads TONELITH_TEST_TIME_LIMIT.
namespace TestWatchdog {

/// The longest limit the watchdog measures, in seconds (what its clock can count).
long long longestTimeLimit();

/// The time limit, in seconds, that `text` gives: 0 (none) for no text, an empty one, zero or
/// a negative number; longestTimeLimit() for a larger number. -1 for a text that is not a
/// whole number from its first character to its last ("1e10", "600s"). Any thread.
long long readTimeLimit(const char *text);

} // namespace TestWatchdog
