-- Orvane helper for DaVinci Resolve: sends the one clip selected in the Media Pool to
-- Orvane as a clip request in the bridge folder, from which an interview can be started.

-- @PRELUDE@ prelude.lua is spliced in here when Orvane is built.

local function text_hash(text)
  local hash = 0
  for i = 1, #text do hash = (hash * 31 + text:byte(i)) % 2147483647 end
  return hash
end

-- The Unix time, "-" and six digits. The generator is seeded from the clock, the processor
-- time and an address of this process, and the clip's identity shifts the digits, so that
-- two sends within one second differ; a name already taken in the folder is never reused.
local function new_job_id(config, clip_id)
  local now = os.time()
  math.randomseed((now + math.floor(os.clock() * 1000000) + text_hash(tostring({}))) % 2147483647)
  local shift = text_hash(tostring(clip_id))
  local job
  for _ = 1, 1000 do
    job = string.format("%d-%06d", now, 100000 + (math.random(0, 899999) + shift) % 900000)
    local taken = io.open(config.bridgeFolder .. "/" .. job .. ".source.json", "r")
    if not taken then break end
    taken:close()
  end
  return job
end

local config = load_config()

local project = resolve:GetProjectManager():GetCurrentProject()
if not project then
  event(config, "error", "Open a Resolve project first.")
  return
end

local clips = project:GetMediaPool():GetSelectedClips()
if not clips or #clips ~= 1 then
  event(config, "error", "Select one original clip in the Media Pool.")
  return
end
local clip = clips[1]

local properties = clip:GetClipProperty()
local media_path = properties and properties["File Path"]
if media_path == nil or media_path == "" then
  event(config, "error", "This clip has no original online media.")
  return
end

local clip_id = clip:GetUniqueId()
local job = new_job_id(config, clip_id)
local request = assert(io.open(config.bridgeFolder .. "/" .. job .. ".source.json", "w"))
request:write('{"protocol":1,"kind":"source","jobId":"' .. e(job) .. '","source":{"projectId":"' ..
  e(project:GetUniqueId()) .. '","projectName":"' .. e(project:GetName()) .. '","clipId":"' .. e(clip_id) ..
  '","name":"' .. e(clip:GetName()) .. '","mediaPath":"' .. e(media_path) .. '"}}')
request:close()

event(config, "source", "Clip sent to Orvane.", job)
print("Clip sent to Orvane")
