/*
 * Passes the command line to run and exits with its result.
 */
#include "run.h"

int main(int argc, char **argv)
{
    return tovik::run(argc, argv);
}
