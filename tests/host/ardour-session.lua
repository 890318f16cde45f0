-- Runs audio through QUIRN in an Ardour session on the dummy backend and checks what a
-- host sees: the plug-in loads, reports 5 ms of latency at 48 kHz, passes the signal at
-- its level, takes parameter changes that the output level shows, and keeps level and
-- latency under the host's bypass.
-- Prints "QUIRN ARDOUR CHECKS PASSED" when every check holds.

local failures = 0
local function check (ok, what)
  print ((ok and "ok: " or "FAIL: ") .. what)
  if not ok then failures = failures + 1 end
end

local function settle (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
check (backend and not backend:isnil (), "dummy backend")
AudioEngine:set_device_name ("Sine Wave")
AudioEngine:set_sample_rate (48000)
AudioEngine:set_buffer_size (512)
check (AudioEngine:start (false) == 0, "engine started")

local s = create_session (os.getenv ("QUIRN_ARDOUR_SESSION"), "quirn", 48000)
check (s ~= nil, "session created")

local tracks = s:new_audio_track (2, 2, nil, 1, "QUIRN", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

local proc = ARDOUR.LuaAPI.new_plugin (s, "QUIRN", ARDOUR.PluginType.VST3, "")
check (not proc:isnil (), "plug-in found by name")
check (track:add_processor_by_index (proc, 0, nil, true) == 0, "plug-in inserted")
local plugin = proc:to_insert ():plugin (0)

-- 99 parameters plus the bypass switch JUCE's wrapper adds.
check (plugin:parameter_count () == 100, "100 host parameters, got " .. plugin:parameter_count ())
check (plugin:parameter_label (0) == "Grain Position", "first parameter is Grain Position")
check (plugin:parameter_label (98) == "Loop Low Cut", "parameter 98 is Loop Low Cut")
check (plugin:parameter_label (99) == "Bypass", "parameter 99 is the bypass switch")

-- The loudest of several meter readings: on a loaded machine the dummy backend can drop a
-- cycle now and then, which a single reading of a falling peak meter would show as a dip.
-- After a drop in level the falling peak meter needs longer (wait, in seconds).
local function level (point, wait)
  track:set_meter_point (point)
  settle (wait or 0.6)
  local loudest = -math.huge
  for _ = 1, 10 do
    loudest = math.max (loudest, track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak))
    settle (0.05)
  end
  return loudest
end

settle (1.0)
local latency = proc:signal_latency ()
check (latency == 240, "latency 240 samples, got " .. tostring (latency))

local inLevel = level (ARDOUR.MeterPoint.MeterInput)
local outLevel = level (ARDOUR.MeterPoint.MeterPostFader)
print (string.format ("input %.2f dBFS, output %.2f dBFS", inLevel, outLevel))
check (inLevel > -40, "the dummy input carries a signal")
check (math.abs (outLevel - inLevel) < 0.25, "the signal passes at its level")

-- Parameter values travel normalised, as the host stores them.
ARDOUR.LuaAPI.set_processor_param (proc, 87, 0.25)
settle (0.3)
check (math.abs (ARDOUR.LuaAPI.get_processor_param (proc, 87, true) - 0.25) < 1e-6, "Mix takes a new value")
ARDOUR.LuaAPI.set_processor_param (proc, 87, 1.0)

-- DRIVE switched in with BOOST at full raises the output by 12 dB, and switched out again
-- the signal passes at its level. Amount, character and tone at neutral take the shaper
-- out: its loudness match follows the mono sum, which swings with the phase between the
-- dummy backend's two sines.
ARDOUR.LuaAPI.set_processor_param (proc, 51, 0.0)
ARDOUR.LuaAPI.set_processor_param (proc, 52, 0.0)
ARDOUR.LuaAPI.set_processor_param (proc, 53, 0.5)
ARDOUR.LuaAPI.set_processor_param (proc, 58, 0.0)
ARDOUR.LuaAPI.set_processor_param (proc, 54, 1.0)
local boostedLevel = level (ARDOUR.MeterPoint.MeterPostFader)
print (string.format ("boosted output %.2f dBFS", boostedLevel))
check (math.abs (boostedLevel - (inLevel + 12)) < 0.5, "DRIVE with full BOOST raises the output by 12 dB")
ARDOUR.LuaAPI.set_processor_param (proc, 54, 0.0)
ARDOUR.LuaAPI.set_processor_param (proc, 58, 1.0)
local restoredLevel = level (ARDOUR.MeterPoint.MeterPostFader, 3.0)
check (math.abs (restoredLevel - inLevel) < 0.25, "DRIVE switched out, the signal passes at its level")

-- The host's bypass keeps the level and the latency: the bypassed path is latency-aligned.
ARDOUR.LuaAPI.set_processor_param (proc, 99, 1.0)
local bypassedLevel = level (ARDOUR.MeterPoint.MeterPostFader)
print (string.format ("bypassed output %.2f dBFS", bypassedLevel))
check (math.abs (bypassedLevel - inLevel) < 0.25, "bypassed, the signal passes at its level")
check (proc:signal_latency () == 240, "bypassed, the latency stays 240 samples")
ARDOUR.LuaAPI.set_processor_param (proc, 99, 0.0)

close_session ()
AudioEngine:stop (false)

if failures == 0 then print ("QUIRN ARDOUR CHECKS PASSED") end
