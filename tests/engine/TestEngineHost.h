#pragma once

#include "engine/Algo.h"
#include "processor/EngineConnection.h"
#include "processor/ParameterObjects.h"
#include "settings/GlobalSettings.h"

#include <atomic>
#include <functional>
#include <memory>

namespace tessaline::test
{

/**
    A small host for an engine: the parameters as JUCE parameter objects made from the
    parameter table (so values round as the plug-in's do), a peak store and an analyzer window,
    the latency, the offline flag, and the engine connected to the message thread as the
    plug-in connects it.
*/
class TestEngineHost : public EngineHost
{
public:
    TestEngineHost()
    {
        analyzerBuffer = analyzerStorage.data();
        const auto& table = parameterInfoTable();
        for (int i = 0; i < numParameters; ++i)
        {
            const auto& info = table[(size_t) i];
            parameters[(size_t) i] = createParameter (info, info.defaultValue);
            auto* p = parameters[(size_t) i].get();
            if (info.tableEntry == bypassSlot)
                fxBypassParameter = static_cast<juce::AudioParameterBool*> (p);
            else if (info.tableEntry == monitorSlot)
                fxModeParameter = static_cast<juce::AudioParameterInt*> (p);
            else
            {
                parameterTable[(size_t) info.tableEntry] = p;
                classes[(size_t) info.tableEntry] = info.parameterClass;
            }
        }
        engine = std::make_unique<Algo> (*this);
        connection = std::make_unique<EngineConnection> (*engine, parameterTable, [this] { ++analyzerWindowsHandedOn; });
    }

    ~TestEngineHost() override
    {
        engine->stopWorker(); // its wake-ups go through the connection
        connection.reset();
        engine.reset();
    }

    /** As a host prepares a processor: the block size first, then the engine. */
    void prepareToPlay (double rate, int blockSize)
    {
        maximumBlock = blockSize;
        noteMessageThreadIfCurrent();
        engine->prepare (rate);
    }

    void setNonRealtime (bool offlineNow) noexcept { offline = offlineNow; }
    int getLatencySamples() const noexcept { return latency.load(); }

    float plainValue (int entry) const noexcept override { return plainValueOf (*parameterTable[(size_t) entry], classes[(size_t) entry]); }
    int monitorMode() const noexcept override { return fxModeParameter->get(); }
    bool bypassOn() const noexcept override { return fxBypassParameter->get(); }
    bool analyzerEnabled() const noexcept override { return GlobalSettings::analyzerEnabled(); }

    void raisePeaks (float left, float right) noexcept override
    {
        for (auto [peak, blockPeak] : { std::pair { &peakLeft, left }, std::pair { &peakRight, right } })
        {
            float current = peak->load();
            while (blockPeak > current && ! peak->compare_exchange_weak (current, blockPeak))
            {
            }
        }
    }

    double* analyzerWindow() noexcept override { return analyzerDataReady.load() == 0 ? analyzerBuffer : nullptr; }
    void analyzerWindowFilled() noexcept override { analyzerDataReady.store (1); }
    void clearAnalyzerWindow() noexcept override
    {
        analyzerDataReady.store (0);
        std::fill (analyzerStorage.begin(), analyzerStorage.end(), 0.0);
    }

    int reportedLatency() const noexcept override { return latency.load(); }
    void reportLatency (int samples) override
    {
        latency.store (samples);
        if (onLatencyReported)
            onLatencyReported (samples);
    }

    bool isOffline() const noexcept override { return offline.load(); }
    int maximumBlockSize() const noexcept override { return maximumBlock; }
    bool wakeMessageThread() noexcept override
    {
        wakes.fetch_add (1);
        return connection != nullptr && connection->wake();
    }

    /** How often the connection's timer looks for what the wake-up may have missed. */
    int backupIntervalMs() const noexcept { return connection != nullptr ? connection->backupIntervalMs() : 0; }

    std::array<std::unique_ptr<juce::RangedAudioParameter>, numParameters> parameters;
    std::array<juce::RangedAudioParameter*, numTableEntries> parameterTable {};
    juce::AudioParameterBool* fxBypassParameter = nullptr;
    juce::AudioParameterInt* fxModeParameter = nullptr;

    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
    std::array<double, analyzerWindowSize> analyzerStorage {};
    double* analyzerBuffer = nullptr;
    std::atomic<uint8_t> analyzerDataReady { 0 };
    std::atomic<int> analyzerWindowsHandedOn { 0 }; ///< the message thread's calls, one per hop
    std::atomic<int> wakes { 0 };                   ///< the engine's wake-up requests

    /** Called on the reporting thread whenever the engine tells a new latency. */
    std::function<void (int)> onLatencyReported;

    std::unique_ptr<Algo> engine;

private:
    std::array<ParameterClass, numTableEntries> classes {};
    std::atomic<int> latency { 0 };
    std::atomic<bool> offline { false };
    int maximumBlock = 0;
    std::unique_ptr<EngineConnection> connection;
};

} // namespace tessaline::test
