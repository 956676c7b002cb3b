// A request token into its fields: split at ",", each piece percent-decoded.
#pragma once

#include <string>
#include <vector>

namespace pressbridge {

// Pieces between separators: adjacent separators or one at the start give
// an empty piece, a final separator adds none, an empty text gives none.
std::vector<std::string> SplitPieces(const std::string& text, const std::string& separator);

// "+" is a space; "%" and two hexadecimal characters (or a sign and one)
// are the byte they give; a "%" without them stays a "%". The field ends at
// its first 0 byte.
std::string PercentDecode(const std::string& piece);

std::vector<std::string> SplitRequest(const std::string& token);

// Optional leading white space, an optional sign, decimal digits up to the
// first other character; 0 without digits. Beyond the range of int the
// nearest limit.
int ReadInteger(const std::string& field);

} // namespace pressbridge
