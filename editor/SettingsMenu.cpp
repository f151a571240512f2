/*
 * Builds the settings popup from the current parameters and user settings, and carries out the
 * chosen item. The mode and upsampling items write their parameter as the item's offset from its
 * first id. Load and Save go to the processor, and the other items go to the editor's Actions.
 * show() builds a new menu on each call, so the ticks match the state at that moment, and the
 * answer is handled only while the button still exists.
 */
#include "editor/SettingsMenu.h"
#include "editor/Analyzer.h"
#include "editor/EditorParts.h"
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"

#include <iterator>

namespace tessaline
{

namespace
{
// The order is the parameter's order: item i gets id firstModeItem + i and writes the value i, so
// "Minimum Phase" is id 106 and value 5.
const char* const processingModeItems[] = { "Linear Phase Best", "Linear Phase Good", "Linear Phase Medium",
                                            "Linear Phase Low", "Linear Phase Auto", "Minimum Phase" };
// The same indexing applies here: "4x" is index 2, id 203, and writes 2.
const char* const upsamplingItems[] = { "Off", "2x", "4x", "8x", "Auto" };
} // namespace

bool tooltipsSettingOn()
{
    auto store = GlobalSettings::getInstance();
    // Without a settings store, the default string itself is compared, so the answer still follows
    // tooltipsDefault.
    const auto fallback = juce::String (SettingsKeys::tooltipsDefault);
    return (store != nullptr ? store->getValue (SettingsKeys::tooltips, fallback) : fallback) == "1";
}

void storeUserSetting (const char* key, const juce::String& value)
{
    // Without a store, the value is not written anywhere.
    if (auto store = GlobalSettings::getInstance())
        store->setValue (key, value);
}

SettingsMenu::SettingsMenu (JucePlugin& p, Actions& a)
    : plugin (p), actions (a)
{
}

juce::PopupMenu SettingsMenu::create() const
{
    // A parameter value outside the item list leaves every item in that submenu unticked.
    const int mode = integerValue (*plugin.parameterTable[entryProcessingMode]);
    const int upsampling = integerValue (*plugin.parameterTable[entryUpsampling]);

    juce::PopupMenu modeMenu, upsamplingMenu;
    for (int i = 0; i < (int) std::size (processingModeItems); ++i)
        modeMenu.addItem (firstModeItem + i, processingModeItems[i], true, mode == i);
    for (int i = 0; i < (int) std::size (upsamplingItems); ++i)
        upsamplingMenu.addItem (firstUpsamplingItem + i, upsamplingItems[i], true, upsampling == i);

    juce::PopupMenu menu;
    menu.addItem (loadItem, "Load", true, false);
    menu.addItem (saveItem, "Save", true, false);
    menu.addSeparator();
    menu.addItem (analyzerItem, "Analyzer", true, analyzerSettingOn());
    menu.addSeparator();
    menu.addSubMenu ("Mode", modeMenu, true);
    menu.addSubMenu ("Upsampling", upsamplingMenu, true);
    menu.addItem (saveDefaultItem, "Save as Default", true, false);
    menu.addSeparator();
    menu.addItem (helpItem, "Help", true, false);
    menu.addItem (aboutItem, "About", true, false);
    menu.addSeparator();
    menu.addItem (tooltipsItem, "Show tooltips", true, tooltipsSettingOn());
    return menu;
}

void SettingsMenu::chosen (int resultId)
{
    auto& table = plugin.parameterTable;

    // The range checks run before the switch. For example, 203 gives 203 - 201 = 2 for upsampling.
    // Result 0 (dismissed) fails both checks and reaches the default case, which does nothing.
    if (resultId >= firstModeItem && resultId < firstModeItem + (int) std::size (processingModeItems))
    {
        writeReal (*table[entryProcessingMode], (float) (resultId - firstModeItem));
        return;
    }
    if (resultId >= firstUpsamplingItem && resultId < firstUpsamplingItem + (int) std::size (upsamplingItems))
    {
        writeReal (*table[entryUpsampling], (float) (resultId - firstUpsamplingItem));
        return;
    }

    switch (resultId)
    {
        case loadItem:        plugin.loadSettingsFile(); break;
        case saveItem:        plugin.saveSettingsFile(); break;
        case analyzerItem:    actions.switchAnalyzer(); break;
        case saveDefaultItem: saveDefaults(); break;
        case helpItem:        actions.showHelp(); break;
        case aboutItem:       actions.showAbout(); break;
        case tooltipsItem:    actions.switchTooltips(); break;
        default: break;
    }
}

void SettingsMenu::show (juce::Component& button)
{
    create().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                            [safe = juce::Component::SafePointer<juce::Component> (&button), this] (int result)
                            {
                                // The editor may have been closed while the menu was open, so the
                                // choice is dropped once the button has gone.
                                if (safe != nullptr)
                                    chosen (result);
                            });
}

void SettingsMenu::saveDefaults()
{
    // The current parameter values are stored as integer strings under the user-setting keys, and
    // an info alert then confirms the save.
    storeUserSetting (SettingsKeys::processingMode, juce::String (integerValue (*plugin.parameterTable[entryProcessingMode])));
    storeUserSetting (SettingsKeys::upsampling, juce::String (integerValue (*plugin.parameterTable[entryUpsampling])));
    actions.showAlert (juce::MessageBoxIconType::InfoIcon, plugin.getName(),
                       "Upsampling and Mode settings have been saved as default.");
}

} // namespace tessaline
