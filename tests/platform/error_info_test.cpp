/*
 * Checks how error records and shared objects travel between owners and threads. A record is
 * filled through ICreateErrorInfo, read through IErrorInfo, and passed on either by the thread's
 * error slot or inside a _com_error. The global interface table instead holds an object under a
 * cookie that another thread can redeem. Most checks turn on reference counts, so inner blocks and
 * explicit resets drop the test's own references before the result is examined.
 */
#include "platform/com/error_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/com/global_interface_table.h"

namespace {

// The writing and reading interfaces belong to the same object, so As only adds a reference of the
// other type. The returned pointer keeps the record alive after the writing one goes.
com::ComPtr<IErrorInfo> MakeRecord(const wchar_t* description) {
    com::ComPtr<ICreateErrorInfo> record;
    EXPECT_EQ(CreateErrorInfo(record.Put()), S_OK);
    record->SetDescription(description);
    record->SetSource(L"Quenvar.VqTMExtRTPlugIn.1");
    com::ComPtr<IErrorInfo> info;
    EXPECT_EQ(record.As(info), S_OK);
    return info;
}

std::wstring DescriptionOf(IErrorInfo* info) {
    BSTR text = nullptr;
    info->GetDescription(&text);
    // The getter hands over a string that the caller must free; the returned wstring is copied out
    // before that happens.
    com::UniqueBstr owned(text);
    return std::wstring(com::BstrView(text));
}

TEST(ErrorInfo, GetTakesTheRecordAwayAndEachThreadHasItsOwn) {
    ASSERT_EQ(SetErrorInfo(0, MakeRecord(L"first").Get()), S_OK);

    std::thread([] {
        // A pointer that could not be valid, so null afterwards proves that the call wrote it even
        // with nothing to return. It is not dereferenced.
        IErrorInfo* other = reinterpret_cast<IErrorInfo*>(1);
        EXPECT_EQ(GetErrorInfo(0, &other), S_FALSE);
        EXPECT_EQ(other, nullptr);
    }).join();

    IErrorInfo* taken = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    // GetErrorInfo passes its reference to the caller. Attach adopts it without adding another,
    // which would leak the record.
    com::ComPtr<IErrorInfo> owned = com::ComPtr<IErrorInfo>::Attach(taken);
    EXPECT_EQ(DescriptionOf(taken), L"first");
    EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
}

TEST(ErrorInfo, UnsetTextsReadBackAsNull) {
    com::ComPtr<ICreateErrorInfo> record;
    ASSERT_EQ(CreateErrorInfo(record.Put()), S_OK);
    com::ComPtr<IErrorInfo> info;
    ASSERT_EQ(record.As(info), S_OK);
    BSTR source = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(source, nullptr);
    // Starts as a real GUID, so GUID_NULL must have come from the getter.
    GUID guid = com::NewGuid();
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, GUID_NULL);
}

TEST(ComError, CarriesItsRecordAcrossCopies) {
    com::ComPtr<IErrorInfo> record = MakeRecord(L"described");
    // Optional, so that the copy can be made inside the block and outlive the original.
    std::optional<_com_error> copy;
    {
        // With true the error takes a reference of its own, leaving the one held by record
        // untouched. Without it both would release the same reference.
        _com_error original(E_INVALIDARG, record.Get(), true);
        copy.emplace(original);
    }
    record.Reset();  // the copy keeps its own reference
    EXPECT_EQ(copy->Error(), E_INVALIDARG);
    EXPECT_EQ(copy->Description(), L"described");
    EXPECT_EQ(copy->Source(), L"Quenvar.VqTMExtRTPlugIn.1");

    // Without a record the texts are empty, but the message for the code is still found.
    const _com_error bare(E_FAIL);
    EXPECT_EQ(bare.Description(), L"");
    EXPECT_EQ(bare.ErrorInfo(), nullptr);
    EXPECT_EQ(bare.ErrorMessage(), L"Unspecified error");
}

struct ICounter : IUnknown {
    static constexpr IID kIid{0x2D1B9F60, 0x0C4E, 0x4C1A, {0x9E, 0x11, 0x53, 0x7A, 0x20, 0x6B, 0x91, 0x02}};
    virtual int Value() = 0;
};

// Raises the caller's flag on destruction, which makes the release of the last reference visible.
// The flag must outlive the object.
class Counter final : public com::ComObject<Counter, ICounter> {
public:
    explicit Counter(bool* destroyed) : m_destroyed(destroyed) {}
    ~Counter() override { *m_destroyed = true; }
    int Value() override { return 7; }

private:
    bool* m_destroyed;
};

TEST(GlobalInterfaceTable, KeepsTheObjectUntilRevokedAndServesOtherThreads) {
    com::ComPtr<IGlobalInterfaceTable> table;
    ASSERT_EQ(GetStdGlobalInterfaceTable(table.Put()), S_OK);
    bool destroyed = false;
    DWORD cookie = 0;
    {
        // The block drops the test's reference, so only the one held by the table can keep the
        // object alive afterwards.
        com::ComPtr<Counter> counter = com::MakeComObject<Counter>(&destroyed);
        ASSERT_EQ(table->RegisterInterfaceInGlobal(counter.Get(), IID_IUnknown, &cookie), S_OK);
        EXPECT_NE(cookie, 0u);
    }
    EXPECT_FALSE(destroyed);

    std::thread([&] {
        com::ComPtr<ICounter> fetched;
        // Registered as IUnknown but fetched as ICounter: the table can serve another interface of
        // the same object. The fetched reference ends with the lambda, before join returns, so the
        // revocation below releases the last one.
        ASSERT_EQ(table->GetInterfaceFromGlobal(cookie, ICounter::kIid, fetched.PutVoid()), S_OK);
        EXPECT_EQ(fetched->Value(), 7);
    }).join();

    EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_TRUE(destroyed);
    // A revoked cookie is invalid for a second revocation and for fetching alike.
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
    com::ComPtr<IUnknown> gone;
    EXPECT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IUnknown, gone.PutVoid()), E_INVALIDARG);

    com::ComPtr<IGlobalInterfaceTable> again;
    ASSERT_EQ(GetStdGlobalInterfaceTable(again.Put()), S_OK);
    EXPECT_EQ(again.Get(), table.Get());
}

TEST(ComObject, AnswersItsInterfacesOnly) {
    bool destroyed = false;
    com::ComPtr<Counter> counter = com::MakeComObject<Counter>(&destroyed);
    com::ComPtr<IErrorInfo> wrong;
    EXPECT_EQ(counter.As(wrong), E_NOINTERFACE);
    EXPECT_FALSE(wrong);
    com::ComPtr<IUnknown> identity1, identity2;
    ASSERT_EQ(counter.As(identity1), S_OK);
    ASSERT_EQ(counter.As(identity2), S_OK);
    // COM identity: asking for IUnknown must give the same pointer each time, since comparing
    // these is how two references are known to mean one object.
    EXPECT_EQ(identity1.Get(), identity2.Get());
    // Three references exist here, and the object must survive until the third is released.
    counter.Reset();
    identity1.Reset();
    EXPECT_FALSE(destroyed);
    identity2.Reset();
    EXPECT_TRUE(destroyed);
}

}  // namespace
