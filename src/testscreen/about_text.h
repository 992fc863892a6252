#pragma once

#include <QString>

// The text of the About message: the version line, an empty line and the maker's lines.
// The version is written major.0minor.0revision, the ".0" being literal text: 1, 12, 0 gives
// "1.012.00".
QString aboutText(int major, int minor, int revision);
