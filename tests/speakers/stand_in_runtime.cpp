// A stand-in for the engine's runtime library: the engine is always loaded after it, so it
// only has to exist and load.
#include <windows.h>

extern "C" __declspec(dllexport) int StandInRuntimeVersion() { return 1; }
