// The script's variables: strings, integers and reals in three tables, found by exact
// (case-sensitive) name. One name may exist in all three tables at once. Argument values are
// ordinary variables named "__PARAM__000", "__PARAM__001", ...
#pragma once

#include <cstdint>

// The value a missing integer or real variable reads as; a variable never holds it.
constexpr int32_t RP_INT_MISSING = 0x7FFFFFFF;
constexpr double RP_DBL_MISSING = 1.7e308;
// Bytes of a string variable's value buffer (the value and its NUL).
constexpr int RP_STR_BUF = 1024;

// Creates the tables with "__EMPTY__" as an empty string; rpVarsFree drops every variable.
void rpVarsInit();
void rpVarsFree();

// 1 string, else 2 integer, else 3 real, else 0.
int rpVarType(const char* name);
// "__PARAM__" and n in three digits, in a static buffer.
const char* rpParamName(int n);

// String variables. The buffers stay where they are until rpVarsFree. Set and Cat refuse a
// value longer than 1023 characters (null); Cat also answers null for a missing variable.
const char* rpStrVarGet(const char* name);
char* rpStrVarNew(const char* name);
char* rpStrVarSet(const char* name, const char* text);
char* rpStrVarCat(const char* name, const char* text);
// The value of the string variable, else of "__EMPTY__", else "" (the lexer's name lookup).
const char* rpStrVarLookup(const char* name);

// Integer variables: the new value, or RP_INT_MISSING when the variable is missing (Set creates
// it). Arithmetic wraps around in 32 bits; division truncates toward zero and a division by zero
// answers RP_INT_MISSING.
int32_t rpIntVarGet(const char* name);
int32_t rpIntVarNew(const char* name);
int32_t rpIntVarSet(const char* name, int32_t value);
int32_t rpIntVarAdd(const char* name, int32_t value);
int32_t rpIntVarSub(const char* name, int32_t value);
int32_t rpIntVarMul(const char* name, int32_t value);
int32_t rpIntVarDiv(const char* name, int32_t value);

// Real variables, alike with RP_DBL_MISSING.
double rpDblVarGet(const char* name);
double rpDblVarNew(const char* name);
double rpDblVarSet(const char* name, double value);
double rpDblVarAdd(const char* name, double value);
double rpDblVarSub(const char* name, double value);
double rpDblVarMul(const char* name, double value);
double rpDblVarDiv(const char* name, double value);
