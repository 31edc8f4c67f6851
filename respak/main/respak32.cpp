// respak32 <script> [/D] [/E] [/H<descriptor>] [/L] [/LT]: compiles a media-build script into a
// media database.
#include "respak/rp_program.h"

int main(int argc, char** argv) { return rpMain(argc, argv); }
