/*
 * Passes the command line to run, whose result becomes the exit status.
 */
#include "driver.h"

int main(int argc, char **argv)
{
    return parvane::run(argc, argv);
}
