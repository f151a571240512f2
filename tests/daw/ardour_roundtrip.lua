-- One half of the Ardour round trip (ardour_roundtrip.sh runs it twice, in two processes).
--
--   ardour7-lua ardour_roundtrip.lua create WORKDIR BUNDLE
--       records a few seconds of the dummy backend's white noise onto a stereo track, inserts
--       the plug-in, sets a mix of bands and modes, renders the take through the plug-in, saves
--       the session and writes what it saw (parameters, latency, render) next to it;
--   ardour7-lua ardour_roundtrip.lua reopen WORKDIR BUNDLE
--       loads the saved session and checks that the parameters, the latency and the render
--       came back exactly.
--
-- Every check prints "CHECK ..." and the last line is "ROUNDTRIP <mode> OK" only when all passed.

local mode, work, bundle = arg[1], arg[2], arg[3]
if (mode ~= "create" and mode ~= "reopen") or not work or not bundle then
    error ("usage: ardour7-lua ardour_roundtrip.lua create|reopen WORKDIR BUNDLE")
end

local sampleRate = 48000
local sessionDir = work .. "/session"
local sessionName = "roundtrip"
local trackName = "Tessaline"
local pluginName = "Quorvel Tessaline"
local parameterCount = 58                 -- 57 of its own plus the host bypass
local recordSamples = 4 * sampleRate
-- The region fades and the plug-in's start-up (filter tails, long linear-phase blocks) lie in
-- the first and last half second; only the steady state in between is compared.
local steadyFrom, steadyTo = sampleRate // 2, recordSamples - sampleRate // 2
local alignmentWindow = sampleRate // 4   -- samples correlated to find the render's offset
local maxLag = 64                         -- lags searched either side of zero
local renderTolerance = 1e-4              -- -80 dBFS: room for FFT plans that differ by process
local parameterTolerance = 1e-6

local failures = 0

local function check (ok, what)
    print ((ok and "CHECK ok: " or "CHECK FAILED: ") .. what)
    if not ok then failures = failures + 1 end
    return ok
end

local function info (what) print ("INFO: " .. what) end

-- Ardour carries out many requests in its own threads: polls until the condition holds, for at
-- most `seconds` (generous, for a loaded machine). Returns whether it holds.
local function waitUntil (condition, seconds)
    local step = 0.01
    for _ = 1, math.floor ((seconds or 30) / step) do
        if condition () then return true end
        sleep (step)
    end
    return condition ()
end

-- Normalised values as the plug-in maps them: gains -18..18 dB, frequencies
-- 16 * 10^(3.09691 x) Hz, bandwidths 0.1..4 octaves, integer codes k / maximum.
local function gain (dB) return (dB + 18) / 36 end
local function frequency (hz) return math.log (hz / 16, 10) / 3.09691 end
local function bandwidth (octaves) return (octaves - 0.1) / 3.9 end
local function code (k, maximum) return k / maximum end

