#include "Aliasing.h"

#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <ostream>

namespace nightmoor::soundcheck
{
namespace
{
// One second from the note-on: the attack and the held note, enough averaging to keep the
// central estimate's scatter well under the goals.
constexpr double seconds = 1.0;

struct FoldCase
{
    int preset, note;
    double sampleRate;
};

std::ostream& operator<< (std::ostream& out, const FoldCase& c)
{
    return out << getFactoryPresets()[(size_t) c.preset].name << " note " << c.note << " at " << c.sampleRate << " Hz";
}

// The goal at each register: at most -60 dB at C4, -55 dB at C5 (between its neighbours),
// -50 dB at C6, -40 dB at C7, as sound-check holds the bank to it.
double goalDb (int note) { return note >= 96 ? -40.0 : note >= 84 ? -50.0 : note >= 72 ? -55.0 : -60.0; }

// A render at eight times the rate against one at sixteen times: next to nothing below
// 20 kHz folds in either, so the measure must find at least 10 dB less than the goal, on a
// bright patch, on a breathy one and on a dark one, at the notes where today's rates fold
// most. (At four against eight times the brightest still fold measurably: Funk Brass Stack's
// C7 about -43 dB, the fold falling as the rate rises, as fold does.)
class FoldFree : public ::testing::TestWithParam<FoldCase> {};

TEST_P (FoldFree, FindsFarLessThanTheGoalBetweenTwoCleanRates)
{
    const auto c = GetParam();
    const auto folded = measureFoldedEnergy ({ c.preset, c.note, 8.0 * c.sampleRate, 2.0, seconds });
    EXPECT_LT (folded.centralDb, goalDb (c.note) - 10.0);
    EXPECT_LE (folded.lowerDb, folded.centralDb + 0.5);
}

INSTANTIATE_TEST_SUITE_P (Measure, FoldFree, ::testing::Values (FoldCase { 4, 96, 48000.0 },  // Funk Brass Stack
                                                                FoldCase { 6, 96, 48000.0 },  // Breathy Vox Stab
                                                                FoldCase { 0, 84, 44100.0 })); // Midnight Growl Bass

// The presets that folded most through the whole instrument, held to the bank's goal at the
// registers where they folded most.
class FoldGoal : public ::testing::TestWithParam<FoldCase> {};

TEST_P (FoldGoal, FoldsNoMoreThanTheGoal)
{
    const auto c = GetParam();
    const auto folded = measureFoldedEnergy ({ c.preset, c.note, c.sampleRate, 4.0, seconds });
    EXPECT_LE (folded.centralDb, goalDb (c.note)) << "lower bound " << folded.lowerDb << " dB";
}

INSTANTIATE_TEST_SUITE_P (WorstPresets, FoldGoal, ::testing::Values (FoldCase { 4, 84, 48000.0 },   // Funk Brass Stack
                                                                     FoldCase { 0, 84, 48000.0 },   // Midnight Growl Bass
                                                                     FoldCase { 10, 96, 48000.0 },  // Midnight Bassline
                                                                     FoldCase { 5, 96, 44100.0 },   // Night Drive Bass
                                                                     FoldCase { 24, 96, 44100.0 },  // Crypt Pad
                                                                     FoldCase { 6, 96, 48000.0 },   // Breathy Vox Stab
                                                                     FoldCase { 29, 72, 48000.0 })); // VHS Celeste

// Where the instrument still folds more than the goal (docs/aliasing.md says what is left
// there), held where it stands so that it cannot get worse unnoticed. Both read better
// before the noise was drawn alike at every rate: the noise drawn afresh at each rate hid
// part of what its meeting with the note in the saturation folds.
struct HeldCase
{
    FoldCase at;
    double atMostDb;
};

std::ostream& operator<< (std::ostream& out, const HeldCase& c) { return out << c.at; }

class FoldHeld : public ::testing::TestWithParam<HeldCase> {};

TEST_P (FoldHeld, FoldsNoMoreThanItDoesToday)
{
    const auto c = GetParam();
    const auto folded = measureFoldedEnergy ({ c.at.preset, c.at.note, c.at.sampleRate, 4.0, seconds });
    EXPECT_LE (folded.centralDb, c.atMostDb) << "lower bound " << folded.lowerDb << " dB";
}

INSTANTIATE_TEST_SUITE_P (OverTheGoal, FoldHeld, ::testing::Values (HeldCase { { 0, 96, 48000.0 }, -37.5 },   // -38.3 dB, goal -40
                                                                     HeldCase { { 18, 60, 48000.0 }, -56.5 })); // -57.2 dB, goal -60
} // namespace
} // namespace nightmoor::soundcheck
