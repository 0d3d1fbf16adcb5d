// The program's version: the project version that the build sets
// (CMakeLists.txt), shown by --version and written into the JSON report.
#pragma once

#ifndef RAFFLE_VERSION
#define RAFFLE_VERSION "unknown"
#endif

namespace raffle {

inline constexpr const char* PROGRAM_VERSION = RAFFLE_VERSION;

}  // namespace raffle
