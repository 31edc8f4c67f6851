// What the expression parser knows of each callee: its number of arguments, whether it takes more,
// whether it is evaluated while compiling, and the values of the arguments a script may leave out.
#pragma once

#include "ai/ercitem.h"

// The number of arguments of a built-in, query or condition marker (0-12), or -1 for any other
// token.
int AiArgClass(int token);

// 1 for the callees that accept more arguments than their count (_averageint, _averagedbl,
// _strf), else 0.
int AiArgIsVariadic(int token);

// 1 for the built-ins evaluated while compiling (the `_` functions), else 0.
int AiIsIntrinsic(int token);

// 1 and the default of argument `index` (from 0) in `out`: an integer item, or the empty string
// (a string item with index 0). 0 when that argument has no default.
int AiArgDefault(int token, int index, ErcItem* out);
