/*
 * Drives the error reporting of a plug-in element and checks what a report leaves behind: the
 * returned HRESULT, the thread's error record and the debug output lines. The tests call the
 * reporting methods on a TestElement, then fetch the record with TakeErrorInfo and read the lines
 * from a DebugOutputCapture. Both the record and the thread locale belong to the calling thread,
 * so a report and its checks run on one thread, and a record has to be taken before the next check
 * that none is present. The later tests cover the element header and its cache, the choice of
 * language, and the limit on a line's length.
 */
#include "plugin/diagnostics/error_reporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "platform/kernel/current_thread.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/thread_locale.h"
#include "plugin/diagnostics/error_codes.h"
#include "plugin/diagnostics/resource_error.h"
#include "plugin/resources/message_ids.h"
#include "tests/support/scoped_registry.h"
#include "tests/support/test_element.h"

namespace {

using testing_support::TakeErrorInfo;
using testing_support::TestElement;

// The header ends in its own line break, so a description with a header is this string directly
// followed by the message.
const std::wstring kHeaderClock = L"[Error in element 'Clock']\r\n";
const std::wstring kFifoNotCreated = L"Fifo thread can't created.";

// Builds the debug line expected for one report. The thread id is read here, so this has to be
// called on the thread that made the report. On thread 42, the name Clock and the text broken give
// "[tid:42]:Clock:TitleError broken" and a newline.
std::wstring Line(const std::wstring& name, const std::wstring& text) {
    return L"[tid:" + std::to_wstring(GetCurrentThreadId()) + L"]:" + name + L":TitleError " + text + L"\n";
}

// Gives each test its own registry, output capture and element, so neither a cached header nor a
// written line carries over from one test to the next.
class ErrorReporterTest : public testing::Test {
protected:
    // Sets the locale again before each test, because some tests leave the thread on Russian or
    // German and the expected texts here are English.
    void SetUp() override {
        SetThreadLocale(0x0409);
        // The records are expected to name this string as their source.
        // WithoutARegisteredClassTheRecordHasNoSource deletes the key and finds an empty source
        // instead.
        m_registry.Store().SetValue(testing_support::kElementClassKey, L"", L"Quenvar.VqTMExtRTPlugIn.1");
    }

