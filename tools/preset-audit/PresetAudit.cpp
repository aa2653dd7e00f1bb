// preset-audit: plays the same short phrase on every factory preset through the whole
// processor (voices, effects, master stage) and prints how loud, how bright and how long
// each one is, so the bank can be kept level. A second table measures what the designs
// promise: loudness and dynamics on the category's demo phrase, whether a held key decays,
// how deep the rhythm gate pulses, and how long the tail rings after the keys go up.
// Optionally writes each render as a WAV file and a spectrogram PNG for listening and looking.
//
//   preset-audit [--markdown] [--wav DIR] [--png DIR] [--only INDEX]
//
// In the environment, to stderr: AUDIT_DEBUG_TAIL=1 prints the tail's level every 0.5 s,
// AUDIT_DEBUG_PULSE=1 the held note's 10 ms levels, AUDIT_DEBUG_STEPS=1 the three strongest
// spectral peaks of each sixteenth of the held note, in semitones from middle C.

#include "OfflineRender.h"
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "ui/Fonts.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <optional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr juce::int64 seed = 7001;
constexpr float velocity = 100.0f / 127.0f;

struct NoteEvent
{
    double seconds;
    int note;
    bool on;
};

// A low note, a held minor chord and a short run of eighths at 120 bpm, everything
// released by 4 s; the rest of the render is the tail.
constexpr double phraseHeldUntil = 4.0;
constexpr double phraseLength = 7.0;

std::vector<NoteEvent> standardPhrase()
{
    std::vector<NoteEvent> events { { 0.0, 48, true }, { 0.75, 48, false } };

    for (int note : { 60, 63, 67 })
    {
        events.push_back ({ 1.0, note, true });
        events.push_back ({ 2.5, note, false });
    }

    const int run[] = { 72, 70, 67, 75 };
    for (int i = 0; i < 4; ++i)
    {
        events.push_back ({ 3.0 + 0.25 * i, run[i], true });
        events.push_back ({ 3.0 + 0.25 * i + 0.2, run[i], false });
    }

    return events;
}

// One middle C held for 4 s, then 4 s of release: the decay and the release are measured
// on this (echoes and reverb included, as a listener hears them).
constexpr double singleHeldUntil = 4.0;
constexpr double singleLength = 8.0;

std::vector<NoteEvent> singleNote() { return { { 0.0, 60, true }, { singleHeldUntil, 60, false } }; }

juce::AudioBuffer<float> render (int presetIndex, const std::vector<NoteEvent>& events, double seconds)
{
    NightmoorSwayAudioProcessor processor;
    processor.setRandomSeed (seed);
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setCurrentProgram (presetIndex);

    const auto total = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> out (2, total);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        juce::MidiBuffer midi;

        for (const auto& e : events)
        {
            const auto position = (int) std::lround (e.seconds * sampleRate);
            if (position >= start && position < start + n)
                midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, velocity) : juce::MidiMessage::noteOff (1, e.note),
                               position - start);
        }

        block.setSize (2, n, false, false, true);
        processor.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, n);
    }

    return out;
}

double toDb (double gain) { return gain > 1.0e-10 ? 20.0 * std::log10 (gain) : -200.0; }

// Loudness as broadcast meters weigh it (a high shelf and a low cut, then mean square),
// so a bass and a bell that read the same here also sound about equally loud.
struct KWeighting
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;

        double process (double x)
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // Coefficients for 48 kHz.
    Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    Biquad lowCut { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    double process (double x) { return lowCut.process (shelf.process (x)); }
};

// K-weighted power per sample, summed over the channels.
std::vector<double> kWeightedPower (const juce::AudioBuffer<float>& buffer)
{
    std::vector<double> power ((size_t) buffer.getNumSamples(), 0.0);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        KWeighting k;
        for (size_t i = 0; i < power.size(); ++i)
        {
            const auto y = k.process (buffer.getSample (c, (int) i));
            power[i] += y * y;
        }
    }

    return power;
}

