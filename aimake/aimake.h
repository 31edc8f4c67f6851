// The AI compiler as a program: `kvaimake <script> [-D] [-L] [-G<path>] [-I<path>] [-M<path>]
// [-V0=<n>] [-V1=<n>] [-V2=<n>]` compiles an AI script; the script names the database its
// records go to. A failure is reported on stderr with the file, line and column.
#pragma once

#include <string>

#include "ai/ai_script.h"

// What the command line asks for.
struct AiMakeArgs {
  std::string script;  // empty: nothing to compile
  AiCompileOptions options;
  bool lgs = false, lgd = false;
};

// Reads the switches from argv[2] on into `args` (whose options hold the defaults): a switch
// starts with '-' or '/', its letter in either case; unknown switches are ignored. A first
// argument -h or --help asks for the command line: no script.
void AiMakeParseArgs(int argc, const char* const* argv, AiMakeArgs& args);

// The message of a failed compile: code, its text, the name, file, line, line text and column.
std::string AiMakeErrorText(const AiCompileError& error);

// The whole program: its exit status (0 success, 1 the compile failed, 2 it could not start or
// had nothing to compile).
int AiMakeMain(int argc, char** argv);
