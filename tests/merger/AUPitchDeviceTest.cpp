/*
 * Checks that a pitch shift given in semitones reaches both places an Audio Unit device holds it:
 * the normalised value in the ParameterList and a big-endian float in cents inside the hex-coded
 * plist of the Buffer. Small devices are generated as XML, edited through AUPitchDevice and read
 * back by stateData, whose own Base64 decoder keeps the check independent of the code under test.
 * The last test takes the whole route through transposeSong on a set with two tracks.
 */
#include "merger/AUPitchDevice.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerTranspose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvy {

namespace {

std::string hexOf(const std::string& text) { return AUPitchDevice::hexString(std::vector<uint8_t>(text.begin(), text.end())); }

/// A device whose state's data is `dataBase64`, its Buffer laid out in lines when `split`.
std::string deviceXml(const std::string& dataBase64, bool split = false, const char* openTag = "<data>", const char* closeTag = "</data>")
{
    const std::string plist = std::string("<plist><dict><key>data</key>") + openTag + "\n\t" + dataBase64 + "\n\t" + closeTag + "</dict></plist>";
    std::string hex = hexOf(plist);
    // Each break adds three characters while the step is 42, so after the first 40 digits the
    // lines hold 39, an odd count. Some breaks therefore fall between the two digits of one byte,
    // and a reader has to drop white space before it pairs digits.
    if (split)
        for (size_t at = 40; at < hex.size(); at += 42) hex.insert(at, "\n\t\t");
    return "<AuPluginDevice Id=\"12\"><ParameterList><PluginFloatParameter Id=\"0\"><ParameterName Value=\"Pitch\"/><ParameterValue>"
           "<Manual Value=\"0.5\"/></ParameterValue></PluginFloatParameter><PluginFloatParameter Id=\"x\"><ParameterName Value=\"Blend\"/>"
           "<ParameterValue><Manual Value=\"1\"/></ParameterValue></PluginFloatParameter></ParameterList><Buffer>" + hex +
           "</Buffer></AuPluginDevice>";
}

/// The state data bytes of the device's Buffer.
std::vector<uint8_t> stateData(pugi::xml_node device)
{
    const auto bytes = AUPitchDevice::dataFromHex(XMLElement::descendantsNamed(device, "Buffer").front().child_value());
    // Unreadable hex gives an empty vector, which the callers' size assertions turn into a test
    // failure before they index into it.
    if (!bytes) return {};
    const std::string plist(bytes->begin(), bytes->end());
    const size_t from = plist.find("<data>") + 6;
    const std::string encoded = plist.substr(from, plist.find("</data>") - from);
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> data;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : encoded) {
        const size_t v = kAlphabet.find(c);
        // The padding and the line breaks around the text are not in the alphabet, so they are
        // skipped without adding bits.
        if (v == std::string_view::npos) continue;
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // The count drops by eight inside the shift itself, so the oldest complete byte is taken
        // and the newer bits wait for the next digit. For 28 bytes, 38 digits give 228 bits; the
        // last 4 never fill a byte and are dropped.
        if (bits >= 8) data.push_back(static_cast<uint8_t>((buffer >> (bits -= 8)) & 0xFF));
    }
    return data;
}

const std::string kData28 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==";  // 28 zero bytes
const std::string kData27 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";      // 27 zero bytes

}  // namespace

TEST(AUPitchDevice, HexText)
{
    EXPECT_EQ(AUPitchDevice::dataFromHex("0a1B"), (std::vector<uint8_t>{10, 27}));
    EXPECT_FALSE(AUPitchDevice::dataFromHex("0a1"));
    EXPECT_FALSE(AUPitchDevice::dataFromHex("0G"));
    // Empty text is a valid empty value, unlike the odd length and the bad digit above, which give
    // no value at all.
    EXPECT_EQ(AUPitchDevice::dataFromHex(""), std::vector<uint8_t>{});
    EXPECT_EQ(AUPitchDevice::hexString({0x0a, 0xff, 0}), "0AFF00");
}

