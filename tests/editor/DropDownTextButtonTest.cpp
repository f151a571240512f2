/*
 * Tests DropDownTextButton set up as a band switch: a toggle whose item 0 is the off text "Off",
 * followed by the five routings, offered as menu entries 1 to 5. TestSwitch counts showItemMenu
 * calls instead of opening a popup, so a test answers the menu itself through itemChosen. ClickLog
 * records the toggle state and the selected item at each click notification. SwitchFixture
 * delivers a press and release with the process's modifier keys set, as a window system does.
 * Plain left clicks toggle the switch on and off. A right click or control-left click opens the
 * menu only while the switch is on. The final test uses a real popup on a desktop window.
 */
#include "ControlTestSupport.h"
#include "Display.h"
#include "MessageLoop.h"
#include "editor/DropDownTextButton.h"

namespace tessaline
{
namespace
{

/** The switch with its menu replaced by a counter, so a test can answer the menu itself. */
struct TestSwitch : DropDownTextButton
{
    using DropDownTextButton::DropDownTextButton;
    // Counting instead of opening a popup lets these tests run without a display and without
    // waiting on a menu.
    void showItemMenu() override { ++menusShown; }
    int menusShown = 0;
};

/** What the editor sees on each click: the state and the item. */
struct ClickLog : juce::Button::Listener
{
    void buttonClicked (juce::Button* b) override
    {
        // The cast holds because only DropDownTextButtons have this listener added.
        auto& sw = *static_cast<DropDownTextButton*> (b);
        clicks.push_back ({ sw.getToggleState(), sw.getSelectedItem() });
    }

    std::vector<std::pair<bool, int>> clicks;
};

/** A band switch as the editor builds it: "Off" and the five routings, toggling on mouse-down. */
struct SwitchFixture : ::testing::Test
{
    // The item index is the menu ID, so "LR" is 1 and "S" is 5.
    SwitchFixture()
    {
        for (auto* text : { "Off", "LR", "L", "R", "M", "S" })
            sw.addItem (text);

        sw.setClickingTogglesState (true);
        sw.setTriggeredOnMouseDown (true);
        sw.setSize (40, 20);
        sw.setVisible (true);
        sw.addListener (&log);
    }

    ~SwitchFixture() override { sw.removeListener (&log); }

    /** A press and release with the given modifiers, delivered as the window system does. */
    void press (juce::ModifierKeys mods)
    {
        // The process-wide modifiers and the event show the same buttons for the whole press and
        // release.
        test::ScopedCurrentModifiers current (mods);
        sw.mouseDown (test::mouseEventOn (sw, mods));
        // mouseUp is reached through Component, where it is public. The call still dispatches to
        // the switch's own override, and the release carries no mouse button.
        static_cast<juce::Component&> (sw).mouseUp (test::mouseEventOn (sw, mods.withoutMouseButtons()));
    }

    // Sets the switch on without a notification and clears the log, so only the test's own clicks
    // are recorded.
    void switchOnShowing (int item)
    {
        sw.setToggleState (true, juce::dontSendNotification);
        sw.setSelectedItem (item);
        log.clicks.clear();
    }

