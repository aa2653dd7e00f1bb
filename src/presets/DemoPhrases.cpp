#include "presets/DemoPhrases.h"

#include <map>

namespace nightmoor
{
namespace
{
// Two bars each, written for the register and the playing style of the category.
const std::map<juce::String, std::vector<PhraseNote>>& phrases()
{
    static const std::map<juce::String, std::vector<PhraseNote>> table {
        // A syncopated sixteenth-note funk line on E.
        { "Bass", { { 0.0, 0.40, 28, 112 }, { 0.75, 0.20, 40, 88 }, { 1.0, 0.30, 28, 100 }, { 1.5, 0.20, 31, 96 },
                    { 2.0, 0.45, 33, 108 }, { 2.75, 0.20, 35, 90 }, { 3.0, 0.60, 28, 110 }, { 3.75, 0.20, 38, 84 },
                    { 4.0, 0.40, 28, 112 }, { 4.5, 0.20, 40, 92 }, { 5.0, 0.30, 26, 104 }, { 5.75, 0.20, 38, 88 },
                    { 6.0, 0.45, 31, 106 }, { 6.5, 0.40, 33, 100 }, { 7.0, 0.30, 35, 96 }, { 7.5, 0.45, 28, 110 } } },
        // A minor-key melody around A4 with one long held note.
        { "Lead", { { 0.0, 0.90, 69, 100 }, { 1.0, 0.45, 72, 96 }, { 1.5, 0.45, 74, 100 }, { 2.0, 1.40, 76, 110 },
                    { 3.5, 0.45, 74, 92 }, { 4.0, 0.90, 72, 100 }, { 5.0, 0.90, 71, 96 }, { 6.0, 1.90, 69, 104 } } },
        // Two held chords: A minor add 9, then F major 7.
        { "Pad", { { 0.0, 3.9, 57, 90 }, { 0.0, 3.9, 60, 86 }, { 0.0, 3.9, 64, 86 }, { 0.0, 3.9, 71, 80 },
                   { 4.0, 3.9, 53, 90 }, { 4.0, 3.9, 57, 86 }, { 4.0, 3.9, 60, 86 }, { 4.0, 3.9, 64, 80 } } },
        // Short E minor 7 stabs on the off-beats.
        { "Stab", { { 0.5, 0.25, 52, 110 }, { 0.5, 0.25, 55, 104 }, { 0.5, 0.25, 59, 104 }, { 0.5, 0.25, 62, 100 },
                    { 1.5, 0.25, 52, 104 }, { 1.5, 0.25, 55, 100 }, { 1.5, 0.25, 59, 100 }, { 1.5, 0.25, 62, 96 },
                    { 2.25, 0.25, 52, 112 }, { 2.25, 0.25, 55, 106 }, { 2.25, 0.25, 59, 106 }, { 2.25, 0.25, 62, 100 },
                    { 4.5, 0.25, 50, 110 }, { 4.5, 0.25, 53, 104 }, { 4.5, 0.25, 57, 104 }, { 4.5, 0.25, 60, 100 },
                    { 5.5, 0.50, 52, 112 }, { 5.5, 0.50, 55, 106 }, { 5.5, 0.50, 59, 106 }, { 5.5, 0.50, 62, 100 } } },
        // A high arpeggio that rings on, then a chord.
        { "Bell", { { 0.0, 0.9, 76, 100 }, { 0.5, 0.9, 79, 92 }, { 1.0, 0.9, 83, 96 }, { 1.5, 0.9, 88, 90 },
                    { 2.0, 0.9, 83, 88 }, { 2.5, 0.9, 79, 92 }, { 3.0, 0.9, 76, 96 },
                    { 4.0, 3.0, 64, 90 }, { 4.0, 3.0, 71, 86 }, { 4.0, 3.0, 76, 86 } } },
        // A low rumble with a high cry over it.
        { "FX", { { 0.0, 6.0, 36, 110 }, { 2.0, 4.0, 84, 96 }, { 5.0, 2.5, 60, 90 } } },
    };

    return table;
}
} // namespace

const std::vector<PhraseNote>& demoPhraseFor (const juce::String& category)
{
    const auto& table = phrases();
    const auto found = table.find (category);
    return found != table.end() ? found->second : table.at ("Lead");
}
} // namespace nightmoor
