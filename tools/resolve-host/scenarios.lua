-- Named states of DaVinci Resolve for the scripting-host stand-in. A scenario holds:
--   project      the open project, absent when none is open:
--     id, name     what GetUniqueId and GetName give
--     clips        the Media Pool's selection: a list of clips {id, name, properties}, or
--                  false for a Media Pool that answers nil
--     import       what ImportTimelineFromFile gives: a timeline (default), "nil" or "false"
--     timelineId   the imported timeline's identifier (default "timeline-1")
--     setCurrent   SetCurrentTimeline's answer for an imported timeline (default true)
--   save         SaveProject's answer (default true)
--   now          what os.time() gives the script (default the real clock)

local project_id = "resolve-project-1"

local function clip(fields)
  local made = { id = "clip-1", name = "Garden interview.mov",
    properties = { ["File Path"] = "/media/Garden interview.mov", ["Clip Name"] = "Garden interview.mov" } }
  for name, value in pairs(fields or {}) do made[name] = value end
  return made
end

local function project(fields)
  local made = { id = project_id, name = "Garden documentary", clips = { clip() } }
  for name, value in pairs(fields or {}) do made[name] = value end
  return made
end

return {
  ["no-project"] = {},
  ["one-clip"] = { project = project() },
  ["no-selection"] = { project = project({ clips = {} }) },
  ["selection-missing"] = { project = project({ clips = false }) },
  ["two-clips"] = { project = project({ clips = { clip(), clip({ id = "clip-2", name = "Second take.mov" }) } }) },
  ["no-file-path"] = { project = project({ clips = { clip({ properties = { ["Clip Name"] = "Timeline 1" } }) } }) },
  ["empty-file-path"] = { project = project({ clips = { clip({ properties = { ["File Path"] = "" } }) } }) },
  ["quoted-clip"] = { project = project({ name = 'Docs "A" \\ B', clips = { clip({
    id = "clip-\"7\"", name = 'Take "2" \\ final\t\1.mov',
    properties = { ["File Path"] = '/media/Take "2" \\ final.mov' } }) } }) },
  ["other-project"] = { project = project({ id = "resolve-project-2" }) },
  ["import-fails"] = { project = project({ import = "nil" }) },
  ["import-false"] = { project = project({ import = "false" }) },
  ["set-current-fails"] = { project = project({ setCurrent = false }) },
  ["save-fails"] = { project = project(), save = false },
}