    TestSwitch sw { "new component" };
    ClickLog log;

    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    // A control-left click counts as a menu click, just as a right click does.
    const juce::ModifierKeys controlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
};

TEST_F (SwitchFixture, OffTextAndMenuEntries)
{
    EXPECT_EQ (sw.getButtonText(), "Off");
    // The switch shows "Off" but already holds item 1, the first routing.
    EXPECT_EQ (sw.getSelectedItem(), 1);

    std::vector<std::pair<int, juce::String>> entries;
    for (juce::PopupMenu::MenuItemIterator it (sw.getItemMenu()); it.next();)
        entries.emplace_back (it.getItem().itemID, it.getItem().text);

    // "Off" is not offered in the menu.
    const std::vector<std::pair<int, juce::String>> expected { { 1, "LR" }, { 2, "L" }, { 3, "R" }, { 4, "M" }, { 5, "S" } };
    EXPECT_EQ (entries, expected);
}

TEST_F (SwitchFixture, SetSelectedItem)
{
    struct Case
    {
        int index;
        const char* shown;
        int selected;
    };

    sw.setSelectedItem (2);

    // Indices 1 to 5 select and show that item. 0 and -1 show "Off" but keep the selection.
    // Indices past the last item (6, 100) change nothing. None of these calls toggles the switch
    // or notifies a listener.
    for (const auto& c : { Case { 6, "L", 2 },   // past the items: nothing
                           Case { 0, "Off", 2 }, // the off text, selection kept
                           Case { 3, "R", 3 },
                           Case { -1, "Off", 3 },
                           Case { 5, "S", 5 },
                           Case { 100, "S", 5 } })
    {
        SCOPED_TRACE (c.index);
        sw.setSelectedItem (c.index);
        EXPECT_EQ (sw.getButtonText(), c.shown);
        EXPECT_EQ (sw.getSelectedItem(), c.selected);
        EXPECT_FALSE (sw.getToggleState());
    }

    EXPECT_TRUE (log.clicks.empty());
}

TEST_F (SwitchFixture, SetSelectedItemWithoutItemsDoesNothing)
{
    // With no items every index is ignored, and the selection still reads 1.
    TestSwitch empty ("new component");
    empty.setButtonText ("x");
    empty.setSelectedItem (0);
    empty.setSelectedItem (1);
    EXPECT_EQ (empty.getButtonText(), "x");
    EXPECT_EQ (empty.getSelectedItem(), 1);
}

TEST_F (SwitchFixture, PlainClicksSwitchOnAndOff)
{
    sw.setSelectedItem (4);
    // Item 4 is kept behind "Off", so the first press comes back to "M".
    sw.setSelectedItem (0);

    press (left);
    EXPECT_TRUE (sw.getToggleState());
    EXPECT_EQ (sw.getButtonText(), "M");

    press (left);
    EXPECT_FALSE (sw.getToggleState());
    EXPECT_EQ (sw.getButtonText(), "Off");

    // Both clicks report the new state together with the kept item 4.
    EXPECT_EQ (log.clicks, (std::vector<std::pair<bool, int>> { { true, 4 }, { false, 4 } }));
    EXPECT_EQ (sw.menusShown, 0);
}

TEST_F (SwitchFixture, MenuClickOnAnOffSwitchDoesNothing)
{
    // On an off switch a menu click neither toggles it, opens the menu nor notifies a listener.
    for (const auto& mods : { right, controlLeft })
    {
        press (mods);
        EXPECT_FALSE (sw.getToggleState());
        EXPECT_EQ (sw.getButtonText(), "Off");
    }

    EXPECT_EQ (sw.menusShown, 0);
    EXPECT_TRUE (log.clicks.empty());
}

TEST_F (SwitchFixture, MenuChoiceOnAnOnSwitchChangesTheItem)
{
    for (const auto& mods : { right, controlLeft })
    {
        switchOnShowing (2);
        const auto menusBefore = sw.menusShown;

        // Although clicking toggles the state, the menu click leaves the switch on. It still
        // notifies once and opens the menu.
        press (mods);
        EXPECT_EQ (sw.menusShown, menusBefore + 1);
        EXPECT_TRUE (sw.getToggleState());
        EXPECT_EQ (sw.getButtonText(), "L");

        sw.itemChosen (4);
        EXPECT_TRUE (sw.getToggleState());
        EXPECT_EQ (sw.getButtonText(), "M");
        EXPECT_EQ (sw.getSelectedItem(), 4);

        // The click that opened the menu, then the choice, each seen with the switch on.
        EXPECT_EQ (log.clicks, (std::vector<std::pair<bool, int>> { { true, 2 }, { true, 4 } }));
        // The toggling setting is still set after the menu round, so later plain clicks keep
        // toggling.
        EXPECT_TRUE (sw.getClickingTogglesState());
    }
}

TEST_F (SwitchFixture, DismissedMenuKeepsTheItem)
{
    switchOnShowing (2);
    press (right);
    // Choice 0 means the menu closed without a choice, so the item stays 2 and no second
    // notification follows.
    sw.itemChosen (0);

    EXPECT_TRUE (sw.getToggleState());
    EXPECT_EQ (sw.getButtonText(), "L");
    EXPECT_EQ (sw.getSelectedItem(), 2);
    EXPECT_EQ (log.clicks.size(), 1u);
}

TEST_F (SwitchFixture, ChoiceAfterTheSwitchWentOffShowsOff)
{
    switchOnShowing (2);
    press (right);
    sw.setToggleState (false, juce::dontSendNotification);
    // If the switch went off while the menu was open, the choice is still stored and reported with
    // state false, and the text shows "Off".
    sw.itemChosen (5);

    EXPECT_EQ (sw.getSelectedItem(), 5);
    EXPECT_EQ (sw.getButtonText(), "Off");
    EXPECT_EQ (log.clicks.back(), std::make_pair (false, 5));
}

TEST_F (SwitchFixture, DraggingChangesNothing)
{
    // A drag alone neither toggles nor notifies.
    sw.mouseDrag (test::mouseEventOn (sw, left));
    EXPECT_FALSE (sw.getToggleState());
    EXPECT_TRUE (log.clicks.empty());
}

TEST_F (SwitchFixture, DrawsOnAndOffInThePluginLook)
{
    test::ScopedPluginLook look;

    switchOnShowing (2);
    auto image = test::render (sw, "band-switch-on-L");
    // The pixel at (3, 10) lies at the left edge of the 40 by 20 switch, halfway down. Its colour
    // differs between on and off, within 1 level per channel.
    EXPECT_TRUE (test::pixelIs (image, 3, 10, juce::Colour (0xffe03931), 1));

    press (left);
    image = test::render (sw, "band-switch-off");
    EXPECT_TRUE (test::pixelIs (image, 3, 10, juce::Colour (0xff0d6efd), 1));
    EXPECT_EQ (sw.getButtonText(), "Off");
}

TEST (DropDownMenuTest, MenuOpensWithoutBlockingAndIsDroppedWithTheSwitch)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display for the popup menu";

