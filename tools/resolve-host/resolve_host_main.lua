-- Runs one helper script under the scripting-host stand-in and prints its record as one
-- JSON object {calls, error, launched, printed} on standard output.
--
--   lua5.1 resolve_host_main.lua [--run-commands] [--now SECONDS] SCENARIO SCRIPT
--
-- SCENARIO is a name from scenarios.lua or the path of a Lua file that returns a scenario.
-- With --run-commands the shell commands the script starts are run, not only recorded.

local here = (arg[0]:match("^(.*/)") or "./")
package.path = here .. "?.lua;" .. package.path
local host = require("resolve_host")
local json = require("json")

local options, positional, now = {}, {}, nil
local i = 1
while i <= #arg do
  if arg[i] == "--run-commands" then
    options.run_commands = true
  elseif arg[i] == "--now" then
    i = i + 1
    now = tonumber(arg[i])
  else
    positional[#positional + 1] = arg[i]
  end
  i = i + 1
end
if #positional ~= 2 then
  io.stderr:write("usage: resolve_host_main.lua [--run-commands] [--now SECONDS] SCENARIO SCRIPT\n")
  os.exit(2)
end

local scenario
if positional[1]:match("%.lua$") then
  scenario = dofile(positional[1])
else
  scenario = require("scenarios")[positional[1]]
  if scenario == nil then
    io.stderr:write("unknown scenario: " .. positional[1] .. "\n")
    os.exit(2)
  end
end
if now then scenario.now = now end

local outcome = host.run(positional[2], scenario, options)
outcome.error = outcome.error or json.null
io.write(json.encode(outcome), "\n")
