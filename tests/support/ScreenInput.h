#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace nightmoor::test
{
// Input as the window system delivers it: keys to the peer of the window that has the
// keyboard focus, clicks to the peer of the window under them.

// Lets the message loop run until the condition holds, for two seconds at most.
inline bool eventually (const std::function<bool()>& condition)
{
    for (int i = 0; i < 200 && ! condition(); ++i)
        pumpMessages (10);

    return condition();
}

// A key to whichever component has the focus; false when no window has it or none took the key.
inline bool pressKey (const juce::KeyPress& key)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* peer = focused != nullptr ? focused->getPeer() : nullptr;

    if (peer == nullptr)
        return false;

    const auto taken = peer->handleKeyPress (key);
    pumpMessages (5);
    return taken;
}

inline bool pressKey (int keyCode, juce::ModifierKeys mods = {})
{
    return pressKey (juce::KeyPress (keyCode, mods, 0));
}

// Each character as its key.
inline void typeText (const juce::String& text)
{
    for (auto c : text)
        pressKey (juce::KeyPress ((int) c, {}, c));
}

// A click at a point of the component (its centre when none is given).
inline void click (juce::Component& component, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier,
                   std::optional<juce::Point<int>> point = {})
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return;

    const auto at = peer->getComponent().getLocalPoint (&component, point.value_or (component.getLocalBounds().getCentre())).toFloat();
    static juce::int64 lastClick = 0;
    // Far enough from the last click not to count as a double-click.
    const auto now = lastClick = juce::jmax (juce::Time::currentTimeMillis(), lastClick + 1000);
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (source, at, {}, 0.0f, 0.0f, now);
    peer->handleMouseEvent (source, at, button, 0.0f, 0.0f, now + 1);
    peer->handleMouseEvent (source, at, {}, 0.0f, 0.0f, now + 2);
    pumpMessages (60);
}

// Chooses an item of the open popup menu with the keys, through the menus' windows: Down
// until the item is reached, then Right into a submenu or Return on the last item of the
// path ("User presets", "Mine"). The menu must be the one on screen.
inline bool chooseMenuItem (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    const auto* level = &menu;

    for (int depth = 0; depth < path.size(); ++depth)
    {
        if (! eventually ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
            return false;

        auto* peer = juce::Component::getCurrentlyModalComponent()->getPeer();
        const juce::PopupMenu* subMenu = nullptr;
        int steps = 0;
        bool found = false;

        for (juce::PopupMenu::MenuItemIterator it (*level); ! found && it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator || item.isSectionHeader || ! item.isEnabled)
                continue;

            ++steps;
            found = item.text == path[depth];
            subMenu = item.subMenu.get();
        }

        if (! found || peer == nullptr)
            return false;

        // A submenu opens with its first item highlighted.
        for (int i = depth == 0 ? 0 : 1; i < steps; ++i)
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));

        const auto last = depth == path.size() - 1;
        peer->handleKeyPress (juce::KeyPress (last ? juce::KeyPress::returnKey : juce::KeyPress::rightKey));
        pumpMessages (60);

        if (! last && subMenu == nullptr)
            return false;

        level = subMenu;
    }

    return true;
}

inline bool chooseMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    return chooseMenuItem (menu, juce::StringArray (text));
}

} // namespace nightmoor::test
