// Sets (or unsets) an environment variable for one scope and puts back what was there when the
// scope ends, however it ends: a failed assertion never leaves its setting to the next test.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class EnvironmentGuard {
public:
    // Sets name to value; none unsets it.
    EnvironmentGuard(const char* name, const std::optional<QByteArray>& value)
        : name_(name)
        , saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~EnvironmentGuard() { set(saved_); }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    // Changes the value again inside the same scope.
    void set(const std::optional<QByteArray>& value) const {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QByteArray> saved_;
};
