// String ids of object names. The texts lie in the string table; id OBJ_NAME_NONE stands for
// "no name".
#pragma once

constexpr int OBJ_NAME_NONE = 10000;

// The name of an object code (boat unit code, building code, mine, resource kind, fauna kind,
// 253 for artefacts, 254 for containers) for a side, in one of three forms: kind 0 the plain
// name, 1 and 2 the other two (any other kind gives the kind-0 form). Buildings that exist for
// two sides name side 1 and side 2 apart and have no name for other sides. OBJ_NAME_NONE for a
// code or form without a name.
int GetObjNameId(int code, int side, int kind);

// The name of artefact number n: 14100 + the low byte of n.
int GetArtifactNameId(int n);
