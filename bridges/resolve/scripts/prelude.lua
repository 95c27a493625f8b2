-- Text for a JSON string: backslash, double quote and control characters escaped.
local escapes = { ['"'] = '\\"', ['\\'] = '\\\\', ['\n'] = '\\n', ['\r'] = '\\r', ['\t'] = '\\t' }
local function e(value)
  local text = value == nil and "" or tostring(value)
  return (text:gsub('[%z\1-\31"\\]', function(c)
    return escapes[c] or string.format("\\u%04x", c:byte())
  end))
end

-- config.ov lies beside this script; it names the bridge folder.
local function load_config()
  local source = debug.getinfo(1, "S").source:sub(2)
  return dofile((source:match("^(.*/)") or "") .. "config.ov")
end

-- Orvane is brought up by its desktop entry, else by its executable on the PATH (started in
-- the background, so that Resolve does not wait for it).
local function bring_forward()
  os.execute("gtk-launch com.velquist </dev/null >/dev/null 2>&1 || { orvane </dev/null >/dev/null 2>&1 & }")
end

local function event(config, kind, message, job)
  local name = job and (job .. ".event.json") or "resolve.event.json"
  local file = io.open(config.bridgeFolder .. "/" .. name, "w")
  if file then
    file:write('{"protocol":1,"kind":"' .. e(kind) .. '","message":"' .. e(message) .. '","jobId":"' .. e(job) ..
      '","updatedAt":' .. string.format("%d", os.time()) .. "}")
    file:close()
  end
  bring_forward()
end