// The loudest 400 ms of the render (windows every 100 ms), in LUFS.
double maximumMomentaryLoudness (const juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    const auto power = kWeightedPower (buffer);

    const auto window = (int) (0.4 * sampleRate), hop = (int) (0.1 * sampleRate);
    double loudest = 0.0;

    for (int start = 0; start + window <= n; start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += power[(size_t) i];
        loudest = std::max (loudest, sum / window);
    }

    return loudest > 0.0 ? -0.691 + 10.0 * std::log10 (loudest) : -200.0;
}

double rmsDb (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    return toDb (std::sqrt (sum / std::max (1, numSamples * buffer.getNumChannels())));
}

// The mean of the held part: a pulse far from square carries an offset that the low-pass
// keeps, which wastes headroom and makes the compressor pump.
double offsetDb (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    double largest = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += buffer.getSample (c, i);
        largest = std::max (largest, std::abs (sum) / std::max (1, numSamples));
    }

    return toDb (largest);
}

double peakDb (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    return toDb (peak);
}

// The share of 10 ms stretches whose peak is within 0.5 dB of what the limiter and the
// output stage let through (0.86 x tanh 1.35, about -2.55 dBFS): how often the patch leans
// on the ceiling instead of on its own level.
double shareAtCeiling (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto step = (int) (0.01 * sampleRate);
    const auto ceiling = 0.86f * std::tanh (1.35f) * juce::Decibels::decibelsToGain (-0.5f);
    int stretches = 0, hot = 0;

    for (int start = 0; start + step <= numSamples; start += step, ++stretches)
    {
        float peak = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = std::max (peak, buffer.getMagnitude (c, start, step));
        hot += peak >= ceiling ? 1 : 0;
    }

    return stretches > 0 ? 100.0 * hot / stretches : 0.0;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Magnitude spectra of the mid signal, Hann window of 2048 samples.
struct Spectra
{
    static constexpr int order = 11;
    static constexpr int size = 1 << order;

    Spectra (const juce::AudioBuffer<float>& buffer, int numSamples, int hop)
    {
        juce::dsp::FFT fft (order);
        juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
        std::vector<float> frame ((size_t) size * 2);

        for (int start = 0; start + size <= numSamples; start += hop)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            for (int i = 0; i < size; ++i)
                frame[(size_t) i] = 0.5f * (buffer.getSample (0, start + i) + buffer.getSample (1, start + i));

            window.multiplyWithWindowingTable (frame.data(), (size_t) size);
            fft.performFrequencyOnlyForwardTransform (frame.data());

            // Scaled so a full-scale sine reads 0 dB (the Hann window sums to size / 2).
            frames.emplace_back (frame.begin(), frame.begin() + size / 2 + 1);
            for (auto& m : frames.back())
                m /= (float) size / 4.0f;
        }
    }

    static double binHz (int bin) { return bin * sampleRate / size; }

    std::vector<std::vector<float>> frames;
};

// Centre of gravity of the average magnitude spectrum: where the brightness of the patch sits.
double spectralCentroid (const Spectra& spectra)
{
    double weighted = 0.0, total = 0.0;
    for (const auto& frame : spectra.frames)
        for (int bin = 1; bin < (int) frame.size(); ++bin)
        {
            weighted += Spectra::binHz (bin) * frame[(size_t) bin];
            total += frame[(size_t) bin];
        }

    return total > 0.0 ? weighted / total : 0.0;
}

// Level in dB of consecutive 20 ms stretches of both channels.
std::vector<double> envelopeDb (const juce::AudioBuffer<float>& buffer, int& stepSamples)
{
    stepSamples = (int) (0.02 * sampleRate);
    std::vector<double> envelope;

    for (int start = 0; start + stepSamples <= buffer.getNumSamples(); start += stepSamples)
    {
        double sum = 0.0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = start; i < start + stepSamples; ++i)
                sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

        envelope.push_back (toDb (std::sqrt (sum / (stepSamples * buffer.getNumChannels()))));
    }

    return envelope;
}

