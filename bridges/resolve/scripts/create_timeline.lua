-- Orvane helper for DaVinci Resolve: imports the story that Orvane staged last as a new
-- timeline of the current project, and leaves a receipt for Orvane. A story is imported at
-- most once: a job that already has a receipt is only reported.

-- @PRELUDE@ prelude.lua is spliced in here when Orvane is built.

local function receipt(config, job, state, message, timeline)
  local file = assert(io.open(config.bridgeFolder .. "/" .. job .. ".receipt.json", "w"))
  local text = '{"protocol":1,"kind":"receipt","jobId":"' .. e(job) .. '","state":"' .. e(state) ..
    '","message":"' .. e(message) .. '","updatedAt":' .. string.format("%d", os.time())
  if timeline ~= nil then text = text .. ',"timelineId":"' .. e(timeline) .. '"' end
  file:write(text .. "}")
  file:close()
end

local config = load_config()

-- A story file that is missing, broken, or returns anything but a story with a job id counts as
-- no story: the job id names every file that follows.
local loaded, story = pcall(dofile, config.bridgeFolder .. "/current-story.lua")
if not loaded or type(story) ~= "table" or type(story.jobId) ~= "string" then
  event(config, "error", "No Orvane story is ready.")
  return
end
local job = story.jobId

local previous = io.open(config.bridgeFolder .. "/" .. job .. ".receipt.json", "r")
if previous then
  local text = previous:read("*a") or ""
  previous:close()
  if text:find('"state":"complete"', 1, true) then
    event(config, "timeline", "This story was already imported.", job)
  else
    event(config, "error", "A previous import needs inspection before retrying.", job)
  end
  return
end

local manager = resolve:GetProjectManager()
local project = manager:GetCurrentProject()
if not project or project:GetUniqueId() ~= story.projectId then
  receipt(config, job, "failed", "Open the original Resolve project.")
  event(config, "error", "Open the original Resolve project.", job)
  return
end

local timeline = project:GetMediaPool():ImportTimelineFromFile(story.xmlPath,
  { timelineName = story.title, importSourceClips = true })
if not timeline then
  receipt(config, job, "failed", "Resolve could not import the story XML.")
  event(config, "error", "Resolve could not import the story XML.", job)
  return
end

if not (project:SetCurrentTimeline(timeline) and manager:SaveProject()) then
  receipt(config, job, "failed", "Resolve imported the timeline but could not save the project. Inspect it before retrying.")
  event(config, "error", "Resolve could not save the project. Inspect it before retrying.", job)
  return
end

receipt(config, job, "complete", "Timeline created", timeline:GetUniqueId())
event(config, "timeline", "Timeline created.", job)
print("Orvane timeline created")