    ClickLog log;
    auto sw = std::make_unique<DropDownTextButton> ("new component");
    for (auto* text : { "Off", "LR", "L", "R", "M", "S" })
        sw->addItem (text);
    sw->setClickingTogglesState (true);
    sw->setTriggeredOnMouseDown (true);
    sw->setBounds (100, 100, 40, 20);
    // Putting the switch on the desktop gives the popup a real window to open against.
    sw->addToDesktop (0);
    sw->setVisible (true);
    sw->setToggleState (true, juce::dontSendNotification);
    sw->setSelectedItem (2);
    sw->addListener (&log);

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    auto rightClick = [&]
    {
        test::ScopedCurrentModifiers current (right);
        sw->mouseDown (test::mouseEventOn (*sw, right));
        static_cast<juce::Component&> (*sw).mouseUp (test::mouseEventOn (*sw, {}));
    };

    // The press returns at once with the menu still open; dismissing it changes nothing.
    rightClick();
    // dismissAllActiveMenus returns true only if a menu was open, which proves the press returned
    // while the menu was still showing.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // Delivering the posted messages runs the dismissal's callback with no choice, so the state,
    // the text and the single logged click stay as they were.
    EXPECT_TRUE (test::deliverPostedMessages());
    EXPECT_TRUE (sw->getToggleState());
    EXPECT_EQ (sw->getButtonText(), "L");
    EXPECT_EQ (log.clicks.size(), 1u);

    // The editor may delete the switch while its menu is open.
    rightClick();
    sw->removeListener (&log);
    // The switch is deleted while its menu is open. The second right-click has already been logged
    // before that, which makes two clicks.
    sw.reset();
    EXPECT_TRUE (test::deliverPostedMessages());
    // The dismissal and its posted callback run after the switch is gone. The test passes when
    // they finish and add nothing to the log.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (log.clicks.size(), 2u);
}

} // namespace
} // namespace tessaline
