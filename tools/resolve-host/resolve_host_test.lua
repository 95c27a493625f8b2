-- Tests of the scripting-host stand-in: its objects answer as the scenarios say and fail as
-- Resolve's do, it records what a script did, and its JSON reader is strict.
--   lua5.1 tools/resolve-host/resolve_host_test.lua   (and the same with luajit)

local here = arg[0]:match("^(.*/)") or "./"
package.path = here .. "?.lua;" .. package.path
local testing = require("lua_test")
local host = require("resolve_host")
local json = require("json")
local scenarios = require("scenarios")
local test, eq, truthy = testing.test, testing.eq, testing.truthy

local interpreter = arg[-1] or "lua5.1"

-- Writes a throwaway script and runs it under the host.
local function run_source(source, scenario, options)
  local path = testing.temp_folder() .. "/script.lua"
  testing.write(path, source)
  return host.run(path, scenario, options), path
end

test("each scenario answers the calls the helper scripts make as it says", function()
  local probe = [[
    local answers = {}
    local function say(name, value) answers[#answers + 1] = name .. "=" .. tostring(value) end
    local manager = resolve:GetProjectManager()
    local project = manager:GetCurrentProject()
    say("project", project and project:GetUniqueId())
    if project then
      local clips = project:GetMediaPool():GetSelectedClips()
      say("clips", clips and #clips)
      if clips and clips[1] then say("path", clips[1]:GetClipProperty()["File Path"]) end
      local timeline = project:GetMediaPool():ImportTimelineFromFile("/tmp/story.xml", { timelineName = "T" })
      say("timeline", timeline and timeline:GetUniqueId() or timeline)
      if timeline then say("current", project:SetCurrentTimeline(timeline)) end
    end
    say("saved", manager:SaveProject())
    print(table.concat(answers, " "))
  ]]
  local cases = {
    { "no-project", "project=nil saved=false" },
    { "one-clip", "project=resolve-project-1 clips=1 path=/media/Garden interview.mov timeline=timeline-1 current=true saved=true" },
    { "selection-missing", "project=resolve-project-1 clips=nil timeline=timeline-1 current=true saved=true" },
    { "no-selection", "project=resolve-project-1 clips=0 timeline=timeline-1 current=true saved=true" },
    { "two-clips", "project=resolve-project-1 clips=2 path=/media/Garden interview.mov timeline=timeline-1 current=true saved=true" },
    { "no-file-path", "project=resolve-project-1 clips=1 path=nil timeline=timeline-1 current=true saved=true" },
    { "import-fails", "project=resolve-project-1 clips=1 path=/media/Garden interview.mov timeline=nil saved=true" },
    { "import-false", "project=resolve-project-1 clips=1 path=/media/Garden interview.mov timeline=false saved=true" },
    { "set-current-fails", "project=resolve-project-1 clips=1 path=/media/Garden interview.mov timeline=timeline-1 current=false saved=true" },
    { "save-fails", "project=resolve-project-1 clips=1 path=/media/Garden interview.mov timeline=timeline-1 current=true saved=false" },
  }
  for _, case in ipairs(cases) do
    local outcome = run_source(probe, scenarios[case[1]])
    eq(outcome.error, nil, case[1] .. " error")
    eq(outcome.printed[1], case[2], case[1])
  end
end)

test("a call with '.' or to a method Resolve lacks stops the script with a Lua error", function()
  local cases = {
    { "resolve.GetProjectManager()", "Resolve.GetProjectManager must be called with ':'" },
    { "resolve:GetProjectManager().GetCurrentProject()", "ProjectManager.GetCurrentProject must be called with ':'" },
    { "resolve:GetProjectManager():GetCurrentProject():GetTimelineCount()", "Project has no member GetTimelineCount" },
    { "resolve:GetProjectManager():CloseProject()", "ProjectManager has no member CloseProject" },
  }
  for _, case in ipairs(cases) do
    local outcome = run_source(case[1], scenarios["one-clip"])
    truthy(outcome.error and outcome.error:find(case[2], 1, true), case[1] .. " gives " .. tostring(outcome.error))
  end
end)

test("a timeline of another import or a foreign value cannot become current", function()
  local outcome = run_source([[
    local project = resolve:GetProjectManager():GetCurrentProject()
    print(project:SetCurrentTimeline({}), project:SetCurrentTimeline(nil))
  ]], scenarios["one-clip"])
  eq(outcome.printed[1], "false\tfalse")
end)

test("calls are recorded in order with their arguments, objects by name", function()
  local outcome = run_source([[
    local project = resolve:GetProjectManager():GetCurrentProject()
    local pool = project:GetMediaPool()
    local timeline = pool:ImportTimelineFromFile("/bridge/job.xml", { timelineName = "Garden — cut", importSourceClips = true })
    project:SetCurrentTimeline(timeline)
  ]], scenarios["one-clip"])
  eq(outcome.error, nil)
  eq(json.encode(outcome.calls), json.encode(json.decode([==[[
    {"object":"Resolve","method":"GetProjectManager","arguments":[]},
    {"object":"ProjectManager","method":"GetCurrentProject","arguments":[]},
    {"object":"Project","method":"GetMediaPool","arguments":[]},
    {"object":"MediaPool","method":"ImportTimelineFromFile",
     "arguments":["/bridge/job.xml",{"importSourceClips":true,"timelineName":"Garden — cut"}]},
    {"object":"Project","method":"SetCurrentTimeline","arguments":["Timeline timeline-1"]}
  ]]==])))
end)

test("printed lines, shell commands, the frozen clock and a Lua error are recorded", function()
  local marker = testing.temp_folder() .. "/ran"
  local source = 'print("one", 2) os.execute("touch ' .. marker .. '") print(os.time()) error("stopped here")'
  local outcome = run_source(source, { now = 1700000000 })
  eq(#outcome.printed, 2)
  eq(outcome.printed[1], "one\t2")
  eq(outcome.printed[2], "1700000000")
  eq(outcome.launched[1], "touch " .. marker)
  eq(testing.read(marker), nil, "a recorded command is not run")
  truthy(outcome.error:find("stopped here", 1, true), "error text")

  run_source(source, {}, { run_commands = true })
  eq(testing.read(marker), "", "with run_commands the command runs")
end)

test("a script that does not load is reported, not run", function()
  local outcome = run_source("this is not Lua", {})
  truthy(outcome.error ~= nil, "load error")
  eq(#outcome.calls, 0)
end)

test("the command line prints the record as JSON, for a named scenario or a scenario file", function()
  local folder = testing.temp_folder()
  testing.write(folder .. "/script.lua", 'print(resolve:GetProjectManager():GetCurrentProject():GetName())')
  testing.write(folder .. "/scenario.lua", 'return { project = { id = "p", name = "From a file" } }')
  local function run(scenario)
    local command = testing.quote(interpreter) .. " " .. testing.quote(here .. "resolve_host_main.lua") .. " " ..
      testing.quote(scenario) .. " " .. testing.quote(folder .. "/script.lua")
    local pipe = assert(io.popen(command))
    local text = pipe:read("*a")
    pipe:close()
    return json.decode(text)
  end
  local named = run("one-clip")
  eq(named.printed[1], "Garden documentary")
  eq(named.error, json.null)
  eq(#named.calls, 3)
  eq(run(folder .. "/scenario.lua").printed[1], "From a file")
end)

test("the JSON reader refuses malformed text and keeps member order", function()
  local refused = { '{"a":1', '{"a":1,}', '[1,]', '{"a" 1}', '"tab\there"', '{"a":1,"a":2}', '[1-]', '01x', '"\\x"', '{} {}' }
  for _, text in ipairs(refused) do
    truthy(not pcall(json.decode, text), text .. " is refused")
  end
  local value = json.decode('{"z":"\\"\\\\\\n\\u00e9\\ud83c\\udfac","a":[true,false,null,-2.5e1],"m":{}}')
  eq(table.concat(json.keys(value), ","), "z,a,m")
  eq(value.z, '"\\\n' .. "\195\169\240\159\142\172")
  eq(value.a[4], -25)
  eq(value.a[3], json.null)
end)

testing.run()
