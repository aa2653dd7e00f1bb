#include "Aliasing.h"

#include "dsp/SwaySynth.h"
#include "presets/FactoryPresets.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace nightmoor::soundcheck
{
namespace
{
constexpr int fftOrder = 13; // 8192 samples at the lower rate
constexpr double bpm = 120.0;

// Where the note is measured: once the pitch envelope has settled (six time constants, at
// least 0.3 s in), but while a note that fades on a held key still sounds.
double measuredAt (const SynthPatch& patch)
{
    auto at = std::max (0.3, 6.0 * 0.001 * patch.pitchEnvDecayMs);

    if (patch.ampSustain <= 0.0f)
        at = std::min (at, std::max (0.1, 0.5 * 0.001 * patch.ampDecayMs * (1.0 - 0.18 * patch.macroPunch)));

    return at;
}

// The voice rendered to 0.1 s past the measuring point, with the wobble turning round there.
std::vector<float> render (int presetIndex, int midiNote, double sampleRate)
{
    const auto& preset = getFactoryPresets()[(size_t) presetIndex];
    const auto at = measuredAt (preset.patch);
    const auto seconds = at + 0.1;

    dsp::VoiceRenderContext context;
    context.patch = preset.patch;
    context.sway = preset.patch.macroSway;
    context.fright = preset.patch.macroFright;
    context.neon = preset.patch.macroNeon;
    context.punch = preset.patch.macroPunch;
    context.space = preset.patch.macroSpace;
    context.age = preset.patch.macroAge;
    context.patch.noiseLevel = -(0.04f * context.fright + 0.018f * context.age);
    context.patch.transientLevel = 0.0f;
    context.patch.vibratoDepthSemitones = 0.0f;
    context.sway = 0.0f; // the gate only scales the filtered voice, and would smear the partials
    context.bpm = bpm;
    context.tempoSync = false;

    // The wobble is sin (2 pi c beat): it turns round where c beat = 1/4.
    const auto wobbleCyclesPerBeat = 0.22 + 0.22 * context.age;
    const auto startBeat = 0.25 / wobbleCyclesPerBeat - at * bpm / 60.0;

    dsp::SwaySynthesiser synth;
    synth.addSound (new dsp::NightmoorSound());
    auto* voice = new dsp::SwayVoice();
    voice->setRandomSeed (77);
    voice->prepare (sampleRate);
    synth.addVoice (voice);
    synth.setCurrentPlaybackSampleRate (sampleRate);

    const auto total = (int) std::lround (seconds * sampleRate);
    constexpr int blockSize = 256;
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (1, blockSize);

    for (int done = 0; done < total; done += blockSize)
    {
        context.freeBeatPosition = startBeat + done * bpm / (60.0 * sampleRate);
        synth.setRenderContext (context);

        if (done == 0)
            synth.noteOn (1, midiNote, 100.0f / 127.0f);

        const auto n = std::min (blockSize, total - done);
        buffer.clear();
        synth.renderNextBlock (buffer, juce::MidiBuffer(), 0, n);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }

    return out;
}

// Power per bin of the Blackman-Harris windowed stretch of 2^order samples centred at `at`.
std::vector<double> spectrum (const std::vector<float>& x, double sampleRate, int order, double at)
{
    const auto size = 1 << order;
    const auto start = (size_t) std::lround (at * sampleRate) - (size_t) size / 2;
    std::vector<float> data ((size_t) size * 2, 0.0f);

    for (int i = 0; i < size; ++i)
    {
        const auto t = juce::MathConstants<double>::twoPi * i / (size - 1);
        const auto w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = (float) (w * x[start + (size_t) i]);
    }

    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);

    std::vector<double> power ((size_t) size / 2);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) data[k] * data[k];

    return power;
}
} // namespace

double foldedEnergyDb (int presetIndex, int midiNote, double sampleRate)
{
    const auto at = measuredAt (getFactoryPresets()[(size_t) presetIndex].patch);
    const auto low = spectrum (render (presetIndex, midiNote, sampleRate), sampleRate, fftOrder, at);
    const auto high = spectrum (render (presetIndex, midiNote, 4.0 * sampleRate), 4.0 * sampleRate, fftOrder + 2, at);

    // Both stretches last as long, so bin k is the same frequency in both.
    const auto binHz = sampleRate / (1 << fftOrder);
    const auto lastBin = std::min (low.size(), (size_t) (20000.0 / binHz));
    const auto highTotal = std::accumulate (high.begin(), high.end(), 0.0);
    const auto total = std::accumulate (low.begin(), low.end(), 0.0);

    // A bin holds the sound itself when the higher rate has anything above -80 dB within the
    // window's main lobe (four bins either side).
    std::vector<bool> sound (lastBin, false);
    for (size_t k = 0; k < lastBin; ++k)
        if (high[k] > highTotal * 1.0e-8)
            for (size_t j = k > 4 ? k - 4 : 0; j <= std::min (lastBin - 1, k + 4); ++j)
                sound[j] = true;

    // Elsewhere, what the given rate has beyond what the higher rate has at the same
    // frequency: the faint floor both share (the edges of partials that change level within
    // the window) is not folded.
    const auto scale = total / highTotal;
    double folded = 0.0;

    for (size_t k = 1; k < lastBin; ++k)
        if (! sound[k])
            folded += std::max (0.0, low[k] - scale * high[k]);

    return total > 0.0 ? 10.0 * std::log10 (std::max (folded / total, 1.0e-15)) : -150.0;
}
} // namespace nightmoor::soundcheck
