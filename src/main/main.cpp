/*
 * Runs the program through ProgramRun and returns its exit status.
 */
#include "main/program_run.h"

int main(int, char *argv[])
{
    ProgramRun program(argv[0]);
    return program.exec();
}