-- { host index, parameter name, normalised value }. Every band here leaves each channel's
-- response dominated by its direct tap (no steep filter near the top of the spectrum), so the
-- render correlates with the take best at lag 0 exactly when the latency is compensated.
local settings = {
    { 1,  "Output Gain",             gain (-2) },
    -- C2: +6 dB peak at 1 kHz, one octave wide, both channels, linear phase
    { 3,  "Gain C2",                 gain (6) },
    { 10, "Freq C2",                 frequency (1000) },
    { 17, "BW C2",                   bandwidth (1) },
    { 31, "ENA C2",                  code (1, 5) },
    { 38, "Filter Type C2",          code (0, 5) },
    { 45, "Linear Phase Switch C2",  1 },
    -- C3: 24 dB/octave high-pass at 60 Hz on the left channel
    { 11, "Freq C3",                 frequency (60) },
    { 25, "Slope C3",                code (2, 3) },
    { 32, "ENA C3",                  code (2, 5) },
    { 39, "Filter Type C3",          code (2, 5) },
    -- C4: -4 dB low shelf at 200 Hz on the mid signal
    { 5,  "Gain C4",                 gain (-4) },
    { 12, "Freq C4",                 frequency (200) },
    { 33, "ENA C4",                  code (4, 5) },
    { 40, "Filter Type C4",          code (3, 5) },
    -- C6 (a high shelf by default): +3 dB at 6 kHz on the side signal, linear phase
    { 7,  "Gain C6",                 gain (3) },
    { 14, "Freq C6",                 frequency (6000) },
    { 35, "ENA C6",                  code (5, 5) },
    { 49, "Linear Phase Switch C6",  1 },
    -- C7: -3 dB high shelf at 12 kHz on the right channel (its slope is stored, not heard)
    { 8,  "Gain C7",                 gain (-3) },
    { 15, "Freq C7",                 frequency (12000) },
    { 29, "Slope C7",                code (3, 3) },
    { 36, "ENA C7",                  code (3, 5) },
    { 43, "Filter Type C7",          code (4, 5) },
    -- whole equaliser: "Linear Phase Medium", no upsampling; editor state
    { 54, "Processing Mode",         code (2, 5) },
    { 55, "Upsampling Factor",       code (0, 4) },
    { 51, "Selected Band",           code (3, 6) },
    { 56, "FFT Resolution",          code (2, 4) },
}

---------------------------------------------------------------------------------------------
-- small helpers

local function readFile (path)
    local f = assert (io.open (path, "rb"))
    local data = f:read ("a")
    f:close ()
    return data
end

local function writeFile (path, data)
    local f = assert (io.open (path, "wb"))
    f:write (data)
    f:close ()
end

local function startEngine ()
    -- The dummy backend's generator feeds every capture port its own white noise.
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    assert (backend, "no dummy backend")
    backend:set_device_name ("Uniform White Noise")
    backend:set_driver ("5x Speed")
end

local function findTrack ()
    local route = Session:route_by_name (trackName)
    assert (not route:isnil (), "track '" .. trackName .. "' not found")
    return route:to_track ()
end

local function findPlugin (track)
    for i = 0, 16 do
        local proc = track:nth_plugin (i)
        if proc:isnil () then break end
        if proc:display_name () == pluginName or proc:to_insert ():plugin (0):name () == pluginName then
            return proc
        end
    end
    error ("'" .. pluginName .. "' is not on the track")
end

