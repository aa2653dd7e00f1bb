/*
 * Tests how the processor saves and restores its state as one block: a four-byte magic, a
 * little-endian length, single-line UTF-8 XML and a closing zero byte. The root carries version
 * and factoryPresetIndex, a PARAMETERS child with one PARAM per parameter, and a MIDI_LEARN child
 * only when controllers are learnt. Restore must clamp the index into the bank, skip unknown,
 * non-finite or missing values, snap out-of-range ones, accept a bare PARAMETERS tree, and leave
 * the processor unchanged on any unusable block. Stored fixture blocks pin the format, so blocks
 * without learnt controllers must stay byte for byte as earlier builds wrote them.
 */
#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "support/Measure.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>

using nightmoor::getParameterPlainValue;
using nightmoor::setParameterPlainValue;
namespace ParamID = nightmoor::ParamID;

namespace
{
// Stores value as four little-endian bytes at any address; memcpy does not need the destination
// aligned, as at offset 4 of a block.
void writeLittleEndian (juce::uint32 value, void* destination)
{
    const auto swapped = juce::ByteOrder::swapIfBigEndian (value);
    std::memcpy (destination, &swapped, sizeof (swapped));
}

juce::MemoryBlock saveState (NightmoorSwayAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps XML text in the same binary framing that getStateInformation produces, so hand-written
// states reach setStateInformation by the normal path.
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// The size is cast because setStateInformation takes an int.
void restore (NightmoorSwayAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The processor's whole observable state: its saved block.
juce::MemoryBlock fingerprint (NightmoorSwayAudioProcessor& p) { return saveState (p); }

// Wraps PARAM elements in the tag that the full state nests under its root and that the oldest
// layout uses as its root.
juce::String parametersXml (const juce::String& params) { return "<PARAMETERS>" + params + "</PARAMETERS>"; }

// The edited one of the two states kept in tests/data/state, as the build before MIDI learn
// saved them; the other is a fresh processor's.
void makeEdited (NightmoorSwayAudioProcessor& p)
{
    // The program is set first; the edits after it are what a restore must bring back, instead of
    // preset 7's own macros.
    p.setCurrentProgram (7);
    setParameterPlainValue (p.apvts, ParamID::fright, 91.3f);
    setParameterPlainValue (p.apvts, ParamID::outputGain, -7.5f);
    setParameterPlainValue (p.apvts, ParamID::theme, 1.0f);
    setParameterPlainValue (p.apvts, ParamID::uiSize, 150.0f);
    setParameterPlainValue (p.apvts, ParamID::tempoSync, 0.0f);
    // Editor bookkeeping lives as properties on the parameter tree, so it is saved with the
    // parameters.
    p.apvts.state.setProperty ("nsLaunchCount", 4, nullptr);
    p.apvts.state.setProperty ("nsTourSeen", true, nullptr);
}
} // namespace

TEST (SavedState, BlockHasTheBinaryXmlLayout)
{
    NightmoorSwayAudioProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Nine bytes of framing: four of magic, four of length and the trailing zero, so a block of
    // nine bytes or fewer holds no XML.
    ASSERT_GT (block.getSize(), 9u);
    // The magic is 0x21324356 written little-endian, the same constant the hand-made blocks below
    // use.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    // The length counts only the text, so it is the block size minus 9; a 400-byte block carries
    // 391 bytes of text.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text is read from byte 8 for exactly length bytes, which leaves out the trailing zero.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), (size_t) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "NightmoorSwayState");
    // Attribute order is checked too, because the fixture tests compare saved blocks byte for
    // byte.
    EXPECT_EQ (xml->getAttributeName (0), "version");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.0");
    EXPECT_EQ (xml->getAttributeName (1), "factoryPresetIndex");
    EXPECT_EQ (xml->getStringAttribute ("factoryPresetIndex"), "0");
    ASSERT_EQ (xml->getNumChildElements(), 1);

    const auto* parameters = xml->getChildElement (0);
    EXPECT_EQ (parameters->getTagName(), "PARAMETERS");
    // Eleven PARAM elements, each naming a parameter the processor actually has.
    EXPECT_EQ (parameters->getNumChildElements(), 11);

    for (auto* param : parameters->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_NE (p.apvts.getParameter (param->getStringAttribute ("id")), nullptr);
    }
}

TEST (SavedState, RestoresTheProgramAndTheEditedMacrosNotThePresetsOwn)
{
    NightmoorSwayAudioProcessor source;
    makeEdited (source);

    NightmoorSwayAudioProcessor target;
    // A block from an edited processor, restored into a fresh one, must reproduce the program and
    // every parameter, and saving again must give the same bytes.
    restore (target, saveState (source));

    EXPECT_EQ (target.getCurrentProgram(), 7);

    for (auto* parameter : source.getParameters())
    {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        EXPECT_FLOAT_EQ (getParameterPlainValue (target.apvts, id), getParameterPlainValue (source.apvts, id)) << id;
    }

    // 91.3 is the edited value, so restoring program 7 does not reload that preset over the
    // parameters.
    EXPECT_FLOAT_EQ (getParameterPlainValue (target.apvts, ParamID::fright), 91.3f);
    EXPECT_EQ (saveState (target), saveState (source));
}

TEST (SavedState, PresetIndexIsLimitedIntoTheBank)
{
    // However many digits: a number that no longer fits an int must not wrap around.
    const std::pair<const char*, int> cases[] = { { "40", 33 }, { "-2", 0 }, { "abc", 0 }, { "12", 12 }, { "33", 33 },
                                                  { "2147483648", 33 }, { "4294967296", 33 }, { "99999999999", 33 },
                                                  { "123456789012345678901234567890", 33 }, { "-2147483649", 0 },
                                                  { "-99999999999999999999", 0 }, { " 7", 7 }, { "12abc", 12 } };

    // Indexes above the bank clamp to 33, and negatives and non-numbers go to 0. Leading digits
    // are taken, so "12abc" gives 12 and " 7" gives 7. Values past the int range clamp by sign
    // instead of wrapping, so 2147483648 gives 33.
    for (const auto& [text, expected] : cases)
    {
        // A fresh processor each time, at program 5 with sway 3, so both a change and a non-change
        // are visible.
        NightmoorSwayAudioProcessor p;
        p.setCurrentProgram (5);
        setParameterPlainValue (p.apvts, ParamID::sway, 3.0f);

        // The root has no PARAMETERS child, so only the index is read.
        restore (p, blockFromXml (juce::String ("<NightmoorSwayState version=\"1.0.0\" factoryPresetIndex=\"") + text + "\"/>"));
        EXPECT_EQ (p.getCurrentProgram(), expected) << text;
        EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::sway), 3.0f) << "no PARAMETERS child leaves the parameters";
    }
}

