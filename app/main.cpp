/*
 * Process entry point; passes the arguments on and returns the exit status.
 */
#include "app/Window/FerrowindMain.h"

int main(int argc, char** argv)
{
    return Ferrowind::FerrowindMain::main(argc, argv);
}
