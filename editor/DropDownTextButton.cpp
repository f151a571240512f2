#include "editor/DropDownTextButton.h"

namespace tessaline
{

DropDownTextButton::DropDownTextButton (const juce::String& buttonName) : juce::TextButton (buttonName)
{
    // A switch by nature, also while a menu choice is delivered with click toggling paused.
    setToggleable (true);
}

DropDownTextButton::~DropDownTextButton() = default;

bool DropDownTextButton::isMenuClick (const juce::ModifierKeys& mods) noexcept
{
    return mods.isRightButtonDown() || (mods.isLeftButtonDown() && mods.isCtrlDown());
}

void DropDownTextButton::addItem (const juce::String& text)
{
    if (items.isEmpty())
        setButtonText (text);
    else
        itemMenu.addItem (items.size(), text, true, false);

    items.add (text);
}

void DropDownTextButton::setSelectedItem (int index)
{
    if (items.isEmpty() || index >= items.size())
        return;

    if (index <= 0)
    {
        setButtonText (items[0]);
        return;
    }

    selectedItem = index;
    setButtonText (items[index]);
}

void DropDownTextButton::showCurrentItem()
{
    if (getToggleState())
        setButtonText (items[selectedItem]);
    else if (! items.isEmpty())
        setButtonText (items[0]);
}

void DropDownTextButton::mouseDown (const juce::MouseEvent& e)
{
    // The menu belongs to a band that is on; a menu click on an off switch is swallowed.
    if (isMenuClick (e.mods) && ! getToggleState())
        return;

    juce::TextButton::mouseDown (e);
}

void DropDownTextButton::mouseDrag (const juce::MouseEvent&)
{
    // Dragging over the switch never changes it.
}

void DropDownTextButton::clicked (const juce::ModifierKeys& mods)
{
    // The menu click has just toggled the switch off: it stays on while the menu picks.
    if (isMenuClick (mods))
    {
        setToggleState (true, juce::dontSendNotification);
        showItemMenu();
    }

    showCurrentItem();
}

void DropDownTextButton::showItemMenu()
{
    juce::Component::SafePointer<DropDownTextButton> safeThis (this);

    itemMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withDeletionCheck (*this),
                            [safeThis] (int resultId)
                            {
                                if (auto* button = safeThis.getComponent())
                                    button->itemChosen (resultId);
                            });
}

void DropDownTextButton::itemChosen (int resultId)
{
    if (resultId <= 0 || resultId >= items.size())
        return;

    selectedItem = resultId;
    setButtonText (items[resultId]);

    // The listeners read the switch and its item after each click; the menu's choice comes
    // later than the click that opened it, so it is delivered as a click of its own, without
    // toggling the switch.
    const auto toggles = getClickingTogglesState();
    setClickingTogglesState (false);
    juce::Component::SafePointer<DropDownTextButton> safeThis (this);
    internalClickCallback (juce::ModifierKeys());

    if (safeThis != nullptr)
        setClickingTogglesState (toggles);
}

} // namespace tessaline
