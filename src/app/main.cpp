/*
 * Hands the command line to runApplication and returns its result as the exit status.
 */
#include "app/Application.h"

int main(int argc, char *argv[])
{
    return vellomar::app::runApplication(argc, argv);
}
