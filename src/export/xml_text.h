#pragma once

#include <string>

namespace tarvane {

// Text from the user made safe for XML character data and attribute values:
// & < > and the double quote become entities; C0 control bytes other than
// tab, line feed and carriage return are dropped, since XML 1.0 cannot
// carry them at all. Every other byte, UTF-8 sequences included, is copied.
std::string xmlEscape(const std::string& text);

// xmlEscape for the inside of a comment, where "--" may not appear: every
// "--" is broken as "- -". Callers write a blank before the closing "-->".
std::string xmlCommentText(const std::string& text);

}  // namespace tarvane
