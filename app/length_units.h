// Lengths of model files: the unit a file is in, and the factor to the document's centimetres.
#pragma once

#include <optional>
#include <string>

namespace flumpet::app {

/// A file's length unit and how many centimetres one of it is.
struct LengthUnit {
    std::string name; ///< as the user writes it: "m", "cm", "mm", "in", "ft", or "×10 cm" for a judged power of ten
    double centimetres = 1.0;
};

/// The units `--units` accepts: m, cm, mm, in, ft. Empty for any other text.
std::optional<LengthUnit> unitNamed(const std::string& name);

/// The unit of a file that does not say: the power of ten that makes a character `height` file
/// units tall stand between about half a metre and five metres (170 cm is the middle, on a
/// logarithmic scale), as humanoids and most creatures do. A height that is not positive or not
/// finite leaves the file's numbers as centimetres.
LengthUnit unitForHeight(double height);

/// "1.9 m" style text of a length in centimetres, for the line that says what was judged.
std::string lengthText(double centimetres);

} // namespace flumpet::app
