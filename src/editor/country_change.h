#pragma once

// The map's country as the Editor changes it: the status message and the
// driving-side question's texts.

#include <string>

namespace tarvane {

class Editor;

struct Profile;

// "Country: <name> (new roads follow it)", shown for 4 s.
std::string countryStatus(const std::string& code);
inline constexpr float kCountryStatusSeconds = 4.0f;
// The popup's first line for the country's driving side.
const char* drivingSideLine(const std::string& code);

// The profile of new roads in the country: the first built-in preset adapted
// to it.
Profile countryDrawProfile(const std::string& code);

// Every road's lanes to the other side; the country change holds the undo step.
void swapDrivingSide(Editor& editor);
// After undo or redo: new roads follow the country the map has now.
void followCountryAfterHistory(Editor& editor, const std::string& before);

}  // namespace tarvane
