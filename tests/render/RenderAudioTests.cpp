/*
 * Tests the offline renderer end to end: turning MIDI files into a Score with its tempo map, the
 * play head the synth sees during a render, sample-exact note onsets and program changes, a demo
 * phrase for each preset category, seed determinism, and stored reference renders. loadMidiFile
 * reads only from disk, so each test builds its MIDI in memory, writes it to a temporary file,
 * loads it and deletes the file. The helpers in the anonymous namespace build those files and take
 * peaks over both stereo channels.
 */
#include "CommandLine.h"
#include "OfflineRender.h"
#include "Score.h"
#include "presets/FactoryPresets.h"
#include "support/Measure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <set>

using namespace nightmoor::render;

namespace
{
// Returns the file even when opening or writing fails, since EXPECT_TRUE only records the failure;
// the caller deletes it.
juce::File temporaryMidiFile (const juce::MidiFile& midi)
{
    const auto file = juce::File::createTempFile (".mid");
    juce::FileOutputStream stream (file);
    EXPECT_TRUE (stream.openedOk() && midi.writeTo (stream));
    return file;
}

// Beat 0-4 at 120 bpm, then 60 bpm; a note on beats 2-3 and one on beats 5-6, in a track
// of their own, as sequencers write them.
juce::MidiFile twoTempoSong()
{
    juce::MidiMessageSequence conductor, notes;
    // 500000 µs a quarter note is 120 bpm; at 480 ticks a beat the change to 60 bpm falls on beat
    // 4. Traced: beat 2 is 1.0 s, beat 3 is 1.5 s, beat 4 is 2.0 s, and then each beat takes 1 s,
    // so beat 5 is 3.0 s and beat 6 is 4.0 s.
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 4 * 480.0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 2 * 480.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 3 * 480.0);
    notes.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 5 * 480.0);
    notes.addEvent (juce::MidiMessage::noteOff (2, 64), 6 * 480.0);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (conductor);
    midi.addTrack (notes);
    return midi;
}

// Keeps the order in which score.events holds the events.
std::vector<double> eventTimes (const Score& score)
{
    std::vector<double> times;
    for (const auto& event : score.events)
        times.push_back (event.seconds);
    return times;
}

// Sets every macro to 0 rather than leaving it unset, so renders that use this helper start from
// fixed macro values.
RenderSettings dryPreset (int presetIndex)
{
    RenderSettings settings;
    settings.presetIndex = presetIndex;
    for (auto& macro : settings.macros)
        macro = 0.0f;
    return settings;
}

// Assumes at least two channels; returns the larger of the two channels' peaks over the range.
float peakOf (const juce::AudioBuffer<float>& audio, int start, int count)
{
    return std::max (audio.getMagnitude (0, start, count), audio.getMagnitude (1, start, count));
}

juce::File referenceFolder() { return juce::File (NIGHTMOOR_RENDER_REFERENCES); }
} // namespace

TEST (RenderScore, MidiFileTimesFollowTheFilesTempoMapOrTheTempoGiven)
{
    const auto file = temporaryMidiFile (twoTempoSong());

    Score own;
    // No tempo given, so the file's own tempo map decides the times.
    ASSERT_TRUE (loadMidiFile (file, std::nullopt, own).wasOk());
    // Two note-ons and two note-offs; the two tempo meta events are dropped.
    ASSERT_EQ (own.events.size(), 4u); // the tempo events are not played
    EXPECT_EQ (eventTimes (own), (std::vector<double> { 1.0, 1.5, 3.0, 4.0 }));
    // endSeconds is the last note-off, at beat 6.
    EXPECT_EQ (own.endSeconds, 4.0);
    // A change at 2.0 s already applies at 2.0, while 1.9 s still has the old tempo.
    EXPECT_EQ (own.tempo.bpmAtSeconds (1.9), 120.0);
    EXPECT_EQ (own.tempo.bpmAtSeconds (2.0), 60.0);
    // The first 4 beats take 2 s; the remaining 1.5 s at 60 bpm adds 1.5 beats, giving 5.5.
    EXPECT_DOUBLE_EQ (own.tempo.beatAtSeconds (3.5), 5.5);
    // Index 2 is the second note-on, and its channel 2 survives loading.
    EXPECT_TRUE (own.events[2].message.isNoteOn());
    EXPECT_EQ (own.events[2].message.getChannel(), 2);

    Score given;
    // A given tempo replaces the file's whole map: at 90 bpm a beat is 2/3 s, so beat 2 falls at
    // 4/3 s, and 90 bpm still holds at 3.9 s, where the file's map would give 60.
    ASSERT_TRUE (loadMidiFile (file, 90.0, given).wasOk());
    EXPECT_EQ (eventTimes (given), (std::vector<double> { 2 * 2 / 3.0, 3 * 2 / 3.0, 5 * 2 / 3.0, 6 * 2 / 3.0 }));
    EXPECT_EQ (given.tempo.bpmAtSeconds (3.9), 90.0);
    file.deleteFile();

    // SMPTE time: 25 frames of 40 ticks, so 1000 ticks a second whatever the tempo.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1500.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 2250.0);
    juce::MidiFile smpte;
    // Tick 1500 is 1.5 s and tick 2250 is 2.25 s, and the 140 bpm given does not change them.
    smpte.setSmpteTimeFormat (25, 40);
    smpte.addTrack (track);
    const auto smpteFile = temporaryMidiFile (smpte);
    Score timed;
    ASSERT_TRUE (loadMidiFile (smpteFile, 140.0, timed).wasOk());
    EXPECT_EQ (eventTimes (timed), (std::vector<double> { 1.5, 2.25 }));
    smpteFile.deleteFile();
}

