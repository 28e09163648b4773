-- wrk script for bench/web.sh: each wrk thread walks its own slice of the tile paths in
-- PATHS_FILE (every THREADS-th path from its own start); with ONCE=1 it stops at the end of its
-- slice (a cold pass, each tile once) and adds a line to DONE_FILE, so the script can end wrk
-- as soon as every thread has, else it cycles. Prints the 95th percentile latency in
-- milliseconds and the time from the first request to the last response, for the script to read.
local ffi = require("ffi")
ffi.cdef [[
  struct timespec { long tv_sec; long tv_nsec; };
  int clock_gettime(int clock, struct timespec* ts);
]]
local CLOCK_MONOTONIC = 1
local ts = ffi.new("struct timespec")
local function now()
  ffi.C.clock_gettime(CLOCK_MONOTONIC, ts)
  return tonumber(ts.tv_sec) + tonumber(ts.tv_nsec) * 1e-9
end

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
  finished = false
end

function request()
  first = first or now()
  if next_index > #paths then
    if once and not finished then
      finished = true
      local done_file = io.open(os.getenv("DONE_FILE"), "a")
      done_file:write(id, "\n")
      done_file:close()
      wrk.thread:stop()
    end
    next_index = ((next_index - 1) % #paths) + 1
  end
  local path = paths[next_index]
  next_index = next_index + step
  return wrk.format("GET", path)
end

function response(status, headers, body)
  last = now()
end

function done(summary, latency, requests)
  local started, ended = math.huge, 0
  for _, thread in ipairs(threads) do
    started = math.min(started, thread:get("first") or math.huge)
    ended = math.max(ended, thread:get("last") or 0)
  end
  io.write(string.format("p95_ms %.3f\n", latency:percentile(95) / 1000.0))
  io.write(string.format("requests %d\n", summary.requests))
  io.write(string.format("seconds %.3f\n", summary.duration / 1e6))
  io.write(string.format("busy_seconds %.3f\n", ended > started and ended - started or 0))
  io.write(string.format("errors %d\n", summary.errors.status + summary.errors.connect + summary.errors.read +
                                          summary.errors.write + summary.errors.timeout))
end