struct Timing
{
    std::optional<double> decaySeconds;   // from the loudest moment to 20 dB below it, key held
    std::optional<double> releaseSeconds; // from the key release to 30 dB below the level there
    bool silentAtRelease = false;         // already 40 dB down when the key is let go
};

Timing measureTiming (const juce::AudioBuffer<float>& single)
{
    int step = 1;
    const auto envelope = envelopeDb (single, step);
    const auto stepSeconds = step / sampleRate;
    const auto heldSteps = (size_t) (singleHeldUntil / stepSeconds);

    const auto loudest = (size_t) std::distance (envelope.begin(), std::max_element (envelope.begin(), envelope.begin() + (long) heldSteps));
    Timing timing;

    for (auto i = loudest; i < heldSteps; ++i)
        if (envelope[i] < envelope[loudest] - 20.0)
        {
            timing.decaySeconds = (double) (i - loudest) * stepSeconds;
            break;
        }

    timing.silentAtRelease = envelope[heldSteps - 1] < envelope[loudest] - 40.0;

    for (auto i = heldSteps; i < envelope.size() && ! timing.silentAtRelease; ++i)
        if (envelope[i] < envelope[heldSteps - 1] - 30.0)
        {
            timing.releaseSeconds = (double) (i - heldSteps) * stepSeconds;
            break;
        }

    return timing;
}


