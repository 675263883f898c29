#pragma once

#include <string>
#include <string_view>

namespace kestrova {

/// The text a web page shows, for the OSC command scan: the page without its markup (tags,
/// comments, the code of scripts and styles), each tag read as a blank so words on either
/// side stay apart, and the character references of its text decoded ("&amp;", "&#47;",
/// "&#x2F;"). Text without markup comes back as it is, less its references. A "<" that opens
/// no tag stays text. One pass over the page.
std::string pageText(std::string_view page);

}  // namespace kestrova