    testing_support::ScopedRegistry m_registry;
    platform::DebugOutputCapture m_output;
    TestElement m_element;
};

TEST_F(ErrorReporterTest, SuccessCodeWithAMessageIsAWarning) {
    // S_OK would tell the caller that nothing went wrong, so it comes back as DISP_E_EXCEPTION.
    // The record is still made, but no line is written.
    EXPECT_EQ(m_element.ReportError(L"Just so you know", S_OK, false), DISP_E_EXCEPTION);
    EXPECT_TRUE(m_output.Lines().empty());
    const auto info = TakeErrorInfo();
    ASSERT_TRUE(info.present);
    EXPECT_EQ(info.description, L"Just so you know");
    EXPECT_EQ(info.source, L"Quenvar.VqTMExtRTPlugIn.1");
    EXPECT_EQ(info.guid, GUID_NULL);
}

// The record and the line are decided separately: each case here leaves a record, while E_PENDING,
// kUnloggedFailure and S_FALSE write no line.
TEST_F(ErrorReporterTest, WhichMessagesAreWritten) {
    struct Case {
        std::wstring text;
        HRESULT hr;
        bool written;
    };
    const Case cases[] = {
        {L"pending", E_PENDING, false},
        {L"quiet", diagnostics::kUnloggedFailure, false},
        {L"fine", S_FALSE, false},
        {L"broken", E_INVALIDARG, true},
        {L"", S_OK, true},  // an empty message is an error whatever the code
    };
    for (const Case& c : cases) {
        // A capture for each case starts without lines, so the count below belongs to this case
        // alone.
        platform::DebugOutputCapture output;
        // Only S_OK is replaced in the result. S_FALSE is a success code too, yet it is returned
        // as given.
        EXPECT_EQ(m_element.ReportError(c.text, c.hr, false), c.hr == S_OK ? DISP_E_EXCEPTION : c.hr);
        EXPECT_TRUE(TakeErrorInfo().present);
        const auto lines = output.Lines();
        // Has to stop the test on a mismatch, since lines[0] is read next and must exist.
        ASSERT_EQ(lines.size(), c.written ? 1u : 0u) << static_cast<unsigned>(c.hr);
        if (c.written) {
            EXPECT_EQ(lines[0], Line(L"Clock", c.text));
        }
    }
}

// E_FAIL gives way to a code that belongs to the message: 0x800405EB is a failure of FACILITY_ITF
// with 0x5EB, decimal 1515, in its low word.
TEST_F(ErrorReporterTest, ReportErrorIdGivesTheMessageItsOwnCode) {
    EXPECT_EQ(m_element.ReportErrorId(plugin::msg::kFifoThreadNotCreated, E_FAIL, false),
              static_cast<HRESULT>(0x800405EB));
    EXPECT_EQ(m_output.Lines(), std::vector<std::wstring>{Line(L"Clock", kFifoNotCreated)});
    EXPECT_EQ(TakeErrorInfo().description, kFifoNotCreated);

    // With the header the description starts with it; the line still has none.
    EXPECT_EQ(m_element.ReportErrorId(plugin::msg::kFifoThreadNotCreated, E_FAIL, true),
              static_cast<HRESULT>(0x800405EB));
    EXPECT_EQ(m_output.Lines().back(), Line(L"Clock", kFifoNotCreated));
    EXPECT_EQ(TakeErrorInfo().description, kHeaderClock + kFifoNotCreated);

    // Other codes stay, a success code included.
    EXPECT_EQ(m_element.ReportErrorId(plugin::msg::kFifoThreadAlreadyCreated, S_OK, true), DISP_E_EXCEPTION);
    // A specific failure says more than the message's own code would, so E_ACCESSDENIED reaches
    // the caller unchanged.
    EXPECT_EQ(m_element.ReportErrorId(plugin::msg::kFifoThreadAlreadyCreated, E_ACCESSDENIED, false),
              E_ACCESSDENIED);
}

TEST_F(ErrorReporterTest, HeaderIsNeverDoubledAndKeepsTheFirstName) {
    // The header is asked for, but the text already begins with it, so the description must equal
    // the text as passed.
    EXPECT_EQ(m_element.ReportError(kHeaderClock + L"already headed", E_FAIL, true), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, kHeaderClock + L"already headed");

    // The header was built while the element was still called Clock and spoke English, and it
    // stays that way after both changes. The name in the debug line is not cached and follows the
    // change at once.
    m_element.SetName(L"Weather");
    m_element.SetLanguage(0x0419);
    m_element.ReportError(L"later", E_FAIL, true);
    EXPECT_EQ(TakeErrorInfo().description, kHeaderClock + L"later");
    EXPECT_EQ(m_output.Lines().back(), Line(L"Weather", L"later"));
}

// Eight threads ask for the header of an element that has not been asked for it before, and each
// must get the complete string.
TEST_F(ErrorReporterTest, HeaderCacheFilledByTwoThreadsAtOnce) {
    TestElement element(L"Race");
    std::wstring seen[8];
    std::vector<std::thread> threads;
    // The name slot refers to an entry of seen, so the captured reference outlives the loop step.
    // Each thread writes only its own entry, and the entries are read after the joins.
    for (auto& slot : seen) threads.emplace_back([&] { slot = element.GetElementHeader(); });
    for (auto& thread : threads) thread.join();
    for (const auto& header : seen) EXPECT_EQ(header, L"[Error in element 'Race']\r\n");
    // The count is compared with itself rather than with 1, because several threads may ask for
    // the name before one of them has stored the header.
    const int calls = element.NameCalls();
    element.GetElementHeader();
    EXPECT_EQ(element.NameCalls(), calls);  // cached: the name is not asked again
}

// A language set on the element wins over the thread's, and 0 means the thread's language is used.
// Texts are Russian for 0x0419 and English for the other languages tried: 0x0407 is still returned
// by GetLanguage, but its header is the English one.
TEST_F(ErrorReporterTest, LanguageRule) {
    struct Case {
        LANGID elementLanguage;
        LCID threadLocale;
        std::wstring header;
    };
    const std::wstring russian = L"[Ошибка в элементе 'Clock']\r\n";
    const Case cases[] = {
        {0x0419, 0x0409, russian}, {0x0409, 0x0419, kHeaderClock}, {0x0407, 0x0419, kHeaderClock},
        {0, 0x0419, russian},      {0, 0x0407, kHeaderClock},
    };
    for (const Case& c : cases) {
        // The header is cached per element, so a shared one would keep the language of the first
        // case.
        TestElement element;
        element.SetLanguage(c.elementLanguage);
        // Has to come before the questions below, since an element with language 0 takes its
        // answer from the thread at the time of asking.
        SetThreadLocale(c.threadLocale);
        EXPECT_EQ(element.GetLanguage(),
                  c.elementLanguage != 0 ? c.elementLanguage : LANGIDFROMLCID(c.threadLocale));
        EXPECT_EQ(element.GetElementHeader(), c.header) << c.elementLanguage << "/" << c.threadLocale;
        EXPECT_EQ(element.LoadMessage(plugin::msg::kAutoStartDisplayName, false),
                  c.header == russian ? L"Автозапуск" : L"AutoStart");
    }
}

TEST_F(ErrorReporterTest, ErrorMessageTexts) {
    // No text is found for this code, so the code itself is written out in lower-case hexadecimal.
    EXPECT_EQ(m_element.GetErrorMessage(static_cast<LONG>(0x800405EB)), L"Error code:0x800405eb");
    EXPECT_EQ(m_element.GetErrorMessage(E_FAIL), L"Unspecified error");
    m_element.SetLanguage(0x0419);  // no Russian system texts: the neutral ones stand in
    EXPECT_EQ(m_element.GetErrorMessage(E_FAIL), L"Unspecified error");
    // A message id passed as the code yields that message in the element's language, Russian by
    // now.
    EXPECT_EQ(m_element.GetErrorMessage(plugin::msg::kFifoThreadAlreadyCreated),
              L"Поток для фифо уже создан.");
    // An id without a message gives an empty text, not the "Error code:" form that an unknown
    // failure code gets.
    EXPECT_EQ(m_element.GetErrorMessage(9999), L"");
    // The language is an argument here, so the English text comes out although the element is set
    // to Russian.
    EXPECT_EQ(m_element.FormatMessageId(plugin::msg::kElementHeader, 0x0409, L"X"),
              L"[Error in element 'X']\r\n");
}

// Each way of reporting a code, by the code: a success is not reported at all; a failure is, with the
// code's text (or the record it came with) and, without a record, one line.
TEST_F(ErrorReporterTest, CodesAreReportedByWhetherTheyFail) {
    struct Case {
        const char* how;
        // The report is kept as a function, so that it runs inside the loop, after that case's
        // output capture has been set up.
        std::function<HRESULT(TestElement&)> report;
        HRESULT result;
        std::optional<std::wstring> description;  // none: nothing reported
    };
    const Case cases[] = {
        {"ReportHResult(S_FALSE)",
         [](TestElement& e) { return e.ReportHResult(S_FALSE, true); },
         S_FALSE,
         {}},
        {"ReportComError(S_OK)",
         [](TestElement& e) { return e.ReportComError(_com_error(S_OK), true); },
         S_OK,
         {}},
        {"ReportLastError(ERROR_SUCCESS)",
         [](TestElement& e) {
             // Set directly before the call, because other system calls in between could overwrite
             // the thread's last error.
             SetLastError(ERROR_SUCCESS);
             return e.ReportLastError(true);
         },
         S_OK,
         {}},
        {"ReportLastError(ERROR_ACCESS_DENIED)",
         [](TestElement& e) {
             // ERROR_ACCESS_DENIED is 5, and wrapping it as a Win32 failure gives 0x80070005:
             // facility 7 in the upper word, 5 in the lower.
             SetLastError(ERROR_ACCESS_DENIED);
             return e.ReportLastError(false);
         },
         static_cast<HRESULT>(0x80070005), L"Access is denied."},
        {"ReportHResult(0x800405EB)",
         [](TestElement& e) { return e.ReportHResult(static_cast<HRESULT>(0x800405EB), true); },
         static_cast<HRESULT>(0x800405EB), kHeaderClock + L"Error code:0x800405eb"},
        {"ReportComError(E_INVALIDARG with a record)",
         [](TestElement& e) {
             // This report only serves to produce a record. GetErrorInfo takes it off the thread,
             // so a record found afterwards was set by ReportComError. The reference passes to the
             // _com_error, so it is not released here.
             e.ReportError(L"described", E_INVALIDARG, false);
             IErrorInfo* record = nullptr;
             GetErrorInfo(0, &record);
             return e.ReportComError(_com_error(E_INVALIDARG, record), false);
         },
         E_INVALIDARG, L"described"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        platform::DebugOutputCapture output;
        EXPECT_EQ(c.report(m_element), c.result);
        // Taking the record also clears it from the thread, so the next case cannot mistake it for
        // its own.
        const auto info = TakeErrorInfo();
        EXPECT_EQ(info.present, c.description.has_value());
        if (c.description) {
            EXPECT_EQ(info.description, *c.description);
        } else {
            // Lines are checked only where nothing is reported, because the case with a record
            // already writes one through its own ReportError.
            EXPECT_TRUE(output.Lines().empty());
        }
    }
    // The line of a code reported without a record carries the code's text, not the header.
    m_element.ReportHResult(static_cast<HRESULT>(0x800405EB), true);
    EXPECT_EQ(m_output.Lines().back(), Line(L"Clock", L"Error code:0x800405eb"));
}

TEST_F(ErrorReporterTest, WithoutARegisteredClassTheRecordHasNoSource) {
    // Undoes what SetUp stored. The report must still leave a record, only without a source.
    m_registry.Store().DeleteTree(L"HKCR\\CLSID");
    m_element.ReportError(L"x", E_FAIL, false);
    const auto info = TakeErrorInfo();
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.source, L"");
}

TEST_F(ErrorReporterTest, WorkThreadReportsFromALocation) {
    // _com_error with a description: the line shows it, and the record is set again from the error.
    const GUID iid{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
    ICreateErrorInfo* create = nullptr;
    // The pointer is used right below, so the test cannot go on without the object.
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(L"region lost");
    create->SetGUID(iid);
    IErrorInfo* record = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&record));
    // The record holds a reference of its own, so the creator's can go. The record's reference is
    // handed to the _com_error below.
    create->Release();
    // With an empty location the element's name takes its place, which is why Clock shows up twice
    // in the line: once in the prefix and once after "_com_error:".
    EXPECT_EQ(m_element.ReportComErrorFrom(_com_error(E_HANDLE, record), L""), E_HANDLE);
    EXPECT_EQ(m_output.Lines().back(), Line(L"Clock", L"_com_error:Clock - region lost"));
    const auto info = TakeErrorInfo();
    EXPECT_EQ(info.description, L"region lost");
    EXPECT_EQ(info.guid, iid);

