// A failed call crosses the connection as one text that standard tools print, and the calling side still
// gets its HRESULT and error information back exactly, whatever the texts hold.

#include "platform/com/remote/error_text.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <mutex>
#include <optional>
#include <string>

#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_table.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/remote/object_connection.h"
#include "platform/com/remote/wire.h"
#include "platform/kernel/utf8.h"
#include "tests/support/apartment.h"

namespace {

using com::remote::CallFailure;

// {5E1C2D7A-9B0F-4C33-8E11-2A6F4D9B7C01}: a class of this test only.
constexpr CLSID kFailingClass{0x5E1C2D7A, 0x9B0F, 0x4C33, {0x8E, 0x11, 0x2A, 0x6F, 0x4D, 0x9B, 0x7C, 0x01}};

using testing_support::Apartment;

// A class object whose CreateInstance fails as it is told.
class FailingFactory final : public com::ComObject<FailingFactory, IClassFactory> {
public:
    // Set by the test, read on a thread of the connection: the socket orders them, which the thread
    // sanitizer cannot see.
    void Fail(const CallFailure& next) {
        std::lock_guard lock(m_mutex);
        m_failure = next;
    }
    // Copies the failure out under the lock and builds the error record after releasing it, so
    // Fail is never held up by the COM calls. The arguments don't matter: every call ends with the
    // HRESULT last given to Fail.
    HRESULT CreateInstance(IUnknown*, REFIID, void**) override {
        CallFailure failure;
        {
            std::lock_guard lock(m_mutex);
            failure = m_failure;
        }
        // The error record belongs to the thread and outlives a call, so it is cleared first: a
        // failure without information must not go out with the record of an earlier one.
        SetErrorInfo(0, nullptr);
        if (failure.information) {
            com::ComPtr<ICreateErrorInfo> record;
            CreateErrorInfo(record.Put());
            record->SetSource(failure.information->source.c_str());
            record->SetDescription(failure.information->description.c_str());
            record->SetGUID(failure.information->iid);
            // The record is filled through ICreateErrorInfo, but SetErrorInfo takes IErrorInfo, so
            // the same object is asked for its other interface.
            com::ComPtr<IErrorInfo> info;
            record.As(info);
            SetErrorInfo(0, info.Get());
        }
        return failure.hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    // Guards m_failure, which the test's thread writes and a thread of the connection copies.
    std::mutex m_mutex;
    CallFailure m_failure;
};

// Reads one text of an error record through the getter passed in, GetSource or GetDescription. The
// getter hands over a BSTR that the caller owns, so it is copied into a wstring and then freed.
std::wstring Take(HRESULT (IErrorInfo::*get)(BSTR*), IErrorInfo& info) {
    BSTR text = nullptr;
    (info.*get)(&text);
    std::wstring taken(com::BstrView(text));
    SysFreeString(text);
    return taken;
}

TEST(RemoteErrors, TheHresultAndErrorInformationComeBackExactlyThroughTheText) {
    const Apartment apartment;
    const auto factory = com::MakeComObject<FailingFactory>();
    DWORD cookie = 0;
    ASSERT_EQ(
        CoRegisterClassObject(kFailingClass, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
        S_OK);
    // Both ends live in this process: the first serves kFailingClass, the second calls it. Each
    // goes into a UniqueFd, so the test closes neither itself.
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    const auto serving =
        com::remote::ObjectConnection::Serve(platform::UniqueFd(sockets[0]), kFailingClass, {});
    const auto calling = com::remote::ObjectConnection::Connect(platform::UniqueFd(sockets[1]));
    com::ComPtr<IClassFactory> remote;
    ASSERT_EQ(calling->Import(com::remote::kClassObjectPath, 0, IID_IClassFactory, remote.PutVoid()), S_OK);

    // Has the shape of the ending that carries code, source and interface, with an escaped quote
    // in its source. In a description it must come back as plain text and not be taken for the
    // real ending.
    const std::wstring tail =
        L" (HRESULT 0x80004005 from \"x\\\"y\", interface {00000000-0000-0000-0000-000000000000})";
    const CallFailure::Information nasty[] = {
        {L"", L"", GUID{}},
        {L"Quenvar.VqTMExtRTPlugIn.1", L"The value \"7\" is out of range", IID_IClassFactory},
        {L"back\\slash\\", L"ends with a backslash \\", IID_IUnknown},
        {L"\\\"", L"\"", GUID{}},
        {L"\" (HRESULT 0x00000000 from \"", L"\\\"\\\\\"", GUID{}},
        {L"quote\"", L"the marker itself" + tail, IID_IClassFactory},
        {L"", tail, GUID{}},
        {L"line\nbreaks\r\n\"\\", L"first line\nsecond line\n", GUID{}},
        {L"Источник ✓", L"Ошибка: значение вне диапазона — 𝄞", IID_IClassFactory},
        {L"HRESULT 0x80070057", L"HRESULT 0x80070057", GUID{}},
    };
    std::vector<CallFailure> failures = {{E_INVALIDARG, std::nullopt},
                                         {static_cast<HRESULT>(0x80040154), std::nullopt}};
    for (const auto& information : nasty) failures.push_back({E_FAIL, information});
    // Every other failure with information has E_FAIL. This one pairs another code with a source
    // that holds "HRESULT 0x00000000", so the code must be the real one and not the one inside the
    // source.
    failures.push_back({static_cast<HRESULT>(0xC0000005), nasty[4]});

    for (const CallFailure& failure : failures) {
        const std::string trace = com::remote::FailureText(failure);
        SCOPED_TRACE(trace);
        // Set directly on the local object; the call below reaches the same object through the
        // connection.
        factory->Fail(failure);
        com::ComPtr<IUnknown> created;
        EXPECT_EQ(remote->CreateInstance(nullptr, IID_IUnknown, created.PutVoid()), failure.hr);
        com::ComPtr<IErrorInfo> info;
        // GetErrorInfo also takes the record off this thread, so no round sees the one before;
        // S_FALSE means there was none.
        const HRESULT got = GetErrorInfo(0, info.Put());
        if (!failure.information) {
            EXPECT_EQ(got, S_FALSE);
            continue;
        }
        ASSERT_EQ(got, S_OK);
        EXPECT_EQ(Take(&IErrorInfo::GetSource, *info.Get()), failure.information->source);
        EXPECT_EQ(Take(&IErrorInfo::GetDescription, *info.Get()), failure.information->description);
        GUID iid{};
        info->GetGUID(&iid);
        EXPECT_EQ(iid, failure.information->iid);
    }
    // Undone in the reverse order of the set-up: the imported object, the calling end, the serving
    // end, then the registration.
    remote.Reset();
    calling->Close();
    serving->Close();
    CoRevokeClassObject(cookie);
}

TEST(RemoteErrors, TextsOfNeitherFormAreNotTakenForAFailure) {
    // The codes have seven digits, nine digits, or a letter that is not hexadecimal. The false
    // GUID is 38 characters long with its braces, as a real one is, so its length alone does not
    // give it away. In the source with three backslashes the first two are a pair and the third
    // escapes the quote, which leaves the source unclosed.
    for (const char* text : {
             "",
             "HRESULT 0x8007005",
             "HRESULT 0x800700570",
             "HRESULT 0xZ0070057",
             "something went wrong",
             // The source's closing quote is there, its opening one is not.
             "d (HRESULT 0x80004005 from x\", interface {00000000-0000-0000-0000-000000000000})",
             // A quote inside the source that nothing escapes.
             "d (HRESULT 0x80004005 from \"a\"b\", interface {00000000-0000-0000-0000-000000000000})",
             // A lone backslash at the end of the source.
             "d (HRESULT 0x80004005 from \"a\\\\\\\", interface {00000000-0000-0000-0000-000000000000})",
             "d (HRESULT 0x80004005 from \"a\", interface {not a guid at all, but long enough!!})",
             "d (HRESULT 0x8000400G from \"a\", interface {00000000-0000-0000-0000-000000000000})",
         }) {
        EXPECT_FALSE(com::remote::ParseFailureText(text)) << text;
    }
}

}  // namespace
