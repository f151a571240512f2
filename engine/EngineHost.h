#pragma once

#include "engine/Codes.h"

namespace tessaline
{

constexpr int numBands = 7;

/** The parameter table the engine reads its parameters through: kind * 7 + band for the band
    kinds, then the globals. */
enum TableKind : int
{
    kindGain = 0,
    kindFrequency = 1,
    kindBandwidth = 2,
    kindSlope = 3,
    kindRouting = 4,
    kindType = 5,
    kindLinearPhase = 6
};

constexpr int bandEntry (int kind, int band) noexcept { return kind * numBands + band; }

enum TableEntry : int
{
    entryVolGain = 49,
    entryEnaAB = 50,
    entryResol = 51,
    entryProcessingMode = 52,
    entryUpsampling = 53,
    entrySelectedBand = 54
};

constexpr int numTableEntries = 55;

/**
    What the engine needs of the plug-in that owns it: its parameters, where peaks and analyzer
    windows go, where the latency goes, whether it processes offline, and a way to have the
    message thread call the engine. Every read may come from the audio thread and must be free
    of locks and allocation, as must raisePeaks, analyzerWindow, analyzerWindowFilled and
    wakeMessageThread.
*/
class EngineHost
{
public:
    virtual ~EngineHost() = default;

    /** The plain value of a parameter table entry (dB, Hz, octaves or an integer code). */
    virtual float plainValue (int entry) const noexcept = 0;

    /** The monitor mode code and the bypass switch, which live outside the table. */
    virtual int monitorMode() const noexcept = 0;
    virtual bool bypassOn() const noexcept = 0;

    /** Whether the analyzer is on; read once per block. */
    virtual bool analyzerEnabled() const noexcept = 0;

    /** Raises the peak store's per-channel peaks to these, where they are larger. */
    virtual void raisePeaks (float left, float right) noexcept = 0;

    /** The hand-off of analyzer windows (analyzerWindowSize mono samples): the buffer to fill
        while the last window has been taken, else null; analyzerWindowFilled hands it over. */
    static constexpr int analyzerWindowSize = 2048;
    virtual double* analyzerWindow() noexcept = 0;
    virtual void analyzerWindowFilled() noexcept = 0;

    /** Takes the hand-off back (set-up, not the audio thread): the buffer zeroed and free. */
    virtual void clearAnalyzerWindow() noexcept = 0;

    /** The latency the host was last told, and telling it a new one (never from the audio
        thread in real time). */
    virtual int reportedLatency() const noexcept = 0;
    virtual void reportLatency (int samples) = 0;

    /** Whether the host processes offline. */
    virtual bool isOffline() const noexcept = 0;

    /** The host's largest block: the mute after a latency change lasts at least this long. */
    virtual int maximumBlockSize() const noexcept = 0;

    /** Asks for a call of Algo::answerOnMessageThread on the message thread soon, and for the
        analyzer hops counted since to be taken (Algo::takeAnalyzerHops). Returns false where
        no message loop can be reached. */
    virtual bool wakeMessageThread() noexcept = 0;
};

} // namespace tessaline