    // Without a description nothing is set; the line carries the code's text.
    EXPECT_EQ(m_element.ReportComErrorFrom(_com_error(E_HANDLE), L"Where"), E_HANDLE);
    EXPECT_EQ(m_output.Lines().back(), Line(L"Clock", L"_com_error:Where - The handle is invalid."));
    // The earlier record was taken above, so one found here could only come from the second call.
    EXPECT_FALSE(TakeErrorInfo().present);

    // ReportErrorFrom writes whatever the code and sets nothing; an empty message takes the code's text
    // (code 0 reads as string-table id 0, which has none).
    EXPECT_EQ(m_element.ReportErrorFrom(L"", S_OK, L"Here"), S_OK);
    // S_OK is returned as it is, unlike in ReportError, where it becomes DISP_E_EXCEPTION.
    EXPECT_EQ(m_output.Lines().back(), Line(L"Clock", L"ERROR:Here - "));
    EXPECT_EQ(m_element.ReportErrorFrom(L"", static_cast<HRESULT>(0x800405EB), L"Here"),
              static_cast<HRESULT>(0x800405EB));
    EXPECT_EQ(m_output.Lines().back(), Line(L"Clock", L"ERROR:Here - Error code:0x800405eb"));
    EXPECT_EQ(m_element.ReportErrorFrom(L"text", E_FAIL, L""), E_FAIL);
    EXPECT_EQ(m_output.Lines().back(), Line(L"Clock", L"ERROR:Clock - text"));
    EXPECT_FALSE(TakeErrorInfo().present);
}

