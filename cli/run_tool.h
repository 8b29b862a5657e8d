#pragma once
// The tool behind each platform's entry point (main in console_posix.cpp, wmain
// in console_win32.cpp): its arguments as UTF-8, argv[argc] null; answers the
// exit status.
namespace coupilo::cli {

int RunTool(int argc, char** argv);

}  // namespace coupilo::cli