-- The plug-in must come from the bundle under test and from nowhere else.
local function checkPluginListed ()
    local found = 0
    for p in ARDOUR.LuaAPI.list_plugins ():iter () do
        if p.type == ARDOUR.PluginType.VST3 and p.name == pluginName then
            found = found + 1
            info ("listed: " .. p.name .. " by " .. p.creator .. " at " .. p.path)
            if p.path:sub (1, #bundle) ~= bundle then
                check (false, "listed '" .. pluginName .. "' comes from " .. p.path .. ", not from " .. bundle)
            end
        end
    end
    return check (found == 1, "Ardour lists '" .. pluginName .. "' once (found " .. found .. ")")
end

local function parameterValue (insert, index)
    return ARDOUR.LuaAPI.get_plugin_insert_param (insert, index, true)
end

local function readParameters (insert)
    local plugin = insert:plugin (0)
    local values = {}
    for i = 0, plugin:parameter_count () - 1 do
        values[i] = { name = plugin:parameter_label (i), value = parameterValue (insert, i) }
    end
    return values
end

-- The plug-in's own latency and what Ardour compensates: the insert's effective latency and
-- the track's total processing latency (the plug-in is its only latent processor).
local function latencies (track, proc)
    return proc:signal_latency (), proc:to_latent ():effective_latency (), track:signal_latency ()
end

-- Latency changes reach Ardour asynchronously, after the plug-in's rebuild on its own message
-- thread (which can take a while on a loaded machine): wait until the three agree and have
-- stayed put for a second.
local function settledLatency (track, proc)
    local stable, last = 0, nil
    for _ = 1, 600 do
        local own, effective, route = latencies (track, proc)
        local key = own .. "/" .. effective .. "/" .. route
        if own == effective and own == route and key == last then
            stable = stable + 1
            if stable >= 20 then break end
        else
            stable = 0
        end
        last = key
        sleep (0.05)
    end
    return latencies (track, proc)
end

local function checkLatency (track, proc)
    local own, effective, route = settledLatency (track, proc)
    info (string.format ("latency: plug-in %d, insert %d, track %d samples", own, effective, route))
    check (own == effective and own == route,
           string.format ("Ardour compensates the plug-in's latency (%d) on its insert (%d) and track (%d)",
                          own, effective, route))
    return own
end

local function readChannel (region, channel, from, to)
    local readable = region:to_audioregion ():to_readable ()
    local chunk = 8192
    local buffer = ARDOUR.DSP.DspShm (chunk)
    local samples = {}
    local pos = from
    while pos < to do
        local n = math.min (chunk, to - pos)
        local got = readable:read (buffer:to_float (0), pos, n, channel)
        assert (got == n, string.format ("short read: %d of %d samples at %d", got, n, pos))
        local data = buffer:to_float (0):array ()
        for i = 1, n do samples[#samples + 1] = data[i] end
        pos = pos + n
    end
    return samples
end

local function rms (x)
    local s = 0
    for i = 1, #x do s = s + x[i] * x[i] end
    return math.sqrt (s / #x)
end

-- The lag at which the render best matches the dry take, and their correlation there. With
-- white noise in, the cross-correlation is the equaliser's impulse response: its peak sits at
-- lag 0 exactly when Ardour has removed the plug-in's delay.
local function alignment (dry, wet)
    local first, last = maxLag + 1, math.min (#dry, #wet) - maxLag
    local bestLag, best, atZero = 0, -1, 0
    for lag = -maxLag, maxLag do
        local s = 0
        for i = first, last do s = s + dry[i] * wet[i + lag] end
        if math.abs (s) > best then bestLag, best = lag, math.abs (s) end
        if lag == 0 then atZero = s end
    end
    local dd, ww = 0, 0
    for i = first, last do dd = dd + dry[i] * dry[i]; ww = ww + wet[i] * wet[i] end
    return bestLag, atZero / math.sqrt (dd * ww)
end

-- Renders the recorded take through the track up to and including the plug-in, the way
-- Ardour's "bounce with processing" does, and returns the steady-state samples per channel.
local function render (track, proc)
    local take
    for r in track:playlist ():region_list ():iter () do take = r end
    assert (take, "the track has no take")
    local start = take:position ():samples ()
    local length = take:length ():samples ()
    check (length >= recordSamples, string.format ("the take is %d samples long (at least %d)", length, recordSamples))
    local bounced = track:bounce_range (start, start + length, ARDOUR.InterThreadInfo (), proc, true, "render")
    assert (not bounced:isnil (), "bounce failed")
    check (bounced:length ():samples () == length, "the render is as long as the take")

    local channels = {}
    for c = 0, 1 do
        local wet = readChannel (bounced, c, steadyFrom, steadyTo)
        local dry = readChannel (take, c, steadyFrom, steadyTo)
        local level = rms (wet)
        check (level > 0.01, string.format ("channel %d of the render carries signal (rms %.4f)", c + 1, level))
        local diff = {}
        for i = 1, #wet do diff[i] = wet[i] - dry[i] end
        info (string.format ("channel %d: the plug-in changed the take by %.1f dB rms", c + 1,
                             20 * math.log (math.max (rms (diff), 1e-12) / rms (dry), 10)))
        local dryWindow, wetWindow = {}, {}
        for i = 1, alignmentWindow do dryWindow[i] = dry[i]; wetWindow[i] = wet[i] end
        local lag, correlation = alignment (dryWindow, wetWindow)
        check (lag == 0 and correlation > 0.5,
               string.format ("channel %d of the render lines up with the take (best lag %d, correlation %.3f)",
                              c + 1, lag, correlation))
        channels[c + 1] = wet
    end
    return channels
end

local function packRender (channels)
    local parts = {}
    for c = 1, #channels do
        for i = 1, #channels[c] do parts[#parts + 1] = string.pack ("<f", channels[c][i]) end
    end
    return table.concat (parts)
end

local function unpackRender (data, channelCount)
    local channels = {}
    local perChannel = #data // (4 * channelCount)
    local pos = 1
    for c = 1, channelCount do
        local x = {}
        for i = 1, perChannel do x[i], pos = string.unpack ("<f", data, pos) end
        channels[c] = x
    end
    return channels
end

local function packParameters (values)
    local lines = {}
    for i = 0, #values do lines[#lines + 1] = string.format ("%d\t%.9g\t%s", i, values[i].value, values[i].name) end
    return table.concat (lines, "\n") .. "\n"
end

local function unpackParameters (text)
    local values = {}
    for index, value, name in text:gmatch ("(%d+)\t([^\t]+)\t([^\n]*)\n") do
        values[tonumber (index)] = { name = name, value = tonumber (value) }
    end
    return values
end

---------------------------------------------------------------------------------------------

-- Records the dummy backend's noise onto the track the way a user does: arm, roll, punch out
-- while still rolling, stop, and disarm only once Ardour has made the take. Punching out
-- while rolling lets Ardour close the capture in its process thread before the transport
-- stops, rather than racing the stop. Returns the number of regions the capture made.
local function captureOnce (track)
    local from = Session:transport_sample ()
    track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
    Session:maybe_enable_record (false)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    while Session:transport_sample () < from + recordSamples + sampleRate // 4 do sleep (0.01) end
    Session:disable_record (false, false)
    assert (waitUntil (function () return not Session:actively_recording () end), "the capture does not end")
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    while Session:transport_rolling () do sleep (0.01) end
    waitUntil (function () return track:playlist ():n_regions () > 0 end)
    track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
    return track:playlist ():n_regions ()
end

-- The dummy backend runs five times faster than real time, so a loaded machine can miss its
-- deadlines while it records and the capture comes out in pieces or not at all: then the
-- pieces are removed and the take is recorded again.
local function recordTake (track)
    local takes
    for attempt = 1, 3 do
        takes = captureOnce (track)
        if takes == 1 then return end
        info (string.format ("recording attempt %d made %d takes; recording again", attempt, takes))
        local playlist = track:playlist ()
        for r in playlist:region_list ():iter () do playlist:remove_region (r) end
        assert (waitUntil (function () return playlist:n_regions () == 0 end), "the pieces of a take stay")
    end
    error (string.format ("recording made %d takes, not one", takes))
end

local function create ()
    startEngine ()
    assert (create_session (sessionDir, sessionName, sampleRate), "cannot create the session")
    check (Session:nominal_sample_rate () == sampleRate, "the session runs at 48 kHz")
    checkPluginListed ()

    -- The list that new_audio_track returns owns its elements only while Lua keeps the list:
    -- look the track up again for a reference of its own.
    local added = Session:new_audio_track (2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    assert (added:size () == 1, "cannot add a track")
    added = nil
    local track = findTrack ()
    assert (track:n_inputs ():n_audio () == 2 and track:n_outputs ():n_audio () == 2, "the track is not stereo")
    local proc = ARDOUR.LuaAPI.new_plugin (Session, pluginName, ARDOUR.PluginType.VST3, "")
    assert (not proc:isnil (), "Ardour cannot instantiate '" .. pluginName .. "'")
    assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert the plug-in")
    local insert = proc:to_insert ()
    check (insert:plugin (0):parameter_count () == parameterCount,
           string.format ("the plug-in shows %d parameters (%d)", parameterCount, insert:plugin (0):parameter_count ()))

    recordTake (track)

    for _, s in ipairs (settings) do
        local index, name, value = s[1], s[2], s[3]
        local label = insert:plugin (0):parameter_label (index)
        assert (label == name, string.format ("parameter %d is '%s', expected '%s'", index, label, name))
        ARDOUR.LuaAPI.set_processor_param (proc, index, value)
    end
    waitUntil (function ()
        for _, s in ipairs (settings) do
            if math.abs (parameterValue (insert, s[1]) - s[3]) >= 1e-5 then return false end
        end
        return true
    end)
    for _, s in ipairs (settings) do
        local index, name, value = s[1], s[2], s[3]
        local got = parameterValue (insert, index)
        check (math.abs (got - value) < 1e-5, string.format ("'%s' takes %.6f (reads %.6f)", name, value, got))
    end

    local latency = checkLatency (track, proc)
    local channels = render (track, proc)
    check (settledLatency (track, proc) == latency, "rendering leaves the latency alone")

    writeFile (work .. "/parameters.txt", packParameters (readParameters (insert)))
    writeFile (work .. "/latency.txt", tostring (latency) .. "\n")
    writeFile (work .. "/render.f32", packRender (channels))

    assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
    info ("saved " .. sessionDir .. "/" .. sessionName .. ".ardour")
    close_session ()
end

local function reopen ()
    startEngine ()
    assert (load_session (sessionDir, sessionName), "cannot load the saved session")
    check (Session:nominal_sample_rate () == sampleRate, "the reopened session runs at 48 kHz")
    checkPluginListed ()
    local track = findTrack ()
    local proc = findPlugin (track)
    local insert = proc:to_insert ()

    -- The restored state reaches the parameters Ardour shows asynchronously.
    local saved = unpackParameters (readFile (work .. "/parameters.txt"))
    waitUntil (function ()
        for i, before in pairs (saved) do
            if math.abs (parameterValue (insert, i) - before.value) > parameterTolerance then return false end
        end
        return true
    end)
    local now = readParameters (insert)
    check (#now == parameterCount - 1, string.format ("the reopened plug-in shows %d parameters", #now + 1))
    local recalled = 0
    for i = 0, parameterCount - 1 do
        local before, after = saved[i], now[i]
        if before and after and after.name == before.name
            and math.abs (after.value - before.value) <= parameterTolerance then
            recalled = recalled + 1
        else
            check (false, string.format ("parameter %d '%s' recalled: saved %s, now %s", i,
                                         before and before.name or "?", before and string.format ("%.6f", before.value) or "-",
                                         after and string.format ("%.6f", after.value) or "-"))
        end
    end
    check (recalled == parameterCount, string.format ("all %d parameters recalled (%d)", parameterCount, recalled))

    local savedLatency = tonumber (readFile (work .. "/latency.txt"))
    local latency = checkLatency (track, proc)
    check (latency == savedLatency, string.format ("the latency is the one saved (%d, saved %d)", latency, savedLatency))

    local channels = render (track, proc)
    local before = unpackRender (readFile (work .. "/render.f32"), #channels)
    for c = 1, #channels do
        local a, b = before[c], channels[c]
        local worst, at = 0, 0
        for i = 1, math.min (#a, #b) do
            local d = math.abs (a[i] - b[i])
            if d > worst then worst, at = d, i end
        end
        check (#a == #b and worst <= renderTolerance,
               string.format ("channel %d renders as before saving (%d samples, largest difference %.3g%s)",
                              c, #b, worst, worst > 0 and string.format (" at sample %d", at + steadyFrom - 1) or ""))
    end
    close_session ()
end

if mode == "create" then create () else reopen () end

if failures > 0 then
    error (string.format ("%d check(s) failed", failures))
end
print ("ROUNDTRIP " .. mode .. " OK")