TEST (SavedState, MissingIndexMeansTheFirstPresetAndAnyVersionIsAccepted)
{
    NightmoorSwayAudioProcessor p;
    p.setCurrentProgram (9);
    // Version 9.9 is accepted; the missing factoryPresetIndex takes program 9 back to 0 while neon
    // still loads.
    restore (p, blockFromXml ("<NightmoorSwayState version=\"9.9\">" + parametersXml ("<PARAM id=\"neon\" value=\"77\"/>") + "</NightmoorSwayState>"));

    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::neon), 77.0f);
}

TEST (SavedState, BareParameterTreeChangesParametersButNotTheProgram)
{
    NightmoorSwayAudioProcessor p;
    p.setCurrentProgram (20);
    // PARAMETERS as the root, the oldest layout, sets age and output_gain but leaves program 20
    // alone.
    restore (p, blockFromXml (parametersXml ("<PARAM id=\"age\" value=\"66.6\"/><PARAM id=\"output_gain\" value=\"-3\"/>")));

    EXPECT_EQ (p.getCurrentProgram(), 20);
    EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::age), 66.6f);
    EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::outputGain), -3.0f);
}

TEST (SavedState, AParameterMissingFromTheBlockKeepsItsValue)
{
    NightmoorSwayAudioProcessor p;
    setParameterPlainValue (p.apvts, ParamID::theme, 1.0f);
    setParameterPlainValue (p.apvts, ParamID::uiSize, 125.0f);

    // Only sway is given, plus an id the processor lacks; theme and ui_size must keep the values
    // set above.
    restore (p, blockFromXml ("<NightmoorSwayState version=\"1.0.0\" factoryPresetIndex=\"2\">"
                              + parametersXml ("<PARAM id=\"sway\" value=\"10\"/><PARAM id=\"nonsense\" value=\"5\"/>")
                              + "</NightmoorSwayState>"));

    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::sway), 10.0f);
    EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::theme), 1.0f);
    EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::uiSize), 125.0f);

    // ...and the saved tree carries every parameter again.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (p).getData(), (int) saveState (p).getSize());
    EXPECT_EQ (xml->getChildByName ("PARAMETERS")->getNumChildElements(), 12); // eleven plus the unknown one, which is ignored
}

