#pragma once

#include <juce_core/juce_core.h>

// Who makes the plug-in and where to reach them: the only place in the code these addresses are
// spelled. CMakeLists.txt hands the web site and the e-mail address to the plug-in formats as
// well; the LV2 host tests check that the two agree.
namespace nightmoor::maker
{
inline const juce::String webSite { "https://kovrinlabs.net" };
inline const juce::String webDomain { "kovrinlabs.net" };
inline const juce::String email { "hello@kovrinlabs.net" };

// Names the maker's person and city in the About dialog.
inline const juce::String credit { "Made by Mara Kovrin in Tampere, Finland." };

inline juce::URL homePage() { return juce::URL (webSite + "/"); }
inline juce::URL manualPage() { return juce::URL (webSite + "/manual/nightmoor-sway"); }

// The donation page, told where the visitor came from ("nightmoor-sway", "nightmoor-firstrun").
inline juce::URL donationPage (const juce::String& from)
{
    return juce::URL (webSite + "/donate").withParameter ("from", from);
}
} // namespace nightmoor::maker
