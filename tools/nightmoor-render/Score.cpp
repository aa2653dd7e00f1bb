#include "Score.h"

#include <algorithm>
#include <map>

namespace nightmoor::render
{
TempoMap::TempoMap (double bpm) : stretches { { 0.0, 0.0, bpm } } {}

void TempoMap::addChange (double beat, double bpm)
{
    auto& last = stretches.back();

    if (beat <= last.startBeat)
        last.bpm = bpm;
    else
        stretches.push_back ({ beat, secondsAtBeat (beat), bpm });
}

double TempoMap::secondsAtBeat (double beat) const noexcept
{
    auto it = std::find_if (stretches.rbegin(), stretches.rend(), [beat] (const Stretch& s) { return s.startBeat <= beat; });
    const auto& s = it != stretches.rend() ? *it : stretches.front();
    return s.startSeconds + (beat - s.startBeat) * 60.0 / s.bpm;
}

const TempoMap::Stretch& TempoMap::stretchAtSeconds (double seconds) const noexcept
{
    auto it = std::find_if (stretches.rbegin(), stretches.rend(), [seconds] (const Stretch& s) { return s.startSeconds <= seconds; });
    return it != stretches.rend() ? *it : stretches.front();
}

double TempoMap::beatAtSeconds (double seconds) const noexcept
{
    const auto& s = stretchAtSeconds (seconds);
    return s.startBeat + (seconds - s.startSeconds) * s.bpm / 60.0;
}

double TempoMap::bpmAtSeconds (double seconds) const noexcept { return stretchAtSeconds (seconds).bpm; }

//==============================================================================
namespace
{
// At the same moment a note-off goes first, so a re-struck key is not cut by its own end.
void sortAndMeasure (Score& score)
{
    std::stable_sort (score.events.begin(), score.events.end(), [] (const ScoreEvent& a, const ScoreEvent& b)
                      {
                          if (a.seconds != b.seconds)
                              return a.seconds < b.seconds;

                          return a.message.isNoteOff() && ! b.message.isNoteOff();
                      });

    score.endSeconds = score.events.empty() ? 0.0 : score.events.back().seconds;
}

juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }
} // namespace

juce::Result loadMidiFile (const juce::File& file, std::optional<double> bpm, Score& score)
{
    if (file.isDirectory())
        return juce::Result::fail ("cannot read MIDI file " + quoted (file) + ": it is a folder");

    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read MIDI file " + quoted (file) + ": no such file");

    juce::FileInputStream input (file);

    if (! input.openedOk())
        return juce::Result::fail ("cannot read MIDI file " + quoted (file) + ": " + input.getStatus().getErrorMessage());

    juce::MidiFile midi;

    if (! midi.readFrom (input, true))
        return juce::Result::fail (quoted (file) + " is not a standard MIDI file");

    Score result;
    result.tempo = TempoMap (bpm.value_or (120.0));
    const auto timeFormat = (int) midi.getTimeFormat();
    std::function<double (double)> ticksToSeconds;

    if (timeFormat > 0)
    {
        if (! bpm.has_value())
        {
            juce::MidiMessageSequence tempoChanges;
            midi.findAllTempoEvents (tempoChanges);

            for (const auto* change : tempoChanges)
                if (change->message.getTempoSecondsPerQuarterNote() > 0.0)
                    result.tempo.addChange (change->message.getTimeStamp() / timeFormat,
                                            60.0 / change->message.getTempoSecondsPerQuarterNote());
        }

        ticksToSeconds = [&tempo = result.tempo, timeFormat] (double ticks) { return tempo.secondsAtBeat (ticks / timeFormat); };
    }
    else
    {
        // SMPTE time: ticks are fractions of frames, whatever the tempo.
        const auto framesPerSecond = (double) -(timeFormat >> 8);
        const auto ticksPerFrame = (double) (timeFormat & 0xff);

        if (framesPerSecond <= 0.0 || ticksPerFrame <= 0.0)
            return juce::Result::fail (quoted (file) + " is not a standard MIDI file");

        ticksToSeconds = [ticksPerSecond = framesPerSecond * ticksPerFrame] (double ticks) { return ticks / ticksPerSecond; };
    }

    bool hasNotes = false;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        for (const auto* event : *midi.getTrack (t))
        {
            const auto& message = event->message;

            if (message.isMetaEvent() || message.isSysEx())
                continue;

            hasNotes = hasNotes || message.isNoteOn();
            result.events.push_back ({ ticksToSeconds (message.getTimeStamp()), message });
        }
    }

    if (! hasNotes)
        return juce::Result::fail (quoted (file) + " contains no notes");

    sortAndMeasure (result);
    score = std::move (result);
    return juce::Result::ok();
}

//==============================================================================
namespace
{
struct PhraseNote
{
    double beat, lengthBeats;
    int note, velocity;
};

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

Score demoPhrase (const juce::String& category, std::optional<double> bpm)
{
    const auto& table = phrases();
    const auto found = table.find (category);
    const auto& notes = found != table.end() ? found->second : table.at ("Lead");

    Score score;
    score.tempo = TempoMap (bpm.value_or (120.0));

    for (const auto& n : notes)
    {
        score.events.push_back ({ score.tempo.secondsAtBeat (n.beat), juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity) });
        score.events.push_back ({ score.tempo.secondsAtBeat (n.beat + n.lengthBeats), juce::MidiMessage::noteOff (1, n.note) });
    }

    sortAndMeasure (score);
    return score;
}
} // namespace nightmoor::render
