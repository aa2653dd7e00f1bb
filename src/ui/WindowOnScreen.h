#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nightmoor::ui
{
// True when the component is showing and its window is really on screen. A host may build its
// plug-in window, with the editor's own window inside it, long before it maps that window: the
// framework then counts the editor as showing although nobody can see it. On X11 the window
// system is asked whether the editor's window and all its ancestors are mapped.
bool isReallyOnScreen (const juce::Component& component);
} // namespace nightmoor::ui
