// The game's run from start-up to shutdown, as the entry point performs it.
#pragma once

// Creates the Application, publishes it, runs the frame loop and deletes it. Returns the process's
// exit status: 0 after a normal end; 1 when start-up fails (its reason has been printed) or when a
// shader error reaches the top, during start-up or in the loop: its message is printed on
// standard output and the normal shutdown runs, so the catalogue and the preference file are
// still written.
int RunGame();
