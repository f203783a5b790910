/*
 * Maps the five unit symbols to centimetres, judges a power-of-ten unit from a character's height,
 * and writes lengths for messages. unitForHeight looks its result up through unitNamed, so a
 * judged 1 m, 1 cm or 1 mm carries the same name as a typed one.
 */
#include "length_units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace flumpet::app {

std::optional<LengthUnit> unitNamed(const std::string& name) {
    static const std::array<std::pair<const char*, double>, 5> units{
        {{"m", 100.0}, {"cm", 1.0}, {"mm", 0.1}, {"in", 2.54}, {"ft", 30.48}}};
    for (const auto& [symbol, centimetres] : units)
        if (name == symbol) return LengthUnit{symbol, centimetres};
    return std::nullopt;
}

LengthUnit unitForHeight(double height) {
    if (!(height > 0) || !std::isfinite(height)) return {"cm", 1.0};
    // Rounds on a log scale around 170: a height of 1.8 gives log10(94.4) ≈ 1.98, rounded to 2, so
    // metres; a height of 1800 gives log10(0.094) ≈ -1.03, rounded to -1, so 0.1 cm.
    const double power = std::round(std::log10(170.0 / height));
    const double clamped = std::max(-3.0, std::min(3.0, power));
    const double centimetres = std::pow(10.0, clamped);
    for (const char* name : {"m", "cm", "mm"})
        if (const auto unit = unitNamed(name); unit && unit->centimetres == centimetres) return *unit;
    char name[32];
    std::snprintf(name, sizeof name, "%g cm", centimetres);
    return {name, centimetres};
}

std::string lengthText(double centimetres) {
    char text[48];
    if (std::abs(centimetres) >= 100.0) std::snprintf(text, sizeof text, "%.3g m", centimetres / 100.0);
    else std::snprintf(text, sizeof text, "%.3g cm", centimetres);
    return text;
}

} // namespace flumpet::app
