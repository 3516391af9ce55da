/*
 * Passes the arguments to run, which ends the process through _exit.
 */
#include "app/run.h"

int main(int argc, char** argv) { return morvela::run(argc, argv); }