// Integrated loudness (gated, as loudness meters measure a whole programme): the mean
// K-weighted power of the 400 ms blocks (every 100 ms) that are above -70 LUFS and within
// 10 LU of the mean of those.
double integratedLoudness (const juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    const auto power = kWeightedPower (buffer);

    const auto window = (int) (0.4 * sampleRate), hop = (int) (0.1 * sampleRate);
    std::vector<double> blocks;

    for (int start = 0; start + window <= n; start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += power[(size_t) i];
        blocks.push_back (sum / window);
    }

    const auto lufs = [] (double meanSquare) { return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10 (meanSquare) : -200.0; };
    const auto gatedMean = [&] (double threshold)
    {
        double sum = 0.0;
        int count = 0;
        for (auto b : blocks)
            if (lufs (b) > threshold)
            {
                sum += b;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    const auto absoluteGated = gatedMean (-70.0);
    return lufs (gatedMean (lufs (absoluteGated) - 10.0));
}

// Mean-square level of both channels over [from, to) seconds.
double meanSquare (const juce::AudioBuffer<float>& buffer, double fromSeconds, double toSeconds)
{
    const auto from = std::clamp ((int) (fromSeconds * sampleRate), 0, buffer.getNumSamples());
    const auto to = std::clamp ((int) (toSeconds * sampleRate), from, buffer.getNumSamples());
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    return sum / std::max (1, (to - from) * buffer.getNumChannels());
}

// The preset on its category's demo phrase (the one the render tool and the audio
// references use), at its own macros, as a host plays it: integrated loudness, and the
// crest factor (sample peak over RMS) of the part where keys are down.
struct DemoLoudness
{
    double integrated, crest;
};

DemoLoudness measureDemo (int presetIndex, const juce::String& category)
{
    nightmoor::render::RenderSettings settings;
    settings.presetIndex = presetIndex;
    settings.sampleRate = sampleRate;
    settings.blockSize = blockSize;
    settings.seed = seed;
    settings.tailSeconds = 3.0;

    const auto score = nightmoor::render::demoPhrase (category, {});
    const auto buffer = nightmoor::render::renderToBuffer (settings, score);
    const auto rms = std::sqrt (meanSquare (buffer, 0.0, score.endSeconds));

    return { integratedLoudness (buffer), peakDb (buffer) - toDb (rms) };
}

// A held key at 2 s, in dB against the loudest 20 ms: an organ stays near 0, a piano or a
// pluck falls.
double heldLevelAt (const juce::AudioBuffer<float>& single, double seconds)
{
    int step = 1;
    const auto envelope = envelopeDb (single, step);
    const auto heldSteps = (size_t) (singleHeldUntil * sampleRate / step);
    const auto loudest = *std::max_element (envelope.begin(), envelope.begin() + (long) heldSteps);
    return toDb (std::sqrt (meanSquare (single, seconds - 0.1, seconds + 0.1))) - loudest;
}

// How deep the sound pulses in tempo while a key is held (1 to 3.9 s of the held middle C,
// 120 bpm, so a sixteenth is 125 ms): the level of each 10 ms stretch less the mean level of
// the 250 ms around it (which takes out a slow decay or swell), and the spread between the
// loudest and the quietest tenth of those. The rhythm gate's steps show up here; a waveform
// or a decay hardly does.
double pulseDepth (const juce::AudioBuffer<float>& single)
{
    const auto stretch = 0.01;
    std::vector<double> levels;
    for (double t = 0.875; t + stretch <= 4.025; t += stretch)
        levels.push_back (10.0 * std::log10 (meanSquare (single, t, t + stretch) + 1.0e-20));

    if (std::getenv ("AUDIT_DEBUG_PULSE") != nullptr)
        for (size_t i = 0; i < 100; ++i)
            std::cerr << juce::String (levels[i], 1) << (i % 12 == 11 ? "\n" : " ");

    const auto half = 12; // 12 stretches either side: 250 ms
    std::vector<double> relative;
    for (size_t i = (size_t) half; i + (size_t) half < levels.size(); ++i)
    {
        double sum = 0.0;
        for (auto j = i - (size_t) half; j <= i + (size_t) half; ++j)
            sum += levels[j];
        relative.push_back (levels[i] - sum / (2 * half + 1));
    }

    if (relative.size() < 10)
        return 0.0;

    std::sort (relative.begin(), relative.end());
    const auto tenth = relative.size() / 10;
    const auto mean = [] (auto from, auto to) { return std::accumulate (from, to, 0.0) / (double) std::distance (from, to); };
    return mean (relative.end() - (long) tenth, relative.end()) - mean (relative.begin(), relative.begin() + (long) tenth);
}

// The tail after the keys go up, at the preset's own macros: middle C held 2 s, then 24 s
// of nothing. The tape stage's hiss runs all the time; with the fixed seed it is the same
// sequence in a render of the same preset with no key pressed, so that render's power over
// the same stretch is taken off and what is left is the instrument's own tail. (Taking it
// off sample by sample would not do: below the tape stage's quantising step a faint tail
// changes single rounding decisions, and those leave a residue far above the tail itself.)
// Levels are in dB against the loudest 400 ms of the render.
constexpr double tailHeldUntil = 2.0;
constexpr double tailLength = 26.0;
constexpr double reportedTail = 8.0;   // what the plug-in tells hosts
constexpr double inaudibleDb = -60.0;  // what counts as gone

struct Tail
{
    double atReportedTail;             // level 7.5 to 8 s after key-up
    std::optional<double> ringSeconds; // from key-up until it stays below inaudibleDb
};

Tail measureTail (int presetIndex)
{
    const auto played = render (presetIndex, { { 0.0, 60, true }, { tailHeldUntil, 60, false } }, tailLength);
    const auto silent = render (presetIndex, {}, tailLength);

    const auto level = [&] (double from, double to)
    {
        return std::max (meanSquare (played, from, to) - meanSquare (silent, from, to), 1.0e-20);
    };

    double loudest = 0.0;
    for (double t = 0.0; t + 0.4 <= tailLength; t += 0.1)
        loudest = std::max (loudest, level (t, t + 0.4));

    const auto relativeDb = [&] (double from, double to) { return 10.0 * std::log10 (level (from, to) / loudest); };

    Tail tail { relativeDb (tailHeldUntil + reportedTail - 0.5, tailHeldUntil + reportedTail), {} };

    if (std::getenv ("AUDIT_DEBUG_TAIL") != nullptr)
        for (double t = 0.0; t < tailLength; t += 0.5)
            std::cerr << t << " " << relativeDb (t, t + 0.5) << "\n";

    // The last 250 ms stretch that is still audible ends the ring.
    const auto hop = 0.25;
    for (double t = tailLength - hop; t >= tailHeldUntil; t -= hop)
        if (relativeDb (t, t + hop) > inaudibleDb)
        {
            if (t + hop < tailLength - hop)
                tail.ringSeconds = t + hop - tailHeldUntil;
            return tail;
        }

    tail.ringSeconds = 0.0;
    return tail;
}

juce::String fileStem (int index, const juce::String& name)
{
    return juce::String (index).paddedLeft ('0', 2) + "-"
         + name.toLowerCase().replaceCharacter (' ', '-').retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789-");
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Time left to right, frequency bottom to top on a log scale from 30 Hz to 20 kHz, level
// from -100 dB (black) to 0 dB (pale yellow). Grid lines at 100 Hz, 1 kHz, 10 kHz and
// every second.
bool writeSpectrogram (const juce::File& file, const juce::AudioBuffer<float>& buffer, const juce::String& title)
{
    constexpr int hop = 512, height = 360;
    const Spectra spectra (buffer, buffer.getNumSamples(), hop);
    const auto width = (int) spectra.frames.size();
    if (width == 0)
        return false;

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::ColourGradient palette (juce::Colours::black, 0.0f, 0.0f, juce::Colour (0xfffff2b0), 1.0f, 0.0f, false);
    palette.addColour (0.35, juce::Colour (0xff3a0a5a));
    palette.addColour (0.65, juce::Colour (0xffc0305a));
    palette.addColour (0.85, juce::Colour (0xfff59a30));

    const auto lowHz = 30.0, highHz = 20000.0;
    const auto yToHz = [&] (int y) { return lowHz * std::pow (highHz / lowHz, 1.0 - (double) y / (height - 1)); };
    const auto hzToY = [&] (double hz) { return (float) ((1.0 - std::log (hz / lowHz) / std::log (highHz / lowHz)) * (height - 1)); };

    for (int x = 0; x < width; ++x)
    {
        const auto& frame = spectra.frames[(size_t) x];
        for (int y = 0; y < height; ++y)
        {
            const auto position = yToHz (y) / Spectra::binHz (1);
            const auto bin = std::min ((int) position, (int) frame.size() - 2);
            const auto fraction = (float) (position - bin);
            const auto magnitude = frame[(size_t) bin] * (1.0f - fraction) + frame[(size_t) bin + 1] * fraction;
            const auto level = juce::jlimit (0.0, 1.0, (toDb (magnitude) + 100.0) / 100.0);
            image.setPixelAt (x, y, palette.getColourAtPosition (level));
        }
    }

    juce::Graphics g (image);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    for (double hz : { 100.0, 1000.0, 10000.0 })
        g.drawHorizontalLine ((int) hzToY (hz), 0.0f, (float) width);
    for (double second = 1.0; second * sampleRate / hop < width; second += 1.0)
        g.drawVerticalLine ((int) (second * sampleRate / hop), 0.0f, (float) height);

    g.setColour (juce::Colours::white);
    g.setFont (nightmoor::ui::makeFont (14.0f, true));
    g.drawText (title, 6, 4, width - 12, 18, juce::Justification::topLeft);

    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

struct Row
{
    int index;
    juce::String name, category;
    double loudness, rms, peak, ceilingShare, offset, centroid;
    Timing timing;
    bool finite;
    DemoLoudness demo;
    double heldAt2s, pulse;
    Tail tail;
};

juce::String secondsText (const std::optional<double>& seconds, const char* otherwise)
{
    return seconds ? juce::String (*seconds, 2) + " s" : juce::String (otherwise);
}

void printTable (const std::vector<Row>& rows, double medianLoudness, bool markdown)
{
    const auto line = [markdown] (const juce::StringArray& cells)
    {
        if (markdown)
            std::cout << "| " << cells.joinIntoString (" | ") << " |\n";
        else
        {
            const int widths[] = { 3, 24, 5, 7, 7, 7, 8, 8, 7, 9, 8, 8 };
            for (int i = 0; i < cells.size(); ++i)
                std::cout << cells[i].paddedRight (' ', widths[i]) << (i + 1 < cells.size() ? "  " : "\n");
        }
    };

    line ({ "#", "Preset", "Cat.", "LUFS-M", "vs med", "RMS dB", "Peak dB", "Ceiling", "Offset", "Centroid", "Decay", "Release" });
    if (markdown)
        line ({ "--:", ":--", ":--", "--:", "--:", "--:", "--:", "--:", "--:", "--:", "--:", "--:" });

    for (const auto& r : rows)
    {
        const auto delta = r.loudness - medianLoudness;
        line ({ juce::String (r.index), r.name + (r.finite ? "" : " (NaN!)"), r.category, juce::String (r.loudness, 1),
                (delta >= 0.0 ? "+" : "") + juce::String (delta, 1), juce::String (r.rms, 1), juce::String (r.peak, 1),
                juce::String (juce::roundToInt (r.ceilingShare)) + " %", juce::String (juce::roundToInt (r.offset)),
                juce::String (juce::roundToInt (r.centroid)) + " Hz", secondsText (r.timing.decaySeconds, "held"),
                secondsText (r.timing.releaseSeconds, r.timing.silentAtRelease ? "-" : "> 4 s") });
    }
}
void printDesignTable (const std::vector<Row>& rows, bool markdown)
{
    const auto line = [markdown] (const juce::StringArray& cells)
    {
        if (markdown)
            std::cout << "| " << cells.joinIntoString (" | ") << " |\n";
        else
        {
            const int widths[] = { 3, 24, 5, 7, 6, 8, 6, 8, 8 };
            for (int i = 0; i < cells.size(); ++i)
                std::cout << cells[i].paddedRight (' ', widths[i]) << (i + 1 < cells.size() ? "  " : "\n");
        }
    };

    line ({ "#", "Preset", "Cat.", "Demo LUFS-I", "Crest", "Held 2 s", "Pulse", "Tail 8 s", "Ring" });
    if (markdown)
        line ({ "--:", ":--", ":--", "--:", "--:", "--:", "--:", "--:", "--:" });

    for (const auto& r : rows)
    {
        const auto ring = r.tail.ringSeconds ? juce::String (*r.tail.ringSeconds, 1) + " s"
                                             : "> " + juce::String (tailLength - tailHeldUntil - 0.25, 1) + " s";
        line ({ juce::String (r.index), r.name, r.category, juce::String (r.demo.integrated, 1), juce::String (r.demo.crest, 1),
                juce::String (r.heldAt2s, 1), juce::String (r.pulse, 1),
                r.tail.atReportedTail < -90.0 ? juce::String ("< -90") : juce::String (juce::roundToInt (r.tail.atReportedTail)), ring });
    }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    bool markdown = false;
    std::optional<juce::File> wavDirectory, pngDirectory;
    std::optional<int> only;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;

        if (arg == "--markdown")
            markdown = true;
        else if (arg == "--wav" && hasValue)
            wavDirectory = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--png" && hasValue)
            pngDirectory = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--only" && hasValue)
            only = juce::String (argv[++i]).getIntValue();
        else
        {
            std::cerr << "usage: preset-audit [--markdown] [--wav DIR] [--png DIR] [--only INDEX]\n";
            return 2;
        }
    }

    for (const auto& directory : { wavDirectory, pngDirectory })
        if (directory && ! directory->createDirectory())
        {
            std::cerr << "cannot create " << directory->getFullPathName() << "\n";
            return 1;
        }

    const auto& bank = nightmoor::getFactoryPresets();
    std::vector<Row> rows;

    for (int index = 0; index < (int) bank.size(); ++index)
    {
        if (only && *only != index)
            continue;

        const auto& preset = bank[(size_t) index];
        const auto phrase = render (index, standardPhrase(), phraseLength);
        const auto single = render (index, singleNote(), singleLength);
        const auto heldSamples = (int) (phraseHeldUntil * sampleRate);

        rows.push_back ({ index, preset.name, preset.category, maximumMomentaryLoudness (phrase), rmsDb (phrase, heldSamples),
                          peakDb (phrase), shareAtCeiling (phrase, heldSamples), offsetDb (phrase, heldSamples), spectralCentroid (Spectra (phrase, heldSamples, Spectra::size / 2)),
                          measureTiming (single), allFinite (phrase) && allFinite (single),
                          measureDemo (index, preset.category), heldLevelAt (single, 2.0), pulseDepth (single), measureTail (index) });

        if (std::getenv ("AUDIT_DEBUG_STEPS") != nullptr)
            for (int step = 0; step < 24; ++step)
            {
                const auto start = (int) (step * 0.125 * sampleRate) + 240;
                juce::AudioBuffer<float> part (2, Spectra::size);
                for (int c = 0; c < 2; ++c)
                    part.copyFrom (c, 0, single, c, start, Spectra::size);
                const Spectra spectrum (part, Spectra::size, Spectra::size);
                const auto& frame = spectrum.frames.front();
                std::vector<std::pair<float, int>> peaks;
                for (int bin = 3; bin + 1 < (int) frame.size(); ++bin)
                    if (frame[(size_t) bin] > frame[(size_t) bin - 1] && frame[(size_t) bin] >= frame[(size_t) bin + 1])
                        peaks.push_back ({ frame[(size_t) bin], bin });
                std::sort (peaks.rbegin(), peaks.rend());
                std::cerr << step << ":";
                for (size_t k = 0; k < std::min<size_t> (3, peaks.size()); ++k)
                    std::cerr << " " << juce::String (12.0 * std::log2 (Spectra::binHz (peaks[k].second) / 261.63), 0) << "st/"
                              << juce::String (toDb (peaks[k].first), 0);
                std::cerr << "\n";
            }

        const auto stem = fileStem (index, preset.name);
        if (wavDirectory && ! writeWav (wavDirectory->getChildFile (stem + ".wav"), phrase))
            std::cerr << "could not write the WAV file of " << preset.name << "\n";
        if (pngDirectory && ! writeSpectrogram (pngDirectory->getChildFile (stem + ".png"), phrase, juce::String (index) + " " + preset.name + " (" + preset.category + ")"))
            std::cerr << "could not write the spectrogram of " << preset.name << "\n";
    }

    if (rows.empty())
        return 1;

    std::vector<double> loudness;
    for (const auto& r : rows)
        loudness.push_back (r.loudness);
    std::sort (loudness.begin(), loudness.end());
    const auto median = loudness.size() % 2 == 1 ? loudness[loudness.size() / 2]
                                                 : 0.5 * (loudness[loudness.size() / 2 - 1] + loudness[loudness.size() / 2]);

    printTable (rows, median, markdown);
    std::cout << "\nmedian " << juce::String (median, 1) << " LUFS-M, spread " << juce::String (loudness.front() - median, 1) << " .. +"
              << juce::String (loudness.back() - median, 1) << " dB\n\n";

    printDesignTable (rows, markdown);

    std::vector<double> integrated, crest;
    for (const auto& r : rows)
    {
        integrated.push_back (r.demo.integrated);
        crest.push_back (r.demo.crest);
    }
    std::sort (integrated.begin(), integrated.end());
    std::sort (crest.begin(), crest.end());
    const auto mean = std::accumulate (integrated.begin(), integrated.end(), 0.0) / (double) integrated.size();
    std::cout << "\ndemo phrases: mean " << juce::String (mean, 1) << " LUFS-I (" << juce::String (integrated.front(), 1) << " .. "
              << juce::String (integrated.back(), 1) << "), crest " << juce::String (crest.front(), 1) << " .. "
              << juce::String (crest.back(), 1) << " dB (median " << juce::String (crest[crest.size() / 2], 1) << ")\n";

    const auto anyBroken = std::any_of (rows.begin(), rows.end(), [] (const Row& r) { return ! r.finite; });
    return anyBroken ? 1 : 0;
}
