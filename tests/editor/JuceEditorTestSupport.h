#pragma once

#include "TestHelpers.h"
#include "editor/ControlTestSupport.h"
#include "editor/JuceEditor.h"
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tessaline::test
{

/** The editor with its alerts, help opener and bundle caught, so menu actions can be checked
    without windows or other programs. */
class RecordingEditor : public JuceEditor
{
public:
    using JuceEditor::JuceEditor;

    struct Alert
    {
        AlertIcon icon;
        juce::String title, message;
    };

    /** Counts the editor's own paint calls (its children's are not counted). */
    void paint (juce::Graphics& g) override
    {
        ++paints;
        JuceEditor::paint (g);
    }

    std::vector<Alert> alerts;
    std::vector<juce::File> openedDocuments;
    juce::File bundle;
    int paints = 0;

protected:
    void showAlert (AlertIcon icon, const juce::String& title, const juce::String& message) override
    {
        alerts.push_back ({ icon, title, message });
    }

    void openHelpDocument (const juce::File& document) override { openedDocuments.push_back (document); }
    juce::File helpBundle() const override { return bundle; }
};

/** A processor with an editor, each test in its own user-settings folder. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override { openEditor(); }

    void TearDown() override
    {
        closeEditor();
        plugin.reset();
    }

    void openEditor()
    {
        closeEditor();
        editor = std::make_unique<RecordingEditor> (*plugin);
    }

    void closeEditor()
    {
        if (editor != nullptr)
            plugin->editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** The parameter at a host index. */
    juce::RangedAudioParameter& param (int hostIndex) const { return *plugin->parameterAt (hostIndex); }

    /** Sets a parameter's real value as the host does, then runs one refresh tick. */
    void hostSets (int hostIndex, float realValue)
    {
        auto& p = param (hostIndex);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    void tick() { editor->timerCallback (0); }

    float plain (int hostIndex) const { return plugin->plainValueAtHostIndex (hostIndex); }

    static void setting (const char* key, const char* value)
    {
        if (auto store = GlobalSettings::getInstance())
            store->setValue (key, value);
    }

    static juce::String setting (const char* key)
    {
        auto store = GlobalSettings::getInstance();
        return store != nullptr ? store->getValue (key, "<missing>") : juce::String ("<no store>");
    }

    ScopedTemporaryHome home;
    std::unique_ptr<JucePlugin> plugin = std::make_unique<JucePlugin>();
    std::unique_ptr<RecordingEditor> editor;
};

/** Simulates a user's click as the framework delivers it: a toggling button switches first
    (a radio button only on, never off), then the listeners hear the click. */
inline void userClicks (JuceEditor& editor, juce::Button& button)
{
    if (button.getClickingTogglesState())
        button.setToggleState (button.getRadioGroupId() != 0 || ! button.getToggleState(), juce::dontSendNotification);
    editor.buttonClicked (&button);
}

} // namespace tessaline::test
