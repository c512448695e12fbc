// Asks the operator how the ACP name and the EALL permission are to be filled, then waits for
// the key that starts the conversion. The keys come from the answer source: a question that the
// command line answered takes its answer as typed keys, and a batch run does not wait to start.
#pragma once

// True when the conversion is to start, false after Esc at any step. Writes `options`. On
// true, labelColor is in force and the cursor stands at the start of an empty line.
bool askConversionOptions();
