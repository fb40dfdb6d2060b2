// An environment variable set (or, given null, unset) for a scope and put
// back as it was when the scope ends.
#pragma once

#include <stdlib.h>

#include <string>

namespace twtest {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = getenv(name)) {
            m_had = true;
            m_old = old;
        }
        Set(value);
    }
    ~ScopedEnv()
    {
        Set(m_had ? m_old.c_str() : nullptr);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value)
    {
        if (value)
            setenv(m_name.c_str(), value, 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace twtest
