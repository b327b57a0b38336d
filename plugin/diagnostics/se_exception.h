#pragma once

// SE_Exception: a hardware fault (structured exception) of a work thread, thrown by the translator that
// the thread installs with ScopedSeExceptionTranslator.

#include "platform/kernel/basic_types.h"
#include "platform/kernel/structured_exceptions.h"

namespace diagnostics {

class SE_Exception {
public:
    explicit SE_Exception(DWORD code) : m_code(code) {}
    DWORD getSeNumber() const { return m_code; }

private:
    DWORD m_code;
};

// Makes the calling thread's hardware faults arrive as thrown SE_Exception while it lives.
class ScopedSeExceptionTranslator {
public:
    ScopedSeExceptionTranslator();

private:
    platform::ScopedSeTranslator m_translator;
};

}  // namespace diagnostics
