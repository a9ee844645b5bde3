// An environment variable set for a scope, and put back as it was after it.
#pragma once

#include <cstdlib>
#include <string>

namespace test {

/// Sets `name` to `value` (null unsets it) in the C runtime's copy of the
/// environment, which getenv reads.
inline void SetVariable(const char *name, const char *value)
{
#if defined(_WIN32)
    _putenv((std::string(name) + "=" + (value != nullptr ? value : "")).c_str());
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

class ScopedVariable {
public:
    ScopedVariable(const char *name, const char *value) : name_(name)
    {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        SetVariable(name, value);
    }
    ~ScopedVariable() { SetVariable(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace test
