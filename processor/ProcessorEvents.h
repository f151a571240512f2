#pragma once

namespace tessaline
{

/**
    What the processor tells its open editor. An editor that wants to hear it implements this
    interface; the processor knows no editor type and calls only these, only on the message
    thread, and only on the editor the host opened.
*/
class ProcessorEvents
{
public:
    virtual ~ProcessorEvents() = default;

    /** The processor has been prepared at a sample rate (Hz). */
    virtual void processorPrepared (double sampleRate) = 0;

    /** The processor has released its resources and emptied its peak store. */
    virtual void processorReleased() = 0;

    /** The engine has handed over an analyzer window (JucePlugin::analyzerDataReady is set). */
    virtual void analyzerWindowReady() = 0;
};

} // namespace tessaline
