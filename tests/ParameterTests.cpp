/*
 * Checks the plugin's parameters as a host sees them, through a fresh ParameterHost in each test.
 * The layout must match expectedTable row by row: identifier, name, class, range, default and
 * label. Value texts must keep one format at any length limit. Plain-value writes through
 * setParameterPlainValue are clamped and snapped, and each one reaches the host as a begin, value,
 * end gesture. Unknown identifiers read zero and change nothing. ParameterEventRecorder only sees
 * events raised after it is built, so writes made before it are not counted.
 */
#include "processor/Parameters.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

using nightmoor::getParameterPlainValue;
using nightmoor::setParameterPlainValue;
using nightmoor::test::ParameterEventRecorder;
using nightmoor::test::ParameterHost;
namespace ParamID = nightmoor::ParamID;

namespace
{
// Which JUCE parameter class an entry must have; the layout test checks it with one dynamic_cast
// per class.
enum class Kind { floating, boolean, choice };

struct ExpectedParameter
{
    // A reference, so every entry must name a string that lives at least as long as the table.
    const juce::String& id;
    const char* name;
    Kind kind;
    // Minimum, maximum and interval are the normalisable range's start, end and interval; the
    // default is in plain units, not 0 to 1.
    float minimum, maximum, interval, defaultValue;
    const char* label;
};

// Host-facing order, ranges and defaults.
const ExpectedParameter expectedTable[] = {
    { ParamID::sway, "Sway", Kind::floating, 0, 100, 0.1f, 52, "%" },
    { ParamID::fright, "Fright", Kind::floating, 0, 100, 0.1f, 18, "%" },
    { ParamID::neon, "Neon", Kind::floating, 0, 100, 0.1f, 35, "%" },
    { ParamID::punch, "Punch", Kind::floating, 0, 100, 0.1f, 68, "%" },
    { ParamID::space, "Space", Kind::floating, 0, 100, 0.1f, 12, "%" },
    { ParamID::age, "Age", Kind::floating, 0, 100, 0.1f, 22, "%" },
    { ParamID::outputGain, "Master Volume", Kind::floating, -24, 12, 0.1f, 0, "dB" },
    { ParamID::tempoSync, "Tempo Sync", Kind::boolean, 0, 1, 1, 1, "" },
    { ParamID::bypass, "Bypass", Kind::boolean, 0, 1, 1, 0, "" },
    { ParamID::theme, "Theme", Kind::choice, 0, 1, 1, 0, "" },
    { ParamID::uiSize, "UI Size", Kind::floating, 75, 150, 25, 100, "%" },
};

// Converts the plain value to the normalised value the parameter's getText takes, so cases can be
// written in display units. The id must be known, because the parameter is dereferenced without a
// check.
juce::String textOf (ParameterHost& host, const juce::String& id, float plainValue, int maximumLength)
{
    auto* parameter = host.state.getParameter (id);
    return parameter->getText (parameter->convertTo0to1 (plainValue), maximumLength);
}
} // namespace

TEST (Parameters, LayoutHasTheElevenParametersInHostOrder)
{
    ParameterHost host;
    const auto& parameters = host.getParameters();
    // Asserted first, so indexing the table by the host's position below stays in bounds.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedTable));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& e = expectedTable[i];
        SCOPED_TRACE (e.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        // ASSERT returns from the whole test, so one wrong class stops the remaining rows from
        // being checked.
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), e.id);
        EXPECT_EQ (parameter->getName (100), e.name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getLabel(), e.label);
        // Lookup by identifier must return the very object at this host index, so reads by
        // identifier and host indices agree.
        EXPECT_EQ (host.state.getParameter (e.id), parameter);

        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr, e.kind == Kind::floating);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr, e.kind == Kind::boolean);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr, e.kind == Kind::choice);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.minimum);
        EXPECT_FLOAT_EQ (range.end, e.maximum);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        // A skew of 1 keeps the mapping linear; for example Master Volume's 0 dB normalises to 24
        // / 36 ≈ 0.667.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        // The default is checked twice: as the parameter stores it, and as getParameterPlainValue
        // reads it from a fresh host's state.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, e.id), e.defaultValue);

        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    // Bypass is an ordinary parameter here; the processor offers no dedicated bypass parameter to
    // the host.
    EXPECT_EQ (host.getBypassParameter(), nullptr);
}