TEST (SavedState, ValuesThatAreNotFiniteNumbersKeepTheCurrentValue)
{
    // 1e999 overflows to infinity when parsed as a float, so it joins the NaN and infinity
    // spellings.
    for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "1e999" })
    {
        SCOPED_TRACE (text);
        NightmoorSwayAudioProcessor p;
        setParameterPlainValue (p.apvts, ParamID::outputGain, -4.0f);
        // Both values differ from the defaults, so keeping them is visible.
        setParameterPlainValue (p.apvts, ParamID::sway, 20.0f);

        const juce::String value (text);
        restore (p, blockFromXml ("<NightmoorSwayState version=\"1.0.0\" factoryPresetIndex=\"3\">"
                                  + parametersXml ("<PARAM id=\"output_gain\" value=\"" + value + "\"/><PARAM id=\"sway\" value=\"" + value
                                                   + "\"/><PARAM id=\"neon\" value=\"61\"/>")
                                  + "</NightmoorSwayState>"));

        // The index and the finite neon of 61 still load; the bad values neither stop the rest nor
        // replace what was there.
        EXPECT_EQ (p.getCurrentProgram(), 3);
        EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::outputGain), -4.0f);
        EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::sway), 20.0f);
        EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::neon), 61.0f);

        // What is saved again is a number, and the instrument still sounds.
        const auto saved = saveState (p);
        // The re-saved text must hold no NaN spelling in any letter case.
        EXPECT_FALSE (juce::String::createStringFromData (saved.getData(), (int) saved.getSize()).containsIgnoreCase ("nan"));

        // A separate harness restores the re-saved block and plays note 60 for 0.3 s; an RMS above
        // 1e-3 means the output is not silent.
        nightmoor::test::ProcessorHarness h;
        h.processor->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto out = h.renderSeconds (0.3, nightmoor::test::ProcessorHarness::noteOn (60));
        EXPECT_GT (nightmoor::test::rmsOf (out.data(), (int) out.size()), 1.0e-3);
    }
}

TEST (SavedState, OutOfRangeValuesAreSnappedIntoTheirRanges)
{
    NightmoorSwayAudioProcessor p;
    // Each value lies outside its range: sway 250 comes back as 100, output_gain -99 as -24, and
    // ui_size 115 as 125 rather than 115.
    restore (p, blockFromXml (parametersXml ("<PARAM id=\"sway\" value=\"250\"/><PARAM id=\"output_gain\" value=\"-99\"/>"
                                             "<PARAM id=\"ui_size\" value=\"115\"/>")));

    EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::sway), 100.0f);
    EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::outputGain), -24.0f);
    EXPECT_FLOAT_EQ (getParameterPlainValue (p.apvts, ParamID::uiSize), 125.0f);
}

