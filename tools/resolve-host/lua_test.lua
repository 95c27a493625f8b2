-- A small test runner for the Lua suites: named cases, a few checks, throwaway folders, and
-- TAP output ending in "# pass N" and "# fail N". The exit status is 1 when a case failed.

local testing = {}
local cases = {}

function testing.test(name, body)
  cases[#cases + 1] = { name = name, body = body }
end

local function show(value)
  if type(value) == "string" then return string.format("%q", value) end
  return tostring(value)
end

function testing.eq(actual, expected, what)
  if actual ~= expected then
    error(string.format("%s: expected %s, got %s", what or "value", show(expected), show(actual)), 2)
  end
end

function testing.truthy(value, what)
  if not value then error((what or "condition") .. " does not hold", 2) end
end

function testing.quote(text)
  return "'" .. text:gsub("'", "'\\''") .. "'"
end

local folders = {}

-- A new empty folder under $TMPDIR (else /tmp), removed when the run ends.
function testing.temp_folder()
  local unique = os.tmpname()
  os.remove(unique)
  local folder = (os.getenv("TMPDIR") or "/tmp") .. "/" .. unique:match("[^/]+$") .. "-lua"
  assert(os.execute("mkdir -p " .. testing.quote(folder)))
  folders[#folders + 1] = folder
  return folder
end

function testing.read(path)
  local file = io.open(path, "rb")
  if not file then return nil end
  local text = file:read("*a")
  file:close()
  return text
end

function testing.write(path, text)
  local file = assert(io.open(path, "wb"))
  file:write(text)
  file:close()
end

-- The names in a folder, sorted.
function testing.list(folder)
  local names = {}
  local listing = assert(io.popen("ls -1A " .. testing.quote(folder) .. " 2>/dev/null"))
  for name in listing:lines() do names[#names + 1] = name end
  listing:close()
  table.sort(names)
  return names
end

function testing.run()
  local interpreter = jit and jit.version or _VERSION
  print("TAP version 13")
  print("# " .. interpreter)
  local passed, failed = 0, 0
  for i, case in ipairs(cases) do
    local finished, failure = xpcall(case.body, debug.traceback)
    if finished then
      passed = passed + 1
      print(string.format("ok %d - %s", i, case.name))
    else
      failed = failed + 1
      print(string.format("not ok %d - %s", i, case.name))
      for line in tostring(failure):gmatch("[^\n]+") do print("  # " .. line) end
    end
  end
  for _, folder in ipairs(folders) do os.execute("rm -rf " .. testing.quote(folder)) end
  print("1.." .. #cases)
  print("# pass " .. passed)
  print("# fail " .. failed)
  os.exit(failed == 0 and 0 or 1)
end

return testing
