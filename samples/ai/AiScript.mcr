// Macros of the sample AI scripts: each name is replaced by its text in every line read after it.
// The guard lets every script include this file, however often.
#if (!AISCRIPT_MCR)
AISCRIPT_MCR = 1;
macro TRUE "1"
macro FALSE "0"
macro NO_LIMIT "0x3FFFFFFF"
#endif