TEST (Parameters, ValueTextsKeepTheirFormatWhateverTheHostsLengthLimit)
{
    ParameterHost host;

    struct Case { const juce::String& id; float value; const char* text; };
    const Case cases[] = {
        { ParamID::sway, 52.0f, "52.0 %" },    { ParamID::age, 0.0f, "0.0 %" },
        { ParamID::fright, 100.0f, "100.0 %" }, { ParamID::neon, 33.3f, "33.3 %" },
        { ParamID::outputGain, -24.0f, "-24.0 dB" }, { ParamID::outputGain, 12.0f, "12.0 dB" },
        { ParamID::outputGain, -3.5f, "-3.5 dB" },   { ParamID::uiSize, 125.0f, "125 %" },
        { ParamID::uiSize, 75.0f, "75 %" },          { ParamID::theme, 0.0f, "Dark" },
        { ParamID::theme, 1.0f, "Light" },
    };

    // A limit of 2 is shorter than every expected text (for example "52.0 %" has six characters),
    // so the limit must be ignored.
    for (const auto& c : cases)
        for (int maximumLength : { 2, 1024 })
            EXPECT_EQ (textOf (host, c.id, c.value, maximumLength), c.text) << c.id << " " << c.value;
}

TEST (Parameters, WritesAreClampedToTheRangeAndSnappedToTheInterval)
{
    struct Case { const juce::String& id; float written, stored; };
    const Case cases[] = {
        { ParamID::sway, 250.0f, 100.0f }, { ParamID::sway, -5.0f, 0.0f },   { ParamID::punch, 42.04f, 42.0f },
        { ParamID::space, 3.5f, 3.5f },    { ParamID::uiSize, 110.0f, 100.0f }, { ParamID::uiSize, 115.0f, 125.0f },
        { ParamID::uiSize, 10.0f, 75.0f }, { ParamID::uiSize, 1000.0f, 150.0f }, { ParamID::outputGain, 40.0f, 12.0f },
        { ParamID::outputGain, -60.0f, -24.0f }, { ParamID::outputGain, -6.02f, -6.0f },
        { ParamID::theme, 1.0f, 1.0f },    { ParamID::theme, 7.0f, 1.0f },   { ParamID::tempoSync, 0.0f, 0.0f },
        { ParamID::bypass, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // A new host per case, so an earlier write cannot make a later one look clamped.
        ParameterHost host;
        setParameterPlainValue (host.state, c.id, c.written);
        // Snapping goes to the nearest step: 42.04 becomes 42.0, UI Size 110 becomes 100 and 115
        // becomes 125 (10 from 125 against 15 from 100). Theme 7 is clamped to its last choice.
        EXPECT_NEAR (getParameterPlainValue (host.state, c.id), c.stored, 1.0e-4) << c.id << " <- " << c.written;
    }
}

TEST (Parameters, ThemeWriteSelectsTheLightChoice)
{
    ParameterHost host;
    // Plain 1.0 is the index of the second choice.
    setParameterPlainValue (host.state, ParamID::theme, 1.0f);

    auto* theme = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter (ParamID::theme));
    ASSERT_NE (theme, nullptr);
    EXPECT_EQ (theme->getCurrentChoiceName(), "Light");
    EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, ParamID::theme), 1.0f);
}

TEST (Parameters, EveryWriteIsOneCompleteGesture)
{
    ParameterHost host;
    // Built after the host, so only the two writes below are recorded.
    ParameterEventRecorder recorder (host);

    setParameterPlainValue (host.state, ParamID::neon, 75.0f);
    // An unchanged value is still reported: hosts record the write as an edit.
    setParameterPlainValue (host.state, ParamID::neon, 75.0f);

    using K = ParameterEventRecorder::Kind;
    ASSERT_EQ (recorder.events.size(), 6u);
    const K order[] = { K::begin, K::value, K::end, K::begin, K::value, K::end };

    for (size_t i = 0; i < 6; ++i)
    {
        // Index 2 is Neon's position in the host's order.
        EXPECT_EQ (recorder.events[i].parameterIndex, 2);
        EXPECT_EQ (recorder.events[i].kind, order[i]);
    }

    // The value event carries the normalised value: 75 on a range of 0 to 100 gives 0.75.
    EXPECT_FLOAT_EQ (recorder.events[1].value, 0.75f);
}

TEST (Parameters, UnknownIdentifiersReadZeroAndWriteNothing)
{
    ParameterHost host;
    // Written before the recorder exists, so the later check that no events were recorded covers
    // only the unknown identifiers.
    setParameterPlainValue (host.state, ParamID::uiSize, 150.0f);
    ParameterEventRecorder recorder (host);

    for (const auto* id : { "", "Sway", "volume", "ui size" })
    {
        EXPECT_EQ (getParameterPlainValue (host.state, id), 0.0f) << id;
        // Display names such as "Sway" are not accepted as identifiers.
        setParameterPlainValue (host.state, id, 1.0f);
    }

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, ParamID::uiSize), 150.0f);
    // Still the default of 52, so the write through the name "Sway" did not reach Sway.
    EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, ParamID::sway), 52.0f);
}