TEST (SavedState, UnusableBlocksChangeNothing)
{
    NightmoorSwayAudioProcessor p;
    p.setCurrentProgram (11);
    setParameterPlainValue (p.apvts, ParamID::punch, 12.3f);
    // The saved block stands for the whole state, so each case is judged by comparing it before
    // and after.
    const auto before = fingerprint (p);

    // Builds a block with any magic and stated length before the text and a zero byte after it;
    // writeInt stores little-endian, so 0x21324356 gives the real magic.
    auto withHeader = [] (juce::uint32 magic, juce::int32 length, const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt (length);
        out.writeText (text, false, false, nullptr);
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    const juce::String otherRoot = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SomethingElse factoryPresetIndex=\"3\"/>";
    // In order: empty, eight zero bytes, a wrong magic, a zero length, a negative length, a length
    // of 12 that stops inside the element, a well-formed root of another name, text that is not
    // XML, and mismatched tags.
    const juce::MemoryBlock cases[] = {
        {},
        juce::MemoryBlock (8, true),
        withHeader (0x12345678, otherRoot.length(), otherRoot),
        withHeader (0x21324356, 0, otherRoot),
        withHeader (0x21324356, -5, otherRoot),
        withHeader (0x21324356, 12, "<NightmoorSwayState factoryPresetIndex=\"3\"/>"), // cut mid-element
        withHeader (0x21324356, otherRoot.length(), otherRoot),
        withHeader (0x21324356, 20, "this is not xml at all"),
        withHeader (0x21324356, 9, "<a><b></a>"),
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // The comparison runs after every restore, so a change is caught at the case that made it.
        restore (p, cases[i]);
        EXPECT_EQ (fingerprint (p), before) << "case " << i;
    }

    // A null pointer must be refused whatever size comes with it.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (fingerprint (p), before);
}

TEST (SavedState, TextWithBrokenUtf8IsRefused)
{
    NightmoorSwayAudioProcessor p;
    p.setCurrentProgram (6);
    const auto before = fingerprint (p);

    // A multi-byte sequence cut off at the end of the text, one with a bad continuation
    // byte inside an attribute, and a stray continuation byte.
    const char* texts[] = { "<NightmoorSwayState factoryPresetIndex=\"3\"/>\xe2\x82",
                            "<NightmoorSwayState factoryPresetIndex=\"3\xc3\x28\"/>",
                            "<NightmoorSwayState factoryPresetIndex=\"3\"/>\x80" };

    // Each text is framed with the real magic and its own byte length, without the trailing zero,
    // so the broken UTF-8 is the fault under test.
    for (const auto* text : texts)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text));
        out.write (text, std::strlen (text));
        restore (p, out.getMemoryBlock());
        EXPECT_EQ (fingerprint (p), before) << text;
    }
}

TEST (SavedState, AStoredLengthPastTheEndUsesTheBytesThatArePresent)
{
    NightmoorSwayAudioProcessor source;
    source.setCurrentProgram (21);
    auto block = saveState (source);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    // Adds 1000 to the stored length, so it claims far more text than the block holds; restore
    // must still find program 21 in the bytes present.
    writeLittleEndian (juce::ByteOrder::littleEndianInt (bytes + 4) + 1000, bytes + 4);

    NightmoorSwayAudioProcessor target;
    restore (target, block);
    EXPECT_EQ (target.getCurrentProgram(), 21);
}

