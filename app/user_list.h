// --list: the users of a userbase and what each becomes, read and shown, nothing written.
#pragma once

// True when --list stands among the words before the first path (or before "--"): the run
// lists instead of converting, and its console is started for text alone.
bool listRequested();

// Takes the options and the userbase (argument 1), writes one line per user (the record's
// number, the name as the conversion takes it, the security level, and the ACP name and EALL
// permission that a conversion with the same options gives, the questions' defaults where no
// option answers), then the summary: the count of users, each ACP name with its users, and
// the ACP names that different levels give by their text cut to 3 characters. With --csv, the
// lines as CSV (RFC 4180: a header row, UTF-8, CR LF) and no summary. Reads no key and writes
// no file; ends the program: 0 when listed, 1 when the userbase cannot be opened, 2 for a
// faulty command line.
[[noreturn]] void runUserList();
