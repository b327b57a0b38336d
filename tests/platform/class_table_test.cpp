// The process's class-object table and the apartments that may use it.

#include "platform/com/class_table.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"

namespace {

constexpr CLSID kClass{0x6B2E0A41, 0x93C4, 0x4D0F, {0x8A, 0x57, 0x2C, 0x1E, 0x5F, 0x60, 0xB7, 0xD9}};

// Reports its own lifetime through a flag owned by the test, so the test can tell when the last
// reference has gone. The flag must outlive the factory.
class CountingFactory final : public com::ComObject<CountingFactory, IClassFactory> {
public:
    explicit CountingFactory(bool& alive) : m_alive(alive) { m_alive = true; }
    ~CountingFactory() override { m_alive = false; }
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override {
        ++created;
        // Hands out the factory itself, so a created object is one more reference to it and keeps
        // it alive.
        return QueryInterface(iid, object);  // any object will do
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    int created = 0;

private:
    bool& m_alive;
};

// Asks for the class factory on the calling thread and returns just the result code. Any reference
// obtained is released on return, so a call leaves no trace in the counts.
HRESULT Reach() {
    com::ComPtr<IClassFactory> factory;
    return CoGetClassObject(kClass, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.PutVoid());
}

TEST(ClassTable, PublishedSuspendedResumedSuspendedAndRevoked) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    bool alive = false;
    DWORD cookie = 0;
    {
        // The block ends the test's own references, both factory and object, before the lifetime
        // checks. After it the table alone keeps the factory alive.
        com::ComPtr<CountingFactory> factory = com::MakeComObject<CountingFactory>(alive);
        ASSERT_EQ(CoRegisterClassObject(kClass, factory.Get(), CLSCTX_LOCAL_SERVER,
                                        REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie),
                  S_OK);
        // A suspended class is known but not served, which gives a different code from a class
        // that was never registered or has been revoked.
        EXPECT_EQ(Reach(), CO_E_SERVER_STOPPING);
        EXPECT_EQ(CoResumeClassObjects(), S_OK);
        com::ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.PutVoid()),
                  S_OK);
        EXPECT_EQ(factory->created, 1);
        // Only the context it was published for reaches it.
        EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()),
                  REGDB_E_CLASSNOTREG);
        EXPECT_EQ(CoSuspendClassObjects(), S_OK);
        EXPECT_EQ(Reach(), CO_E_SERVER_STOPPING);
    }
    EXPECT_TRUE(alive) << "the table holds its own reference";
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_FALSE(alive);
    EXPECT_EQ(Reach(), REGDB_E_CLASSNOTREG);
    // A cookie is good for one revocation.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    CoUninitialize();
}

TEST(Apartment, ModelsCountAndTheMultithreadedApartmentCoversOtherThreads) {
    const auto fromOtherThread = [] {
        HRESULT result = S_OK;
        // Joining before the return keeps the captured result valid and makes the call complete
        // while the caller's apartment state is unchanged.
        std::thread([&] { result = Reach(); }).join();
        return result;
    };
    EXPECT_EQ(Reach(), CO_E_NOTINITIALIZED);

    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // S_FALSE still counts as an initialisation and needs its own CoUninitialize; the refused
    // RPC_E_CHANGED_MODE call does not. Two calls therefore balance the two that succeeded.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(fromOtherThread(), REGDB_E_CLASSNOTREG);  // past the apartment check
    CoUninitialize();
    // One initialisation remains, so the multithreaded apartment still exists and still covers a
    // thread that never initialised COM.
    EXPECT_EQ(fromOtherThread(), REGDB_E_CLASSNOTREG);
    CoUninitialize();
    EXPECT_EQ(fromOtherThread(), CO_E_NOTINITIALIZED);

    // A single-threaded apartment is the thread's own.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(Reach(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(fromOtherThread(), CO_E_NOTINITIALIZED);
    CoUninitialize();
}

}  // namespace
