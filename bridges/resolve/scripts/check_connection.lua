-- Orvane helper for DaVinci Resolve: leaves a handshake in the bridge folder, which tells
-- Orvane that Resolve runs its helper scripts.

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

local config = load_config()

local handshake = assert(io.open(config.bridgeFolder .. "/resolve.json", "w"))
handshake:write('{"protocol":1,"kind":"handshake","checkedAt":' .. string.format("%d", os.time()) ..
  ',"helperVersion":2}')
handshake:close()

local connection = assert(io.open(config.bridgeFolder .. "/resolve.event.json", "w"))
connection:write('{"protocol":1,"kind":"connection","message":"Resolve connection checked.","updatedAt":' ..
  string.format("%d", os.time()) .. "}")
connection:close()

bring_forward()
print("Orvane connection checked")
