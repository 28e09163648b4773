// The `vemo` commands. Each takes the arguments after its name, prints its own --help, and
// returns the exit code; failures are thrown as UsageError or RunError (args.h).
#pragma once

namespace vemo_cli {

int RunInfo(int argc, char** argv, int first);
int RunRender(int argc, char** argv, int first);
int RunSample(int argc, char** argv, int first);
int RunServe(int argc, char** argv, int first);
int RunTiles(int argc, char** argv, int first);
int RunPyramid(int argc, char** argv, int first);

}  // namespace vemo_cli
