#pragma once

// The one way the commands print JSON. A path may hold bytes that are not UTF-8 (a disk written
// in another encoding, a name made by a script); JSON cannot carry them, and the JSON library
// throws on them, which would end a command with the wrong exit code after its work was done.

#include <iostream>
#include <string>

namespace kestrova::cli {

/// The JSON text of `value`, `indent` spaces deep (-1: on one line). Each byte of a string or
/// key that is not UTF-8 becomes U+FFFD, the replacement character; valid UTF-8 is kept as it
/// is. Never throws for the text it is given.
template <typename Json>
std::string jsonText(const Json& value, int indent = 2)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

/// Prints `value` as jsonText does, on stdout, ending the line and flushing it.
template <typename Json>
void printJson(const Json& value, int indent = 2)
{
    std::cout << jsonText(value, indent) << std::endl;
}

}  // namespace kestrova::cli
