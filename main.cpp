#include "app/program.h"

int main(int argc, char *argv[])
{
    return lumenaro::runProgram(argc, argv);
}
