// The `rate` parameter as text: frames per unit of the host's time, as a
// decimal ("25", "0.025") or a ratio ("30000/1001").
#pragma once

#include <string>

namespace dravel_frei0r {

/// The rate `text` gives, when it is a finite number above 0 (blanks around
/// it allowed; read the same in every locale). False for anything else.
bool ParseRate(const std::string &text, double *rate);

}  // namespace dravel_frei0r
