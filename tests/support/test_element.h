/*
 * Gives tests an element whose name and task they choose and whose GetName calls are counted, and
 * collects the COM error record left on the calling thread. The name and the count share one
 * mutex, so another thread may ask while the test renames the element.
 */
#pragma once

// A stand-in for the element object: just enough of it for the reporting base (a name) and the work
// thread's handlers (the stored name and the task).

#include <mutex>
#include <string>

#include "platform/com/error_info.h"
#include "plugin/diagnostics/error_reporter.h"
#include "plugin/diagnostics/work_thread_handlers.h"

namespace testing_support {

inline constexpr CLSID kElementClass{
    0x6B2E0A41, 0x93C4, 0x4D0F, {0x8A, 0x57, 0x2C, 0x1E, 0x5F, 0x60, 0xB7, 0xD9}};
// Must spell the same class id as kElementClass.
inline constexpr const wchar_t* kElementClassKey =
    L"HKCR\\CLSID\\{6B2E0A41-93C4-4D0F-8A57-2C1E5F60B7D9}\\ProgID";

class TestElement : public diagnostics::ErrorReporter {
public:
    explicit TestElement(std::wstring name = L"Clock")
        : ErrorReporter(kElementClass), m_name(std::move(name)) {}

    HRESULT GetName(std::wstring& name) override {
        std::lock_guard lock(m_mutex);
        ++m_nameCalls;
        // Only GetName replaces an empty name: after SetName(L"") it gives "Doz2", while the first
        // function of Texts() still gives "".
        name = m_name.empty() ? L"Doz2" : m_name;
        return S_OK;
    }
    void SetName(std::wstring name) {
        std::lock_guard lock(m_mutex);
        m_name = std::move(name);
    }
    void SetLanguage(LANGID language) { m_language = language; }
    int NameCalls() {
        std::lock_guard lock(m_mutex);
        return m_nameCalls;
    }

    // Both functions read the element when called, so they see later changes and must not outlive
    // it.
    diagnostics::WorkThreadTexts Texts() {
        return {[this] {
                    std::lock_guard lock(m_mutex);
                    return m_name;
                },
                [this] { return m_task; }};
    }
    // Read without the mutex, so set it before another thread uses Texts().
    std::wstring m_task = L"http://localhost/clock.html";

private:
    std::mutex m_mutex;
    std::wstring m_name;
    int m_nameCalls = 0;
};

// What the calling thread's error information holds, taken away from it.
struct TakenErrorInfo {
    bool present = false;
    std::wstring description;
    std::wstring source;
    GUID guid{};
};

inline TakenErrorInfo TakeErrorInfo() {
    TakenErrorInfo taken;
    IErrorInfo* record = nullptr;
    // GetErrorInfo clears the thread's record as it hands it over; a second call in a row returns
    // present = false.
    if (GetErrorInfo(0, &record) != S_OK) return taken;
    taken.present = true;
    BSTR text = nullptr;
    record->GetDescription(&text);
    taken.description = com::BstrView(text);
    SysFreeString(text);
    // Cleared so that a GetSource that sets nothing cannot lead to a second free of the
    // description.
    text = nullptr;
    record->GetSource(&text);
    taken.source = com::BstrView(text);
    SysFreeString(text);
    record->GetGUID(&taken.guid);
    record->Release();
    return taken;
}

}  // namespace testing_support
