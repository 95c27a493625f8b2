-- The Resolve helper scripts run against the scripting-host stand-in, each in a throwaway
-- script folder with its config.ov and bridge folder.
--   lua5.1 bridges/resolve/scripts/helper_scripts_test.lua   (and the same with luajit)

local here = arg[0]:match("^(.*/)") or "./"
package.path = here .. "../../../tools/resolve-host/?.lua;" .. package.path
local testing = require("lua_test")
local host = require("resolve_host")
local json = require("json")
local scenarios = require("scenarios")
local test, eq, truthy = testing.test, testing.eq, testing.truthy

local installed_names = {
  send = { "send_clip.lua", "01 Send clip to Orvane.lua" },
  create = { "create_timeline.lua", "02 Create Orvane timeline.lua" },
  check = { "check_connection.lua", "03 Check connection.lua" },
}
local host_command = here .. "../../../tools/resolve-host/resolve_host_main.lua"
local launch = "gtk-launch com.velquist </dev/null >/dev/null 2>&1 || { orvane </dev/null >/dev/null 2>&1 & }"
local now = 1700000000

-- A helper script as Orvane builds it in: the shared prelude in place of its marker line.
local prelude_marker = "-- @PRELUDE@ prelude.lua is spliced in here when Orvane is built.\n"
local function built_script(name)
  local text = testing.read(here .. name)
  local at = assert(text:find(prelude_marker, 1, true), name .. " has no prelude marker line")
  return text:sub(1, at - 1) .. testing.read(here .. "prelude.lua") .. text:sub(at + #prelude_marker)
end

-- A script folder holding the three scripts and a config.ov that names a bridge folder
-- (with a blank and a double quote in its name, as a home folder may have).
local function helper(options)
  options = options or {}
  local root = testing.temp_folder()
  local scripts = root .. "/Scripts/Utility/Orvane"
  local bridge = root .. '/resolve "bridge" v1'
  os.execute("mkdir -p " .. testing.quote(scripts))
  if not options.without_bridge then os.execute("mkdir -p " .. testing.quote(bridge)) end
  for _, names in pairs(installed_names) do
    testing.write(scripts .. "/" .. names[2], built_script(names[1]))
  end
  if not options.without_config then
    testing.write(scripts .. "/config.ov",
      string.format("return { bridgeFolder = %q, protocol = 1, helperVersion = 2 }\n", bridge))
  end
  local made = { bridge = bridge, scripts = scripts }
  function made.run(script, scenario)
    return host.run(scripts .. "/" .. installed_names[script][2], scenario)
  end
  function made.files() return table.concat(testing.list(bridge), " | ") end
  function made.text(name) return testing.read(bridge .. "/" .. name) end
  function made.json(name)
    local text = made.text(name)
    return text and json.decode(text)
  end
  -- Stages a story as Orvane does: its XML and current-story.lua.
  function made.stage(job, project_id, title)
    testing.write(bridge .. "/" .. job .. ".xml", "<xmeml version=\"5\"/>")
    testing.write(bridge .. "/current-story.lua", string.format("return { jobId=%q, projectId=%q, title=%q, xmlPath=%q }\n",
      job, project_id, title, bridge .. "/" .. job .. ".xml"))
  end
  return made
end

local function at(name, fields)
  local scenario = {}
  for key, value in pairs(scenarios[name]) do scenario[key] = value end
  for key, value in pairs(fields or { now = now }) do scenario[key] = value end
  return scenario
end

local function member_order(object) return table.concat(json.keys(object), ",") end

local function called(outcome, method)
  for _, call in ipairs(outcome.calls) do
    if call.method == method then return call end
  end
  return nil
end

test("01 without exactly one clip with a media file writes a job-less error event and no request", function()
  local cases = {
    { "no-project", "Open a Resolve project first." },
    { "no-selection", "Select one original clip in the Media Pool." },
    { "selection-missing", "Select one original clip in the Media Pool." },
    { "two-clips", "Select one original clip in the Media Pool." },
    { "no-file-path", "This clip has no original online media." },
    { "empty-file-path", "This clip has no original online media." },
  }
  for _, case in ipairs(cases) do
    local resolve = helper()
    local outcome = resolve.run("send", at(case[1]))
    eq(outcome.error, nil, case[1])
    eq(resolve.files(), "resolve.event.json", case[1] .. " files")
    eq(resolve.text("resolve.event.json"),
      '{"protocol":1,"kind":"error","message":"' .. case[2] .. '","jobId":"","updatedAt":1700000000}', case[1])
    eq(#outcome.launched, 1, case[1] .. " brings Orvane forward")
    eq(outcome.launched[1], launch)
    eq(#outcome.printed, 0)
  end
end)

test("01 writes a clip request and the job's event, then brings Orvane forward", function()
  local resolve = helper()
  local outcome = resolve.run("send", at("one-clip"))
  eq(outcome.error, nil)
  local files = testing.list(resolve.bridge)
  eq(#files, 2, resolve.files())
  local job = files[1]:match("^(.-)%.event%.json$")
  truthy(job and job:match("^1700000000%-%d%d%d%d%d%d$"), "job id " .. tostring(job))
  eq(files[2], job .. ".source.json")

  local request = resolve.json(job .. ".source.json")
  eq(member_order(request), "protocol,kind,jobId,source")
  eq(member_order(request.source), "projectId,projectName,clipId,name,mediaPath")
  eq(resolve.text(job .. ".source.json"), '{"protocol":1,"kind":"source","jobId":"' .. job .. '","source":{' ..
    '"projectId":"resolve-project-1","projectName":"Garden documentary","clipId":"clip-1",' ..
    '"name":"Garden interview.mov","mediaPath":"/media/Garden interview.mov"}}')
  eq(resolve.text(job .. ".event.json"),
    '{"protocol":1,"kind":"source","message":"Clip sent to Orvane.","jobId":"' .. job .. '","updatedAt":1700000000}')
  eq(outcome.launched[1], launch)
  eq(#outcome.launched, 1)
  eq(outcome.printed[1], "Clip sent to Orvane")
end)

test("01 writes names with quotes, backslashes and control characters as JSON that reads back exactly", function()
  local resolve = helper()
  local outcome = resolve.run("send", at("quoted-clip"))
  eq(outcome.error, nil)
  local name = testing.list(resolve.bridge)[2]
  local source = resolve.json(name).source
  local clip = scenarios["quoted-clip"].project.clips[1]
  eq(source.name, clip.name)
  eq(source.clipId, clip.id)
  eq(source.mediaPath, clip.properties["File Path"])
  eq(source.projectName, scenarios["quoted-clip"].project.name)
end)

test("two sends of the same clip in the same second, each in a fresh interpreter, get different job ids", function()
  local resolve = helper()
  for _ = 1, 2 do
    local command = table.concat({ testing.quote(arg[-1] or "lua5.1"), testing.quote(host_command), "--now", tostring(now),
      "one-clip", testing.quote(resolve.scripts .. "/" .. installed_names.send[2]) }, " ")
    local pipe = assert(io.popen(command))
    eq(json.decode(pipe:read("*a")).error, json.null)
    pipe:close()
  end
  local requests = {}
  for _, name in ipairs(testing.list(resolve.bridge)) do
    if name:match("%.source%.json$") then requests[#requests + 1] = name end
  end
  eq(#requests, 2, resolve.files())
  truthy(requests[1]:match("^1700000000%-") and requests[2]:match("^1700000000%-"), "both in the same second")
end)

test("01 stops with a Lua error when its request cannot be written; an event that cannot be written still brings Orvane forward", function()
  local resolve = helper({ without_bridge = true })
  local outcome = resolve.run("send", at("one-clip"))
  truthy(outcome.error and outcome.error:find("source.json", 1, true), "error names the request: " .. tostring(outcome.error))
  eq(#outcome.launched, 0)

  outcome = resolve.run("send", at("no-project"))
  eq(outcome.error, nil)
  eq(#outcome.launched, 1)
end)

test("02 without a story that loads writes the job-less event and no receipt", function()
  local cases = {
    { "none staged", nil },
    { "not Lua", "return {" },
    { "raises", "error('half written')" },
    { "returns nothing", "local story = { jobId = 'job-12345678' }\n" },
    { "returns a text", "return 'job-12345678'\n" },
    { "returns a table without a job id", "return { projectId = 'resolve-project-1' }\n" },
  }
  for _, case in ipairs(cases) do
    local resolve = helper()
    if case[2] then testing.write(resolve.bridge .. "/current-story.lua", case[2]) end
    local outcome = resolve.run("create", at("one-clip"))
    eq(outcome.error, nil, case[1])
    eq(resolve.text("resolve.event.json"),
      '{"protocol":1,"kind":"error","message":"No Orvane story is ready.","jobId":"","updatedAt":1700000000}', case[1])
    eq(called(outcome, "ImportTimelineFromFile"), nil, case[1])
    truthy(not resolve.files():find("receipt", 1, true), case[1] .. " writes no receipt")
    eq(#outcome.launched, 1, case[1] .. " brings Orvane forward")
  end
end)

test("02 imports the staged story once and reports a second run as already imported", function()
  local resolve = helper()
  local job = "0123456789abcdef0123456789abcdef"
  resolve.stage(job, "resolve-project-1", 'Garden — "first" cut')
  local outcome = resolve.run("create", at("one-clip"))
  eq(outcome.error, nil)

  local import = called(outcome, "ImportTimelineFromFile")
  eq(import.arguments[1], resolve.bridge .. "/" .. job .. ".xml")
  eq(import.arguments[2].timelineName, 'Garden — "first" cut')
  eq(import.arguments[2].importSourceClips, true)
  eq(called(outcome, "SetCurrentTimeline").arguments[1], "Timeline timeline-1")
  truthy(called(outcome, "SaveProject"), "the project is saved")

  local receipt = resolve.text(job .. ".receipt.json")
  eq(receipt, '{"protocol":1,"kind":"receipt","jobId":"' .. job .. '","state":"complete","message":"Timeline created",' ..
    '"updatedAt":1700000000,"timelineId":"timeline-1"}')
  eq(resolve.text(job .. ".event.json"),
    '{"protocol":1,"kind":"timeline","message":"Timeline created.","jobId":"' .. job .. '","updatedAt":1700000000}')
  eq(outcome.printed[1], "Orvane timeline created")
  eq(#outcome.launched, 1)

  outcome = resolve.run("create", at("one-clip", { now = now + 60 }))
  eq(outcome.error, nil)
  eq(called(outcome, "ImportTimelineFromFile"), nil, "no second import")
  eq(resolve.text(job .. ".receipt.json"), receipt, "the receipt stays")
  local event = resolve.json(job .. ".event.json")
  eq(event.kind, "timeline")
  eq(event.message, "This story was already imported.")
  eq(event.updatedAt, now + 60)
end)

test("02 writes a failed receipt for each failure after the story loads, and refuses to retry the job", function()
  local cases = {
    { "no-project", "Open the original Resolve project.", "Open the original Resolve project." },
    { "other-project", "Open the original Resolve project.", "Open the original Resolve project." },
    { "import-fails", "Resolve could not import the story XML.", "Resolve could not import the story XML." },
    { "import-false", "Resolve could not import the story XML.", "Resolve could not import the story XML." },
    { "set-current-fails", "Resolve imported the timeline but could not save the project. Inspect it before retrying.",
      "Resolve could not save the project. Inspect it before retrying." },
    { "save-fails", "Resolve imported the timeline but could not save the project. Inspect it before retrying.",
      "Resolve could not save the project. Inspect it before retrying." },
  }
  for _, case in ipairs(cases) do
    local resolve = helper()
    local job = "job-" .. case[1]
    resolve.stage(job, "resolve-project-1", "Garden — cut")
    local outcome = resolve.run("create", at(case[1]))
    eq(outcome.error, nil, case[1])
    local receipt = resolve.text(job .. ".receipt.json")
    eq(receipt, '{"protocol":1,"kind":"receipt","jobId":"' .. job .. '","state":"failed","message":"' .. case[2] ..
      '","updatedAt":1700000000}', case[1])
    eq(resolve.text(job .. ".event.json"),
      '{"protocol":1,"kind":"error","message":"' .. case[3] .. '","jobId":"' .. job .. '","updatedAt":1700000000}', case[1])
    if case[1] == "set-current-fails" then eq(called(outcome, "SaveProject"), nil, "not saved without a current timeline") end

    outcome = resolve.run("create", at("one-clip"))
    eq(called(outcome, "ImportTimelineFromFile"), nil, case[1] .. " retried")
    eq(resolve.json(job .. ".event.json").message, "A previous import needs inspection before retrying.", case[1])
    eq(resolve.text(job .. ".receipt.json"), receipt, case[1] .. " receipt kept")
  end
end)

test("03 rewrites the handshake and a job-less connection event on every run", function()
  local resolve = helper()
  testing.write(resolve.bridge .. "/resolve.event.json", '{"protocol":1,"kind":"error","message":"old","jobId":"","updatedAt":5}')
  for _, checked in ipairs({ 100, 200 }) do
    local outcome = resolve.run("check", { now = checked })
    eq(outcome.error, nil)
    eq(resolve.text("resolve.json"), '{"protocol":1,"kind":"handshake","checkedAt":' .. checked .. ',"helperVersion":2}')
    eq(resolve.text("resolve.event.json"),
      '{"protocol":1,"kind":"connection","message":"Resolve connection checked.","updatedAt":' .. checked .. '}')
    eq(outcome.printed[1], "Orvane connection checked")
    eq(outcome.launched[1], launch)
    eq(#outcome.calls, 0, "no Resolve call")
  end
end)

test("every script stops with a Lua error, writing nothing, when config.ov is missing", function()
  for script in pairs(installed_names) do
    local resolve = helper({ without_config = true })
    resolve.stage("job-12345678", "resolve-project-1", "T")
    local outcome = resolve.run(script, at("one-clip"))
    truthy(outcome.error and outcome.error:find("config.ov", 1, true), script .. ": " .. tostring(outcome.error))
    eq(resolve.files(), "current-story.lua | job-12345678.xml", script)
    eq(#outcome.launched, 0, script)
  end
end)

testing.run()
