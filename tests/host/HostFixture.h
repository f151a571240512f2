#pragma once

#include "TestHelpers.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace tessaline::test
{

/** Loads the built Tessaline.vst3 through JUCE's VST3 hosting, as a DAW does. */
class HostedPlugin
{
public:
    static juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, builtBundle().getFullPathName());
        if (found.size() != 1)
            ADD_FAILURE() << "expected one plug-in class in " << builtBundle().getFullPathName();
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }

    static std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (describe(), sampleRate, blockSize, error);
        if (instance == nullptr)
            ADD_FAILURE() << "could not load the bundle: " << error;
        return instance;
    }
};

/** The built bundle's binary opened by hand as a VST3 host opens it (dlopen, ModuleEntry, the
    factory) and closed again on destruction (the factory released, ModuleExit, dlclose). */
class OpenedModule
{
public:
    OpenedModule()
    {
        handle = dlopen (TESSALINE_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            ADD_FAILURE() << dlerror();
            return;
        }

        using Entry = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        moduleExit = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit"));
        if (entry == nullptr || getFactory == nullptr || ! entry (handle))
        {
            ADD_FAILURE() << "the bundle has no working ModuleEntry and GetPluginFactory";
            return;
        }
        entered = true;
        factory = getFactory();
    }

    ~OpenedModule()
    {
        if (factory != nullptr)
            factory->release();
        if (entered && moduleExit != nullptr)
            moduleExit();
        if (handle != nullptr)
            dlclose (handle);
    }

    /** Whether the bundle's binary is in this process at all. */
    static bool isLoaded()
    {
        void* h = dlopen (TESSALINE_VST3_BINARY, RTLD_NOW | RTLD_NOLOAD);
        if (h != nullptr)
            dlclose (h);
        return h != nullptr;
    }

    /** The class identifier of the factory's class in the given category. */
    std::string classId (const char* category) const
    {
        for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::string (info.category) == category)
                return std::string (info.cid, info.cid + sizeof (info.cid));
        }
        return {};
    }

    /** Creates an audio component, which constructs a processor, and releases it again, which
        destroys it. Returns false when the factory creates nothing. */
    bool createAndReleaseProcessor() const
    {
        const auto cid = classId (kVstAudioEffectClass);
        Steinberg::Vst::IComponent* component = nullptr;
        if (cid.empty()
            || factory->createInstance (cid.data(), Steinberg::Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != Steinberg::kResultOk
            || component == nullptr)
            return false;
        component->release();
        return true;
    }

    Steinberg::IPluginFactory* factory = nullptr;

private:
    using Exit = bool (*)();
    void* handle = nullptr;
    Exit moduleExit = nullptr;
    bool entered = false;
};

//==============================================================================
inline juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

inline std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}

/** The plug-in's own component state inside the host's state (the VST3 envelope included). */
inline juce::MemoryBlock componentState (const juce::MemoryBlock& hostBytes)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

/** A host state whose component part is replaced. */
inline juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBytes, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize());
    if (xml == nullptr)
        return {};
    if (auto* child = xml->getChildByName ("IComponent"))
    {
        child->deleteAllChildElements();
        child->addTextElement (component.toBase64Encoding());
    }
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

} // namespace tessaline::test
