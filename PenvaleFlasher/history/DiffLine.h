// One shown line of a comparison, and the colours it is drawn in. The domain links no GUI
// module, so colours are plain sRGB components that the screen turns into its own type.
#pragma once

#include <QString>

struct LineColour {
    float red = 0, green = 0, blue = 0, alpha = 1;

    bool operator==(const LineColour&) const = default;
};

namespace DiffColours {
// Unchanged lines: a grey of white level 0.35.
inline constexpr LineColour unchanged{0.35f, 0.35f, 0.35f, 1};
// Removed and added lines: a red and a green dark enough to read on the light text pane.
inline constexpr LineColour removed{0.77f, 0.12f, 0.12f, 1};
inline constexpr LineColour added{0.10f, 0.50f, 0.16f, 1};
} // namespace DiffColours

struct DiffLine {
    QString text; // "  ", "- " or "+ " and the line
    LineColour colour;

    bool operator==(const DiffLine&) const = default;
};
