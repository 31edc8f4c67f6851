// kvaimake <script> [options]: compiles an AI script into the database it names.
#include "aimake/aimake.h"

int main(int argc, char** argv) { return AiMakeMain(argc, argv); }
