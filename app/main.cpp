#include "app/Core/FerrowindApp.h"

int main(int argc, char** argv)
{
    return Ferrowind::runFerrowind(argc, argv);
}