TEST_F(ErrorReporterTest, PlainResourcePathUsesTheThreadLanguageAndWritesNothing) {
    SetThreadLocale(0x0419);
    // No element takes part, so the thread's locale alone selects the text. Without a code
    // argument the result is the message's own code, here with 0x5EA, decimal 1514, in its low
    // word.
    EXPECT_EQ(diagnostics::ReportResourceError(testing_support::kElementClass, plugin::msg::kWrongValueType),
              static_cast<HRESULT>(0x800405EA));
    auto info = TakeErrorInfo();
    EXPECT_EQ(info.description, L"Тип запрашиваемого значения не соответствует типу свойства.");
    EXPECT_EQ(info.source, L"Quenvar.VqTMExtRTPlugIn.1");

    SetThreadLocale(0x0409);
    // A code passed in replaces the message's own one in the result, while the description still
    // comes from the message.
    EXPECT_EQ(diagnostics::ReportResourceError(testing_support::kElementClass, plugin::msg::kWrongValueType,
                                               DISP_E_TYPEMISMATCH),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(TakeErrorInfo().description, L"The type of the value do not correspond to properties type.");
    EXPECT_TRUE(m_output.Lines().empty());
}

}  // namespace

namespace {

TEST(ErrorReporterLines, ANameOrATextOfAnyLengthCostsOneBoundedLine) {
    // This test has no fixture to set the locale, so it does so itself.
    SetThreadLocale(0x0409);
    const testing_support::ScopedRegistry registry;
    platform::DebugOutputCapture output;
    // The name has 1,048,576 characters and the text below more than 131,072, so either one alone
    // would be far too long for a line if left uncut.
    TestElement element(std::wstring(1 << 20, L'n'));
    element.ReportError(L"renderer gone " + std::wstring(1 << 17, L't'), E_FAIL, false);
    const auto lines = output.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring& line = lines[0];
    // The one extra character is the closing newline, which has to survive the cut.
    EXPECT_LE(line.size(), diagnostics::ErrorReporter::kLineBound + 1);
    EXPECT_EQ(line.back(), L'\n');
    // The name is cut short enough that the message itself still shows.
    EXPECT_NE(line.find(L"\u2026:TitleError renderer gone t"), std::wstring::npos);
    // The 32 characters leave room for what surrounds the cut name: "[tid:", a thread id of up to
    // ten digits, "]:" and the ellipsis come to 18.
    EXPECT_LT(line.find(L":TitleError"), diagnostics::ErrorReporter::kLineNameBound + 32);
}

}  // namespace