TEST (RenderScore, ThePlayHeadPlaysTheScoresTempoAndBeats)
{
    TempoMap tempo (120.0);
    // The change is at beat 4, which at 120 bpm is 2 s, or sample 96000 at 48 kHz.
    tempo.addChange (4.0, 60.0);
    ScorePlayHead playHead (tempo, 48000.0);

    const struct
    {
        juce::int64 sample;
        double bpm, beat, barStart;
    } cases[] = { { 0, 120.0, 0.0, 0.0 }, { 36000, 120.0, 1.5, 0.0 }, { 96000, 60.0, 4.0, 4.0 }, { 168000, 60.0, 5.5, 4.0 } };

    for (const auto& c : cases)
    {
        playHead.setSamplePosition (c.sample);
        const auto position = playHead.getPosition();
        ASSERT_TRUE (position.hasValue());
        EXPECT_TRUE (position->getIsPlaying());
        EXPECT_EQ (*position->getBpm(), c.bpm) << c.sample;
        EXPECT_DOUBLE_EQ (*position->getPpqPosition(), c.beat) << c.sample;
        EXPECT_DOUBLE_EQ (*position->getPpqPositionOfLastBarStart(), c.barStart) << c.sample;
        EXPECT_EQ (*position->getTimeInSamples(), c.sample);
    }
}

TEST (RenderScore, NotesStartAtTheirSampleInsideABlock)
{
    // One note at beat 2 at 60 bpm: 2 s, in the middle of a 100-sample block.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 120), 2 * 480.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 57), 3 * 480.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    const auto file = temporaryMidiFile (midi);

    Score score;
    ASSERT_TRUE (loadMidiFile (file, 60.0, score).wasOk());
    file.deleteFile();

    auto settings = dryPreset (0);
    settings.sampleRate = 44100.0;
    settings.blockSize = 100;
    settings.lengthSeconds = 2.5;
    const auto audio = renderToBuffer (settings, score);
    // 2.5 s × 44100 = 110250 samples, with no tail added.
    ASSERT_EQ (audio.getNumSamples(), 110250);

    // Beat 2 at 60 bpm is 2 s, and 2 s × 44100 = 88200.
    const auto onset = 88200; // 2 s
    // Silence up to the onset, then sound within the first 10 ms (441 samples) after it.
    EXPECT_LT (peakOf (audio, 0, onset), 1.0e-6f);
    EXPECT_GT (peakOf (audio, onset, 441), 1.0e-3f);
}

