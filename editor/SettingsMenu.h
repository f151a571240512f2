#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaline
{

class JucePlugin;

/** Whether the user setting shows tooltips (its text reads "1"). */
bool tooltipsSettingOn();

/** Writes a user setting, where the settings store exists. */
void storeUserSetting (const char* key, const juce::String& value);

/**
    The editor's settings menu: Load and Save of settings files, the analyzer switch, the
    processing mode and upsampling submenus, Save as Default, Help, About and the tooltip switch,
    ticked from the current parameters and user settings. Message thread only.
*/
class SettingsMenu
{
public:
    /** What the menu's items ask of the editor. */
    class Actions
    {
    public:
        virtual ~Actions() = default;
        virtual void switchAnalyzer() = 0;
        virtual void showHelp() = 0;
        virtual void showAbout() = 0;
        virtual void switchTooltips() = 0;
        virtual void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) = 0;
    };

    /** Result ids of the menu's items. */
    enum ItemId
    {
        loadItem = 1,
        saveItem = 2,
        analyzerItem = 3,
        saveDefaultItem = 4,
        helpItem = 5,
        aboutItem = 6,
        tooltipsItem = 7,
        firstModeItem = 101,
        firstUpsamplingItem = 201
    };

    /** The processor's parameters and settings files; the editor's actions. */
    SettingsMenu (JucePlugin& processor, Actions& actions);

    /** The menu, ticked from the current parameters and user settings. */
    juce::PopupMenu create() const;

    /** Carries out a choice (0: dismissed). */
    void chosen (int resultId);

    /** Shows the menu at a button without a modal loop: a host may close the editor while it is
        open. The answer is dropped once the button has gone; the button must not outlive this. */
    void show (juce::Component& button);

private:
    void saveDefaults();

    JucePlugin& plugin;
    Actions& actions;

    JUCE_DECLARE_NON_COPYABLE (SettingsMenu)
};

} // namespace tessaline