TEST (SavedState, EditorBookkeepingTravelsWithTheParameters)
{
    NightmoorSwayAudioProcessor source;
    // Properties on apvts.state beside the parameters; nsDonateAsked is false, so its presence,
    // not its value, shows it was saved.
    source.apvts.state.setProperty ("nsLaunchCount", 4, nullptr);
    source.apvts.state.setProperty ("nsTourSeen", true, nullptr);
    source.apvts.state.setProperty ("nsDonateAsked", false, nullptr);

    NightmoorSwayAudioProcessor target;
    restore (target, saveState (source));

    EXPECT_EQ ((int) target.apvts.state.getProperty ("nsLaunchCount"), 4);
    EXPECT_TRUE ((bool) target.apvts.state.getProperty ("nsTourSeen"));
    EXPECT_TRUE (target.apvts.state.hasProperty ("nsDonateAsked"));
}

TEST (SavedState, HostileBlocksNeverCrashOrCorrupt)
{
    NightmoorSwayAudioProcessor reference;
    reference.setCurrentProgram (17);
    // The reference also has learnt controllers, so the mutated blocks include a MIDI_LEARN child.
    reference.midiLearn.setController (1, 74);
    reference.midiLearn.setController (2, 1);
    reference.midiLearn.setController (nightmoor::MidiLearn::volumeKnob, 7);
    const auto valid = saveState (reference);
    // A fixed seed feeds the same blocks on every run.
    juce::Random random (2026);

    NightmoorSwayAudioProcessor p;
    const auto pristine = fingerprint (p);

    // Random noise, with and without a valid header, never parses.
    for (int i = 0; i < 1500; ++i)
    {
        // Up to 299 random bytes. On even rounds, a block longer than eight bytes gets the real
        // magic and '#' as its first text byte, so the parser gets past the header.
        juce::MemoryBlock block ((size_t) random.nextInt (300), false);
        random.fillBitsRandomly (block.getData(), block.getSize());

        if (i % 2 == 0 && block.getSize() > 8)
        {
            writeLittleEndian (0x21324356, block.getData());
            block[8] = '#';
        }

        restore (p, block);
    }

    // None of the noise may have changed the fresh state.
    EXPECT_EQ (fingerprint (p), pristine);

    // Truncations and byte mutations of a valid block: whatever parses must leave a sane processor.
    for (int i = 0; i < 1500; ++i)
    {
        juce::MemoryBlock block (valid);

        // Every third round truncates to a random shorter length; the others overwrite a few
        // random bytes.
        if (i % 3 == 0)
            block.setSize ((size_t) random.nextInt ((int) block.getSize()));
        else
            for (int m = 0; m < 1 + random.nextInt (4); ++m)
                block[(size_t) random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);

        restore (p, block);

        // Whatever a mutated block restored, the program stays within the 34 presets, every
        // normalized value within 0 to 1, and the learnt map whole.
        EXPECT_TRUE (juce::isPositiveAndBelow (p.getCurrentProgram(), 34));

        for (auto* parameter : p.getParameters())
            EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);

        EXPECT_TRUE (nightmoor::test::isWholeMap (p.midiLearn.getMap()));
    }

    // The valid block must still restore exactly, so no earlier round left hidden state behind.
    restore (p, valid);
    EXPECT_EQ (fingerprint (p), valid);
}

//==============================================================================
namespace
{
// Reads a stored block from the state folder of the test data directory; a missing file fails the
// test and returns an empty block.
juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (juce::File (NIGHTMOOR_TEST_DATA_DIR).getChildFile ("state").getChildFile (name).loadFileAsData (block)) << name;
    return block;
}

// The fresh fixture needs no edits.
void makeFresh (NightmoorSwayAudioProcessor&) {}

struct Fixture
{
    const char* file;
    void (*make) (NightmoorSwayAudioProcessor&);
};

// Each stored file paired with the function that rebuilds its state in a new processor.
const Fixture fixtures[] = { { "fresh.state", makeFresh }, { "edited.state", makeEdited } };
} // namespace

