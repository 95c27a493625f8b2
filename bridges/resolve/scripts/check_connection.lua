-- Orvane helper for DaVinci Resolve: leaves a handshake in the bridge folder, which tells
-- Orvane that Resolve runs its helper scripts.

-- @PRELUDE@ prelude.lua is spliced in here when Orvane is built.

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
