/*
 * Trims the blanks, reads one decimal or two around the first slash, and writes the rate only once
 * it is known to be finite and above 0.
 */
#include "frei0r/rate_text.h"

#include <charconv>
#include <cmath>

namespace dravel_frei0r {

namespace {

// A whole field as a plain decimal: no sign, no blanks, no "inf" or "nan".
bool ParseNumber(const char *begin, const char *end, double *value)
{
    // from_chars would itself take a minus sign, "inf" or "nan", so the first character is tested
    // beforehand.
    if (begin == end || !((*begin >= '0' && *begin <= '9') || *begin == '.'))
        return false;
    const std::from_chars_result r = std::from_chars(begin, end, *value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*value);
}

}  // namespace

bool ParseRate(const std::string &text, double *rate)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const size_t last = text.find_last_not_of(" \t") + 1;
    const char *begin = text.data() + first, *end = text.data() + last;
    const size_t slash = text.find('/', first);
    double value = 0;
    if (slash == std::string::npos || slash >= last) {
        if (!ParseNumber(begin, end, &value))
            return false;
    } else {
        double numerator = 0, denominator = 0;
        // Blanks beside the slash fail, as in "30 / 1", and so does a second slash, since each
        // number must fill its field.
        if (!ParseNumber(begin, text.data() + slash, &numerator) ||
            !ParseNumber(text.data() + slash + 1, end, &denominator) || !(denominator > 0))
            return false;
        value = numerator / denominator;
    }
    // Two finite numbers can still divide to infinity, as 1e300/1e-300 does, or to 0.
    if (!(value > 0) || !std::isfinite(value))
        return false;
    *rate = value;
    return true;
}

}  // namespace dravel_frei0r
