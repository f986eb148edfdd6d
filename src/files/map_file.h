#pragma once

#include <cstdint>
#include <string>

#include "model/network.h"

namespace tarvane {

// The map document (JSON) in files and texts. Errors come back as false and
// a one-line text written through `error` when given; on success the text
// is left alone.

// Reads the file into `target`, replacing all it held; a failed read leaves
// it untouched. Errors: "cannot open <path>", "not a regular file" (a
// folder, pipe or device, refused before it is opened) or the JSON reader's
// message.
bool loadMapFile(Network& target, const std::string& path, std::string* error = nullptr);
// Writes the map with its terrain arrays, indented by 1, through
// replaceFile: a failed save leaves the old file whole, a link is followed
// and the file's mode kept. Errors: "cannot open <path> for writing" (also
// for a file the process may not write to), "cannot write <path>", or the
// serializer's message for text that is not UTF-8.
bool saveMapFile(const Network& net, const std::string& path, std::string* error = nullptr);

// Reads a document given as text (strict JSON: no comments, nothing but
// white space after the value).
bool mapFromJsonText(Network& target, const std::string& text, std::string* error = nullptr);
// The document as text: indent -1 compact, else that many spaces a level;
// `terrain` includes the height and water arrays. Never fails: text that is
// not UTF-8 comes out as U+FFFD (clipboard, comparison and snapshot texts).
std::string mapToJsonText(const Network& net, int indent, bool terrain);

// The sign catalogue key of a kind; "stop" for a kind outside the catalogue.
std::string signKindKey(int32_t kind);

}  // namespace tarvane
