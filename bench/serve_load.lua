-- wrk script for bench/web.sh: each connection walks its own slice of the tile paths in
-- PATHS_FILE; with ONCE=1 it stops at the end of its slice (a cold pass, each tile once), else
-- it cycles. Prints the 95th percentile latency, in milliseconds, for the script to read.
local paths = {}
for line in io.lines(os.getenv("PATHS_FILE")) do paths[#paths + 1] = line end
local once = os.getenv("ONCE") == "1"
local threads = {}
local counter = 0

function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
  threads[#threads + 1] = thread
end

function init(args)
  next_index = id
  step = tonumber(os.getenv("THREADS"))
end

function request()
  if next_index > #paths then
    if once then
      wrk.thread:stop()
    end
    next_index = ((next_index - 1) % #paths) + 1
  end
  local path = paths[next_index]
  next_index = next_index + step
  return wrk.format("GET", path)
end

function done(summary, latency, requests)
  io.write(string.format("p95_ms %.3f\n", latency:percentile(95) / 1000.0))
  io.write(string.format("requests %d\n", summary.requests))
  io.write(string.format("seconds %.3f\n", summary.duration / 1e6))
  io.write(string.format("errors %d\n", summary.errors.status + summary.errors.connect + summary.errors.read +
                                          summary.errors.write + summary.errors.timeout))
end