TEST (RenderScore, AProgramChangeInTheFileSwitchesPresetsAtItsSample)
{
    // A held chord on preset 0; at beat 3 (1.5 s at 120 bpm, inside a 256-sample block) a
    // program change, then a note. Programs past the bank change nothing.
    const auto renderWith = [] (std::optional<int> program)
    {
        juce::MidiMessageSequence track;
        for (const auto note : { 36, 43 })
        {
            track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
            // A chord held from beat 0 to beat 4 (2 s at 120 bpm, the tempo a file without tempo
            // events gets).
            track.addEvent (juce::MidiMessage::noteOff (1, note), 4 * 480.0);
        }

        if (program.has_value())
            track.addEvent (juce::MidiMessage::programChange (1, *program), 3 * 480.0);

        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3.5 * 480.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 4 * 480.0);
        // Links each note-on with its note-off in the sequence before the file is written.
        track.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        const auto file = temporaryMidiFile (midi);

        Score score;
        EXPECT_TRUE (loadMidiFile (file, std::nullopt, score).wasOk());
        file.deleteFile();

        auto settings = dryPreset (0);
        // Length 2.2 s at the default 48 kHz, which covers the change at 72000 and the new note at
        // 84000 (beat 3.5, 1.75 s).
        settings.lengthSeconds = 2.2;
        return renderToBuffer (settings, score);
    };

    const auto plain = renderWith (std::nullopt);
    const auto changed = renderWith (19);
    const auto change = 72000; // 1.5 s at 48 kHz

    // The change must leave every earlier sample exactly as it was.
    for (int i = 0; i < change; ++i)
        ASSERT_EQ (changed.getSample (0, i), plain.getSample (0, i)) << i;

    // 100 samples after the change the output already differs.
    EXPECT_NE (changed.getSample (0, change + 100), plain.getSample (0, change + 100));

    // No step from one sample to the next at the change is larger than the chord's own.
    const std::vector<float> left (changed.getReadPointer (0), changed.getReadPointer (0) + changed.getNumSamples());
    // The largest sample-to-sample step in the first 0.1 s after the change must stay under 1.5
    // times the largest step in the chord's last 0.5 s before it.
    EXPECT_LT (nightmoor::test::largestStep (left, change, change + 4800), 1.5f * nightmoor::test::largestStep (left, change - 24000, change));

    // The chord has faded out and been cut before the next note; that note is the new preset's
    // alone, which the old one's chord would have drowned.
    const auto beforeNote = 84000 - 480;
    // At most 3% of the chord's level is left there.
    EXPECT_LT (peakOf (changed, beforeNote, 480), 0.03f * peakOf (plain, beforeNote, 480)); // the new preset idles at -47 dBFS
    EXPECT_GT (peakOf (changed, 84000, 4800), 1.0e-3f);

    // Program 34 is past the last preset (0 to 33), so the render must equal the one without a
    // program change, sample for sample.
    const auto past = renderWith (34);

    for (int i = 0; i < plain.getNumSamples(); ++i)
        ASSERT_EQ (past.getSample (0, i), plain.getSample (0, i)) << i;
}

TEST (RenderScore, EveryCategoryHasADemoPhraseThatPlays)
{
    std::map<juce::String, int> firstPresetOf;
    const auto& bank = nightmoor::getFactoryPresets();
    // Walking the bank backwards makes each category's entry end at its lowest preset index,
    // because earlier indices overwrite later ones.
    for (int i = (int) bank.size(); --i >= 0;)
        firstPresetOf[bank[(size_t) i].category] = i;

    EXPECT_EQ (firstPresetOf.size(), 6u);

    for (const auto& [category, presetIndex] : firstPresetOf)
    {
        const auto score = demoPhrase (category, std::nullopt);

        // Every note ends, after it starts, on the same key.
        std::multiset<int> sounding;
        // A note-off must find exactly one sounding note on its key, so the phrase holds only note
        // events and never holds one key twice at once.
        for (const auto& event : score.events)
        {
            const auto& m = event.message;
            ASSERT_TRUE (m.isNoteOnOrOff()) << category;
            if (m.isNoteOn())
                sounding.insert (m.getNoteNumber());
            else
            {
                ASSERT_EQ (sounding.count (m.getNoteNumber()), 1u) << category << " " << m.getNoteNumber();
                sounding.erase (sounding.find (m.getNoteNumber()));
            }
        }

        EXPECT_TRUE (sounding.empty()) << category;
        // Each phrase lasts between 2 and 5 s.
        EXPECT_GT (score.endSeconds, 2.0) << category;
        EXPECT_LT (score.endSeconds, 5.0) << category;

        // Default settings, so macros keep their unset defaults, with a 0.5 s tail.
        RenderSettings settings;
        settings.presetIndex = presetIndex;
        settings.tailSeconds = 0.5;
        const auto audio = renderToBuffer (settings, score);
        const auto n = audio.getNumSamples();
        EXPECT_TRUE (nightmoor::test::allFinite (audio)) << category;
        // The peak must not exceed full scale, and the RMS level must be above 0.01, so the phrase
        // is actually heard.
        EXPECT_LE (peakOf (audio, 0, n), 1.0f) << category;
        EXPECT_GT (audio.getRMSLevel (0, 0, n), 0.01f) << category;
    }

    // At another tempo the same beats take another time.
    EXPECT_DOUBLE_EQ (demoPhrase ("Bass", 60.0).endSeconds, 2.0 * demoPhrase ("Bass", 120.0).endSeconds);
    // A category that does not exist gets the same event times as "Lead".
    EXPECT_EQ (eventTimes (demoPhrase ("Unheard Of", std::nullopt)), eventTimes (demoPhrase ("Lead", std::nullopt)));
}

