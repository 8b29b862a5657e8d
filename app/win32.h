#pragma once
// <windows.h> as every Win32 file of the program includes it: lean, and without
// the min and max macros that would break std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
