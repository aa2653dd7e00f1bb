// The X11 declarations come in with the framework's headers only on request, and only here:
// their macros (None, Bool, Status...) would clash with code elsewhere.
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "ui/WindowOnScreen.h"

namespace nightmoor::ui
{
bool isReallyOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

#if defined(__linux__)
    // The framework's own connection to the display, through the functions it loaded itself.
    auto* peer = component.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return true;

    XWindowAttributes attributes {};

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes) == 0)
        return true;

    return attributes.map_state == IsViewable;
#else
    return true;
#endif
}
} // namespace nightmoor::ui
