/*
 * Turns a tree of Branch values into the XML of an Ableton drum rack preset and writes it to disk
 * through ALSDocument. The text is built by string concatenation from the inside out: sample parts
 * go into a branch, and branches into the rack, with a nested rack repeating the same step. Values
 * taken from a Branch pass through the escaping helper on their way in.
 */
#include "support/GuideRackFixtures.h"

#include "liveset/ALSDocument.h"

#include <pugixml.hpp>

namespace selvy::test {

namespace {

// Escapes text for a double-quoted attribute. It reads the input once and appends to a separate
// string, so the ampersands it adds are not escaped again.
std::string attr(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// `start` and `end` are text and go in as given, so a test can also write a range that is no
// number.
std::string samplePart(const std::string& path, const std::string& relative, const std::string& start, const std::string& end)
{
    return "<MultiSamplePart Id=\"0\"><Name Value=\"part\" /><SampleStart Value=\"" + attr(start) + "\" /><SampleEnd Value=\"" +
           attr(end) +
           "\" /><SampleRef><FileRef><RelativePathType Value=\"1\" /><RelativePath Value=\"" + attr(relative) +
           "\" /><Path Value=\"" + attr(path) +
           "\" /><Type Value=\"1\" /></FileRef><DefaultDuration Value=\"0\" /></SampleRef></MultiSamplePart>";
}

// Declared ahead because branch() and branches() call each other for nested racks.
std::string branches(const std::vector<Branch>& list);

// A branch may carry a sample, a nested rack, both or neither; with neither, its device list is
// written empty.
std::string branch(const Branch& b)
{
    std::string chain;
    if (b.samplePart) {
        chain += "<AbletonDevicePreset Id=\"0\"><Device><OriginalSimpler Id=\"0\"><Player><MultiSampleMap><SampleParts>";
        chain += samplePart(b.path, b.relative, b.start, b.end);
        // The second part joins the same sample map, with no relative path and a fixed range of 99
        // to 100. It is written only when `samplePart` is set too.
        if (!b.secondPath.empty()) chain += samplePart(b.secondPath, "", "99", "100");
        chain += "</SampleParts></MultiSampleMap></Player></OriginalSimpler></Device></AbletonDevicePreset>";
    }
    if (!b.nested.empty())
        chain += "<GroupDevicePreset><Device><DrumGroupDevice Id=\"0\" /></Device><BranchPresets>" + branches(b.nested) +
                 "</BranchPresets></GroupDevicePreset>";
    return "<DrumBranchPreset Id=\"0\"><Name Value=\"" + attr(b.name) + "\" /><IsSoloed Value=\"false\" /><DevicePresets>" +
           chain + "</DevicePresets><ZoneSettings><ReceivingNote Value=\"36\" /></ZoneSettings></DrumBranchPreset>";
}

std::string branches(const std::vector<Branch>& list)
{
    std::string out;
    for (const Branch& b : list) out += branch(b);
    return out;
}

}  // namespace

void writeRack(const std::filesystem::path& preset, const std::vector<Branch>& list)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" MinorVersion=\"12.0_12300\" "
                            "SchemaChangeCount=\"1\" Creator=\"Ableton Live 12.3\" Revision=\"\"><GroupDevicePreset>"
                            "<Device><DrumGroupDevice Id=\"0\" /></Device><BranchPresets>" +
                            branches(list) + "</BranchPresets></GroupDevicePreset></Ableton>\n";
    // Done before the write, so a test can name a preset in a folder that does not exist yet.
    std::filesystem::create_directories(preset.parent_path());
    ALSDocument::parse(xml, preset.string()).write(preset);
}

}  // namespace selvy::test
