/*
 * Maps between beats and seconds, and builds the time-sorted event list that the renderer plays.
 * TempoMap holds constant-tempo stretches, each with its start beat, start seconds and bpm.
 * addChange derives a new stretch's start time from the stretches before it, so changes must come
 * in beat order. loadMidiFile turns a MIDI file's tick times into seconds, merging all tracks, and
 * demoPhrase turns a phrase table into note pairs. Both finish in sortAndMeasure, which orders the
 * events and sets endSeconds.
 */
#include "Score.h"

#include "presets/DemoPhrases.h"

#include <algorithm>

namespace nightmoor::render
{
TempoMap::TempoMap (double bpm) : stretches { { 0.0, 0.0, bpm } } {}

void TempoMap::addChange (double beat, double bpm)
{
    auto& last = stretches.back();

    // A change at or before the last stretch's start only retunes that stretch. For example, a
    // file's tempo event at beat 0 replaces the constructor's 120.
    if (beat <= last.startBeat)
        last.bpm = bpm;
    else
        stretches.push_back ({ beat, secondsAtBeat (beat), bpm });
}

double TempoMap::secondsAtBeat (double beat) const noexcept
{
    // This takes the last stretch starting at or before the beat. A negative beat falls back to
    // the first stretch and extrapolates. With the map above, beat 10 gives 4 + 2 × 60 / 60 = 6 s.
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
    // This is the inverse of secondsAtBeat. With the same map, 6 s gives 8 + 2 × 60 / 60 = beat
    // 10.
    return s.startBeat + (seconds - s.startSeconds) * s.bpm / 60.0;
}

double TempoMap::bpmAtSeconds (double seconds) const noexcept { return stretchAtSeconds (seconds).bpm; }

//==============================================================================
namespace
{
// At the same moment a note-off goes first, so a re-struck key is not cut by its own end.
void sortAndMeasure (Score& score)
{
    // The sort is stable, so events at the same time and of the same kind keep their track order.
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

    // true asks JUCE to add note-offs for note-ons that have none.
    if (! midi.readFrom (input, true))
        return juce::Result::fail (quoted (file) + " is not a standard MIDI file");

    Score result;
    result.tempo = TempoMap (bpm.value_or (120.0));
    // A positive value is ticks per quarter note; a negative value means SMPTE time.
    const auto timeFormat = (int) midi.getTimeFormat();
    std::function<double (double)> ticksToSeconds;

    if (timeFormat > 0)
    {
        // With a tempo given, the file's tempo events are ignored and its beats play at that
        // tempo.
        if (! bpm.has_value())
        {
            juce::MidiMessageSequence tempoChanges;
            midi.findAllTempoEvents (tempoChanges);

            // For example, at 480 ticks per quarter, a tempo event at tick 960 sits at beat 2, and
            // 0.5 s per quarter becomes 120 bpm. Non-positive tempos are skipped.
            for (const auto* change : tempoChanges)
                if (change->message.getTempoSecondsPerQuarterNote() > 0.0)
                    result.tempo.addChange (change->message.getTimeStamp() / timeFormat,
                                            60.0 / change->message.getTempoSecondsPerQuarterNote());
        }

        // This reads the finished tempo map. It is only called before result is moved into score.
        ticksToSeconds = [&tempo = result.tempo, timeFormat] (double ticks) { return tempo.secondsAtBeat (ticks / timeFormat); };
    }
    else
    {
        // SMPTE time: ticks are fractions of frames, whatever the tempo.
        const auto framesPerSecond = (double) -(timeFormat >> 8);
        // The high byte holds the negated frame rate and the low byte the ticks per frame. For
        // example, 25 fps × 40 ticks gives 1000 ticks/s, so tick 1500 falls at 1.5 s.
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

            // The stored message keeps its tick timestamp; only the seconds field places it when
            // rendering.
            if (message.isMetaEvent() || message.isSysEx())
                continue;

            // A note-on with velocity 0 does not count as a note here.
            hasNotes = hasNotes || message.isNoteOn();
            result.events.push_back ({ ticksToSeconds (message.getTimeStamp()), message });
        }
    }

    // On any failure score is left untouched, since result only replaces it on success.
    if (! hasNotes)
        return juce::Result::fail (quoted (file) + " contains no notes");

    sortAndMeasure (result);
    score = std::move (result);
    return juce::Result::ok();
}

Score demoPhrase (const juce::String& category, std::optional<double> bpm)
{
    Score score;
    score.tempo = TempoMap (bpm.value_or (120.0));

    // Each table entry becomes a note-on at its beat and a note-off at its beat plus its length,
    // both on channel 1 and timed through the tempo map.
    for (const auto& n : demoPhraseFor (category))
    {
        score.events.push_back ({ score.tempo.secondsAtBeat (n.beat), juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity) });
        score.events.push_back ({ score.tempo.secondsAtBeat (n.beat + n.lengthBeats), juce::MidiMessage::noteOff (1, n.note) });
    }

    sortAndMeasure (score);
    return score;
}
} // namespace nightmoor::render
