// Runs this program again in a process of its own: for the parts whose figures a process-wide
// setting decides (the component's thread count) or that the other parts would disturb (the
// peak resident size).
#pragma once

#include <string>
#include <vector>

namespace vemo_bench {

// Runs /proc/self/exe with `args` and the environment plus `env` ("NAME=value" entries, which
// replace the same names). Its stdout is read into `output`, or shared with ours when output
// is null. Its exit code, or -1 when it could not run or died.
int RunSelf(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* output);

}  // namespace vemo_bench
