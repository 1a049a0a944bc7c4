#pragma once
// Ctrl-C: the first asks the search to stop, a second ends the program at once.

void CatchInterrupt();
// Safe from any thread.
bool Interrupted();