TEST(AUPitchDevice, PitchGoesIntoTheParameterAndTheStateInCents)
{
    struct Case {
        int semitones;
        const char* manual;
        std::vector<uint8_t> cents;
    };
    // The parameter is 0.5 plus semitones / 48, held to at most 1: 2 gives 0.5416…, and 30 would
    // give 1.125 but stops at 1.0. The state is not held back in the same way: 30 semitones are
    // still written as 3000 cents, 0x453B8000.
    const Case cases[] = {
        {2, "0.5416666666666666", {0x43, 0x48, 0x00, 0x00}},
        {-3, "0.4375", {0xC3, 0x96, 0x00, 0x00}},
        {12, "0.75", {0x44, 0x96, 0x00, 0x00}},
        {30, "1.0", {0x45, 0x3B, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.semitones);
        for (const bool split : {false, true}) {
            ALSDocument document = ALSDocument::parse("<Ableton>" + deviceXml(kData28, split) + "</Ableton>", "device.als");
            const pugi::xml_node device = document.root().first_child();
            AUPitchDevice::setPitchParameter(device, c.semitones);
            AUPitchDevice::setPitchState(device, c.semitones);
            EXPECT_STREQ(XMLElement::elementAtPath(device, "ParameterList/PluginFloatParameter/ParameterValue/Manual").attribute("Value").value(), c.manual);
            const std::vector<uint8_t> data = stateData(device);
            // The edit must overwrite in place; this also makes the offset of 24 below valid.
            ASSERT_EQ(data.size(), 28u);
            EXPECT_EQ(std::vector<uint8_t>(data.begin() + 24, data.end()), c.cents);
            // The Buffer is written back as one unbroken run of digits, even when it was read in
            // lines.
            EXPECT_EQ(std::string(device.child("Buffer").child_value()).find_first_of(" \t\n"), std::string::npos);
        }
    }
}

// The first state is one byte too short to hold a float at offset 24, and the second has its data
// tags in reverse order. Both must come through without a single changed character.
TEST(AUPitchDevice, StatesNotInTheirFormAreLeftAlone)
{
    for (const auto& xml : {deviceXml(kData27), deviceXml(kData28, false, "</data>", "<data>")}) {
        ALSDocument document = ALSDocument::parse("<Ableton>" + xml + "</Ableton>", "device.als");
        const pugi::xml_node device = document.root().first_child();
        const std::string before = device.child("Buffer").child_value();
        AUPitchDevice::setPitchState(device, 2);
        EXPECT_EQ(device.child("Buffer").child_value(), before);
    }
}

TEST(AUPitchDevice, FreshIdsSkipZeroAndWhatIsNoNumber)
{
    ALSDocument document = ALSDocument::parse("<Ableton>" + deviceXml(kData28) + "</Ableton>", "device.als");
    ALSMerger::IdSource ids(700);
    // The source counts on from 700, so the device's 12 becomes 701. The "0" stays because of
    // ZeroIds::keep, and "x" because it is not a number.
    ALSMerger::assignFreshIds(document.root().first_child(), ids, ALSMerger::ZeroIds::keep);
    EXPECT_STREQ(document.root().first_child().attribute("Id").value(), "701");
    const std::vector<pugi::xml_node> parameters = XMLElement::descendantsNamed(document.root(), "PluginFloatParameter");
    EXPECT_STREQ(parameters[0].attribute("Id").value(), "0");
    EXPECT_STREQ(parameters[1].attribute("Id").value(), "x");
}

TEST(AUPitchDevice, TheBuiltInDeviceGoesOnEveryShiftedAudioTrack)
{
    // Without the built-in preset there is no device to insert, so the test stops here.
    ASSERT_TRUE(AUPitchDevice::presetXML());
    ALSDocument document = ALSDocument::parse(
        "<Ableton><Tracks><AudioTrack><Name><EffectiveName Value=\"Bass\"/></Name><DeviceChain><DeviceChain><Devices><Eq8 Id=\"3\"/></Devices>"
        "</DeviceChain></DeviceChain></AudioTrack><AudioTrack><Name><EffectiveName Value=\"Click\"/></Name><DeviceChain><DeviceChain>"
        "<Devices/></DeviceChain></DeviceChain></AudioTrack></Tracks></Ableton>",
        "tracks.als");
    ALSMerger::IdSource ids(1500000000);
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("Tracks"));
    ALSMerger::transposeSong(tracks, 2, std::nullopt, true, &ids, {});
    const std::vector<pugi::xml_node> devices = XMLElement::childElements(XMLElement::elementAtPath(tracks[0], "DeviceChain/DeviceChain/Devices"));
    ASSERT_EQ(devices.size(), 2u);
    // Live keeps an Audio Unit effect of a set inside a rack's chain: the rack comes after the
    // track's own devices with a list Id of its own, and the plug-in is the chain's one device.
    EXPECT_STREQ(devices[1].name(), "AudioEffectGroupDevice");
    // The Id follows the Eq8's 3 in the same list; it does not come from the source that starts at
    // 1500000000.
    EXPECT_STREQ(devices[1].attribute("Id").value(), "4");
    const std::vector<pugi::xml_node> inChain =
        XMLElement::childElements(XMLElement::elementAtPath(devices[1], "Branches/AudioEffectBranch/DeviceChain/AudioToAudioDeviceChain/Devices"));
    ASSERT_EQ(inChain.size(), 1u);
    EXPECT_STREQ(inChain[0].name(), "AuPluginDevice");
    EXPECT_EQ(XMLElement::valueAtPath(inChain[0], "ParameterList/PluginFloatParameter/ParameterValue/Manual"), "0.5416666666666666");
    const std::vector<uint8_t> state = stateData(inChain[0]);
    // The preset brings a state of its own, so only a minimum length is required and just the four
    // pitch bytes are compared.
    ASSERT_GE(state.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(state.begin() + 24, state.begin() + 28), (std::vector<uint8_t>{0x43, 0x48, 0x00, 0x00}));
    EXPECT_GT(ids.last(), 1500000000);
    // The click track is an audio track as well, yet it is not shifted and so gets no device.
    EXPECT_TRUE(XMLElement::childElements(XMLElement::elementAtPath(tracks[1], "DeviceChain/DeviceChain/Devices")).empty());
}

}  // namespace selvy