TEST (SavedState, WithoutLearntControllersTheBlockIsTheEarlierFormatByteForByte)
{
    for (const auto& f : fixtures)
    {
        NightmoorSwayAudioProcessor p;
        f.make (p);
        // Without learnt controllers, the current build must write exactly the stored bytes.
        EXPECT_EQ (saveState (p), fixture (f.file)) << f.file;

        // Also after a controller was learnt and forgotten again.
        p.midiLearn.setController (3, 74);
        // Forgetting slot 3 must also leave no empty MIDI_LEARN child behind.
        p.midiLearn.setController (3, nightmoor::MidiLearn::none);
        EXPECT_EQ (saveState (p), fixture (f.file)) << f.file;
    }
}

TEST (SavedState, EarlierBlocksLoadWithoutLearntControllers)
{
    for (const auto& f : fixtures)
    {
        NightmoorSwayAudioProcessor expected;
        f.make (expected);

        NightmoorSwayAudioProcessor p;
        // Learning a controller first shows that a full state without MIDI_LEARN clears the map to
        // noMap.
        p.midiLearn.setController (0, 74);
        restore (p, fixture (f.file));

        EXPECT_EQ (p.midiLearn.getMap(), nightmoor::MidiLearn::noMap) << f.file;
        EXPECT_EQ (p.getCurrentProgram(), expected.getCurrentProgram()) << f.file;
        // Restoring and saving again reproduces the stored file.
        EXPECT_EQ (saveState (p), fixture (f.file)) << f.file;
    }

    // A bare parameter tree, older still, restores parameters only, like the program.
    NightmoorSwayAudioProcessor p;
    p.midiLearn.setController (0, 74);
    // A bare PARAMETERS root leaves the learnt controller alone, just as it leaves the program.
    restore (p, blockFromXml (parametersXml ("<PARAM id=\"age\" value=\"66.6\"/>")));
    EXPECT_EQ (p.midiLearn.getController (0), 74);
}

TEST (SavedState, LearntControllersSitBesideWhatEarlierBuildsRead)
{
    NightmoorSwayAudioProcessor p;
    makeEdited (p);
    p.midiLearn.setController (0, 74);
    // Slot 0 and the volume knob slot get controllers 74 and 7; the CC elements checked below save
    // them under sway and output_gain.
    p.midiLearn.setController (nightmoor::MidiLearn::volumeKnob, 7);

    const auto withMaps = saveState (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (withMaps.getData(), (int) withMaps.getSize());
    const auto earlier = fixture ("edited.state");
    const auto earlierXml = juce::AudioProcessor::getXmlFromBinary (earlier.getData(), (int) earlier.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (earlierXml, nullptr);

    // An earlier build reads the root's two attributes and, by name, the PARAMETERS child, and
    // passes over any other child: all it reads is as it was.
    ASSERT_EQ (xml->getNumChildElements(), 2);
    // MIDI_LEARN follows PARAMETERS as the second child.
    const auto* learnt = xml->getChildElement (1);
    EXPECT_EQ (learnt->getTagName(), "MIDI_LEARN");
    ASSERT_EQ (learnt->getNumChildElements(), 2);
    // Each CC element is printed as one line without a header, so its attributes and their order
    // are compared exactly.
    EXPECT_EQ (learnt->getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               juce::String ("<CC parameter=\"sway\" number=\"74\"/>"));
    EXPECT_EQ (learnt->getChildElement (1)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               juce::String ("<CC parameter=\"output_gain\" number=\"7\"/>"));
    // With MIDI_LEARN removed, the tree must match the earlier edited fixture in every attribute
    // and child.
    xml->removeChildElement (xml->getChildElement (1), true);
    EXPECT_TRUE (xml->isEquivalentTo (earlierXml.get(), false));

    NightmoorSwayAudioProcessor restored;
    // A round trip must restore the same map and save the same bytes.
    restore (restored, withMaps);
    EXPECT_EQ (restored.midiLearn.getMap(), p.midiLearn.getMap());
    EXPECT_EQ (saveState (restored), withMaps);
}
