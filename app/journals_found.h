// The journals that earlier runs left in this user's journal folder, named at the start of
// every run: each holds the old bytes of a USERS.DAT a run wrote in place and did not finish.
#pragma once

// One status line for each journal, and one with the target it is of; nothing when there is
// none. Leaves labelColor in force.
void showJournalsFound();
