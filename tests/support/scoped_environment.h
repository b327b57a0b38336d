#pragma once

// An environment variable set, or taken away, for the life of the object, and put back as it was.

#include <stdlib.h>

#include <optional>
#include <string>

namespace testing_support {

class ScopedEnvironmentValue {
public:
    // Without a value the variable is taken away for the object's life.
    ScopedEnvironmentValue(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* previous = ::getenv(name)) m_previous = previous;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironmentValue() {
        if (m_previous) {
            ::setenv(m_name, m_previous->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnvironmentValue(const ScopedEnvironmentValue&) = delete;
    ScopedEnvironmentValue& operator=(const ScopedEnvironmentValue&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

}  // namespace testing_support
