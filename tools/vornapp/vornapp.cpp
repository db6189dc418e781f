// VornApp: the player of a standalone application (see tools/vornapp/playerprogram.h).

#include "tools/vornapp/playerprogram.h"

int main(int argc, char **argv)
{
    return PlayerProgram::run(argc, argv);
}
