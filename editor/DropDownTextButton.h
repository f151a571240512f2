#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaline
{

/** A band's on/off switch that also picks the band's routing. A plain click switches it; a
    right-click (or Control-click) on a switch that is on opens a menu of the items after the
    first. The text shows the chosen item while the switch is on and the first item while off. */
class DropDownTextButton : public juce::TextButton
{
public:
    /** Creates the switch with its name, no items and item 1 selected. */
    explicit DropDownTextButton (const juce::String& buttonName);
    ~DropDownTextButton() override;

    /** Appends an item. The first one is the text shown while the switch is off; every later
        one becomes a menu entry whose result id is its index. */
    void addItem (const juce::String& text);

    /** Shows item i: 0 or less shows the off text and keeps the selection, an index past the
        items does nothing. The toggle state is not changed. */
    void setSelectedItem (int index);

    /** The item shown while the switch is on (1 at construction). */
    int getSelectedItem() const noexcept { return selectedItem; }

    /** All item texts in the order added. */
    const juce::StringArray& getItems() const noexcept { return items; }

    /** The menu of items 1 and up. */
    const juce::PopupMenu& getItemMenu() const noexcept { return itemMenu; }

    /** Takes the result of the item menu (0 when it was dismissed): a chosen item becomes the
        selection, and the listeners hear a click so they can read it. */
    void itemChosen (int resultId);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

protected:
    void clicked (const juce::ModifierKeys&) override;

    /** Opens the item menu under the button without blocking; the choice arrives in
        itemChosen, unless the button has been deleted by then. */
    virtual void showItemMenu();

private:
    static bool isMenuClick (const juce::ModifierKeys&) noexcept;
    void showCurrentItem();

    juce::PopupMenu itemMenu;
    juce::StringArray items;
    int selectedItem = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropDownTextButton)
};

} // namespace tessaline
