-- JSON for the scripting-host stand-in and its tests: a strict reader (so that a file the
-- helper scripts wrote badly fails loudly) and a writer for the host's record.
-- Objects read keep their member order in `keys`; arrays are marked with `json.array`.

local json = {}

local array_mark = {}
local keys_of = setmetatable({}, { __mode = "k" })

function json.array(items)
  return setmetatable(items or {}, array_mark)
end

function json.is_array(value)
  return getmetatable(value) == array_mark
end

-- The member names of an object read by `decode`, in the order the text had them.
function json.keys(object)
  return keys_of[object]
end

local function fail(text, position, why)
  error(string.format("invalid JSON at byte %d: %s", position, why), 0)
end

local function skip_space(text, position)
  return text:find("[^ \t\r\n]", position) or #text + 1
end

local function utf8_char(code)
  if code < 0x80 then return string.char(code) end
  if code < 0x800 then return string.char(0xC0 + math.floor(code / 0x40), 0x80 + code % 0x40) end
  if code < 0x10000 then
    return string.char(0xE0 + math.floor(code / 0x1000), 0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
  end
  return string.char(0xF0 + math.floor(code / 0x40000), 0x80 + math.floor(code / 0x1000) % 0x40,
    0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
end

local simple_escapes = { ['"'] = '"', ['\\'] = '\\', ['/'] = '/', b = '\b', f = '\f', n = '\n', r = '\r', t = '\t' }

local function read_string(text, position)
  local parts = {}
  local i = position + 1
  while true do
    local c = text:sub(i, i)
    if c == "" then fail(text, i, "unterminated string") end
    if c == '"' then return table.concat(parts), i + 1 end
    if c:byte() < 0x20 then fail(text, i, "control character in string") end
    if c == "\\" then
      local kind = text:sub(i + 1, i + 1)
      if simple_escapes[kind] then
        parts[#parts + 1] = simple_escapes[kind]
        i = i + 2
      elseif kind == "u" then
        local hex = text:sub(i + 2, i + 5)
        if not hex:match("^%x%x%x%x$") then fail(text, i, "bad \\u escape") end
        local code = tonumber(hex, 16)
        i = i + 6
        if code >= 0xD800 and code <= 0xDBFF and text:sub(i, i + 1) == "\\u" then
          local low = tonumber(text:sub(i + 2, i + 5), 16)
          if low and low >= 0xDC00 and low <= 0xDFFF then
            code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00)
            i = i + 6
          end
        end
        parts[#parts + 1] = utf8_char(code)
      else
        fail(text, i, "bad escape")
      end
    else
      parts[#parts + 1] = c
      i = i + 1
    end
  end
end

local read_value

local function read_object(text, position)
  local object, names = {}, {}
  local i = skip_space(text, position + 1)
  if text:sub(i, i) == "}" then
    keys_of[object] = names
    return object, i + 1
  end
  while true do
    if text:sub(i, i) ~= '"' then fail(text, i, "member name expected") end
    local name
    name, i = read_string(text, i)
    i = skip_space(text, i)
    if text:sub(i, i) ~= ":" then fail(text, i, "':' expected") end
    if object[name] ~= nil then fail(text, i, "repeated member " .. name) end
    object[name], i = read_value(text, skip_space(text, i + 1))
    names[#names + 1] = name
    i = skip_space(text, i)
    local c = text:sub(i, i)
    if c == "}" then
      keys_of[object] = names
      return object, i + 1
    end
    if c ~= "," then fail(text, i, "',' or '}' expected") end
    i = skip_space(text, i + 1)
  end
end

local function read_array(text, position)
  local items = json.array({})
  local i = skip_space(text, position + 1)
  if text:sub(i, i) == "]" then return items, i + 1 end
  while true do
    items[#items + 1], i = read_value(text, i)
    i = skip_space(text, i)
    local c = text:sub(i, i)
    if c == "]" then return items, i + 1 end
    if c ~= "," then fail(text, i, "',' or ']' expected") end
    i = skip_space(text, i + 1)
  end
end

-- JSON null reads as this value, so that a member that is null is still present.
json.null = setmetatable({}, { __tostring = function() return "null" end })

function read_value(text, position)
  local c = text:sub(position, position)
  if c == "{" then return read_object(text, position) end
  if c == "[" then return read_array(text, position) end
  if c == '"' then return read_string(text, position) end
  for word, value in pairs({ ["true"] = true, ["false"] = false, ["null"] = json.null }) do
    if text:sub(position, position + #word - 1) == word then return value, position + #word end
  end
  local integer = text:match("^-?%d+", position)
  if integer then
    local finish = position + #integer
    local fraction = text:match("^%.%d+", finish) or ""
    finish = finish + #fraction
    local exponent = text:match("^[eE][-+]?%d+", finish) or ""
    finish = finish + #exponent
    return tonumber(integer .. fraction .. exponent), finish
  end
  fail(text, position, "value expected")
end

function json.decode(text)
  local value, position = read_value(text, skip_space(text, 1))
  position = skip_space(text, position)
  if position <= #text then fail(text, position, "text after the value") end
  return value
end

local function encode_string(text)
  return '"' .. text:gsub('[%z\1-\31"\\]', function(c)
    local named = { ['"'] = '\\"', ['\\'] = '\\\\', ['\n'] = '\\n', ['\r'] = '\\r', ['\t'] = '\\t' }
    return named[c] or string.format("\\u%04x", c:byte())
  end) .. '"'
end

-- Objects are written with their members sorted by name, so records compare as text.
function json.encode(value)
  local kind = type(value)
  if value == nil or value == json.null then return "null" end
  if kind == "boolean" then return tostring(value) end
  if kind == "number" then
    if value == math.floor(value) and math.abs(value) < 2 ^ 53 then return string.format("%d", value) end
    return string.format("%.17g", value)
  end
  if kind == "string" then return encode_string(value) end
  if kind == "table" then
    if json.is_array(value) then
      local parts = {}
      for i = 1, #value do parts[i] = json.encode(value[i]) end
      return "[" .. table.concat(parts, ",") .. "]"
    end
    local names = {}
    for name in pairs(value) do names[#names + 1] = tostring(name) end
    table.sort(names)
    local parts = {}
    for i, name in ipairs(names) do parts[i] = encode_string(name) .. ":" .. json.encode(value[name]) end
    return "{" .. table.concat(parts, ",") .. "}"
  end
  error("cannot write a " .. kind .. " as JSON", 2)
end

return json
