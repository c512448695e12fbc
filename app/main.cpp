/*
 * Hands the arguments to runProgramSteps, which never returns to main.
 */
#include "app/program_steps.h"

int main(int argc, char** argv) { runProgramSteps(argc, argv); }