TEST (RenderScore, TheSeedDecidesTheAudio)
{
    auto settings = dryPreset (22);
    settings.lengthSeconds = 0.5;
    const auto score = demoPhrase ("Pad", std::nullopt);

    const auto a = renderToBuffer (settings, score);
    const auto b = renderToBuffer (settings, score);
    settings.seed = 2;
    const auto c = renderToBuffer (settings, score);

    int same = 0, different = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            // Each sample of two renders with the same settings must match exactly.
            same += a.getSample (ch, i) == b.getSample (ch, i);
            different += a.getSample (ch, i) != c.getSample (ch, i);
        }

    EXPECT_EQ (same, 2 * a.getNumSamples());
    // With seed 2, more than half of the values over both channels must change.
    EXPECT_GT (different, a.getNumSamples());
}

//==============================================================================
// Short renders of a few presets compared with renders stored in tests/data/render. When
// a change of sound is intended, scripts/update-audio-references renders them again.
TEST (RenderReferences, EachStoredRenderIsStillWhatTheInstrumentPlays)
{
    // Each line of cases.txt holds a render name followed by the command-line arguments for that
    // render.
    const auto cases = juce::StringArray::fromLines (referenceFolder().getChildFile ("cases.txt").loadFileAsString());
    int checked = 0;

    for (const auto& line : cases)
    {
        if (line.trim().isEmpty() || line.trim().startsWithChar ('#'))
            continue;

        // Splits on spaces while keeping quoted text, such as a preset name, as one token; the
        // quotes are then removed.
        auto tokens = juce::StringArray::fromTokens (line, " ", "\"");
        tokens.removeEmptyStrings();
        for (auto& token : tokens)
            token = token.unquoted();

        const auto name = tokens[0];
        tokens.remove (0);
        // parseCommandLine refuses a command line without an output file, so one is added; nothing
        // is written, because only renderToBuffer runs.
        tokens.addArray (juce::StringArray { "-o", "unused.wav" });
        SCOPED_TRACE (name.toStdString());
        ++checked;

        CommandLine commandLine;
        ASSERT_TRUE (parseCommandLine (tokens, commandLine).wasOk()) << line;
        Score score;
        ASSERT_TRUE (loadScore (commandLine, score).wasOk());
        const auto audio = renderToBuffer (commandLine.settings, score);

        const auto file = referenceFolder().getChildFile (name + ".wav");
        juce::WavAudioFormat wav;
        // The reader is null when the file is missing or is not a readable WAV; with the second
        // argument true, the reader owns the stream.
        std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? wav.createReaderFor (new juce::FileInputStream (file), true) : nullptr);

        if (reader == nullptr)
        {
            // A missing reference fails its own case, and the loop goes on with the remaining
            // cases.
            ADD_FAILURE() << "no stored render " << file.getFullPathName() << ": run scripts/update-audio-references";
            continue;
        }

        ASSERT_EQ (reader->sampleRate, commandLine.settings.sampleRate);
        ASSERT_EQ (reader->numChannels, 2u);
        ASSERT_EQ (reader->lengthInSamples, audio.getNumSamples());
        juce::AudioBuffer<float> stored (2, audio.getNumSamples());
        reader->read (&stored, 0, stored.getNumSamples(), 0, true, true);

        double maxError = 0.0, sumOfSquaredErrors = 0.0, sumOfSquares = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto error = (double) audio.getSample (c, i) - stored.getSample (c, i);
                maxError = std::max (maxError, std::abs (error));
                sumOfSquaredErrors += error * error;
                sumOfSquares += (double) stored.getSample (c, i) * stored.getSample (c, i);
            }

        const auto values = 2.0 * audio.getNumSamples();
        // Requires the reference's RMS level to be above 0.003, so a silent stored file cannot
        // pass by matching a silent render.
        EXPECT_GT (std::sqrt (sumOfSquares / values), 0.003) << "the stored render is (nearly) silent";

        // 16-bit storage alone accounts for 1.5e-5; the rest is room for other compilers
        // and processors, far below any change one could hear.
        EXPECT_LT (maxError, 2.0e-3) << "the sound changed; if that is intended, run scripts/update-audio-references";
        EXPECT_LT (std::sqrt (sumOfSquaredErrors / values), 2.0e-4) << "the sound changed; if that is intended, run scripts/update-audio-references";
    }

    // At least four cases must actually be compared, so an empty or unreadable cases.txt fails.
    EXPECT_GE (checked, 4);
}
