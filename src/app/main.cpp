/*
 * Hands the command line to kestrion::run and returns its result as the exit status.
 */
#include "app/shell/app.h"

int main(int argc, char** argv) { return kestrion::run(argc, argv); }
