-- A stand-in for DaVinci Resolve's Lua scripting host: runs a helper script with a global
-- `resolve` object built from a scenario, and records every call the script makes on it,
-- every line it prints, every shell command it starts and the Lua error that stopped it.
--
-- Only the calls that Orvane's helper scripts make exist. Each object refuses an unknown
-- method and a method called with "." instead of ":", as Resolve's objects fail on them.

local json = require("json")

local host = {}

-- A printable name for a value handed to a Resolve call.
local function describe(value)
  if type(value) == "table" and getmetatable(value) and getmetatable(value).resolve_kind then
    return tostring(value)
  end
  if type(value) == "table" then
    local copy = {}
    for name, item in pairs(value) do copy[name] = describe(item) end
    return copy
  end
  return value
end

local function resolve_object(kind, label, record, methods)
  local self = {}
  for name, method in pairs(methods) do
    self[name] = function(receiver, ...)
      if receiver ~= self then error(kind .. "." .. name .. " must be called with ':'", 2) end
      local arguments = json.array({})
      for i = 1, select("#", ...) do arguments[i] = describe((select(i, ...))) end
      record({ object = kind, method = name, arguments = arguments })
      return method(...)
    end
  end
  return setmetatable(self, {
    resolve_kind = kind,
    __index = function(_, name) error(kind .. " has no member " .. tostring(name), 2) end,
    __tostring = function() return kind .. " " .. label end,
  })
end

local function clip_object(clip, record)
  return resolve_object("MediaPoolItem", tostring(clip.id), record, {
    GetUniqueId = function() return clip.id end,
    GetName = function() return clip.name end,
    GetClipProperty = function(key)
      local properties = clip.properties or {}
      if key ~= nil then return properties[key] end
      local copy = {}
      for name, value in pairs(properties) do copy[name] = value end
      return copy
    end,
  })
end

-- The `resolve` object of a scenario (see scenarios.lua for the fields).
function host.resolve_for(scenario, record)
  local settings = scenario.project
  local project
  if settings then
    local clips
    if settings.clips ~= false then
      clips = {}
      for i, clip in ipairs(settings.clips or {}) do clips[i] = clip_object(clip, record) end
    end
    local imported = {}
    local media_pool = resolve_object("MediaPool", tostring(settings.id), record, {
      GetSelectedClips = function()
        if clips == nil then return nil end
        local list = {}
        for i, clip in ipairs(clips) do list[i] = clip end
        return list
      end,
      ImportTimelineFromFile = function(_, options)
        if settings.import == "nil" then return nil end
        if settings.import == "false" then return false end
        local id = settings.timelineId or "timeline-1"
        local timeline = resolve_object("Timeline", id, record, {
          GetUniqueId = function() return id end,
          GetName = function() return type(options) == "table" and options.timelineName or nil end,
        })
        imported[timeline] = true
        return timeline
      end,
    })
    project = resolve_object("Project", tostring(settings.id), record, {
      GetUniqueId = function() return settings.id end,
      GetName = function() return settings.name end,
      GetMediaPool = function() return media_pool end,
      -- Only a timeline of this project can become current.
      SetCurrentTimeline = function(timeline) return imported[timeline] == true and settings.setCurrent ~= false end,
    })
  end
  local manager = resolve_object("ProjectManager", "", record, {
    GetCurrentProject = function() return project end,
    SaveProject = function() return project ~= nil and scenario.save ~= false end,
  })
  return resolve_object("Resolve", "", record, {
    GetProjectManager = function() return manager end,
  })
end

--[[
Runs the script at `script_path` under `scenario`. Options: `run_commands` (shell commands
are run as well as recorded). Returns the record: `calls` (object, method, arguments),
`printed` (lines), `launched` (shell command lines) and `error` (the Lua error text, or nil).
`scenario.now`, when given, is what os.time() says to the script.
]]
function host.run(script_path, scenario, options)
  options = options or {}
  local outcome = { calls = json.array({}), printed = json.array({}), launched = json.array({}) }
  local function record(call) outcome.calls[#outcome.calls + 1] = call end

  local environment = setmetatable({}, { __index = _G })
  environment.resolve = host.resolve_for(scenario, record)
  environment.print = function(...)
    local parts = {}
    for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
    outcome.printed[#outcome.printed + 1] = table.concat(parts, "\t")
  end
  environment.os = setmetatable({
    execute = function(command)
      outcome.launched[#outcome.launched + 1] = command
      if options.run_commands then return os.execute(command) end
      return 0
    end,
    time = function(...)
      if select("#", ...) == 0 and scenario.now then return scenario.now end
      return os.time(...)
    end,
  }, { __index = os })

  local chunk, load_error = loadfile(script_path)
  if not chunk then
    outcome.error = load_error
    return outcome
  end
  setfenv(chunk, environment)
  local finished, failure = pcall(chunk)
  if not finished then outcome.error = tostring(failure) end
  return outcome
end

return host
