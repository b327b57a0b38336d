// Creating elements through the class object, their COM identity, binding to the host, and the end of
// an element.

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/free_threaded_marshaler.h"
#include "platform/kernel/debug_output.h"
#include "plugin/server/server_module.h"
#include "tests/support/element_host.h"
#include "tests/support/test_element.h"

namespace {

using testing_support::ElementTest;
using testing_support::FakeCallBack;
using testing_support::OtherReferences;
using testing_support::TakeErrorInfo;

// Most checks here work by difference: a test reads the server's lock count or an object's outside
// references, runs one step, and compares with the first reading. The ElementClassObject tests
// build their own objects through the class factory, while the ElementTest ones share the
// fixture's m_title and m_callBack and bind them with Bind. Init is the turning point for a bound
// element, since it takes the callback references and builds the property list, and both must
// happen once however often or from however many threads it is called.
LONG ServerLocks() {
    return server::ServerModule::Instance().LockCount();
}

// Starts at -1, so a call that fails without writing cannot pass for an empty list.
LONG PropertyCount(IVqExternalTitle* title) {
    LONG count = -1;
    title->get_PropertyCount(&count);
    return count;
}

TEST(ElementClassObject, CreatesElementsThatHoldTheServer) {
    const LONG before = ServerLocks();
    const com::ComPtr<IClassFactory> factory = testing_support::ElementClassObject();
    ASSERT_TRUE(factory);
    EXPECT_EQ(ServerLocks(), before);  // the class object alone keeps nothing alive

    com::ComPtr<IVqExternalTitle> first;
    com::ComPtr<IVqExternalTitle> second;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVqExternalTitle, first.PutVoid()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVqExternalTitle, second.PutVoid()), S_OK);
    EXPECT_NE(first.Get(), second.Get());
    // Each live element holds one lock: two elements give before + 2, and each final release takes
    // one away.
    EXPECT_EQ(ServerLocks(), before + 2);
    first.Reset();
    EXPECT_EQ(ServerLocks(), before + 1);
    second.Reset();
    EXPECT_EQ(ServerLocks(), before);
}

TEST(ElementClassObject, RefusedRequestsLeaveNothingBehind) {
    const LONG before = ServerLocks();
    const com::ComPtr<IClassFactory> factory = testing_support::ElementClassObject();
    const com::ComPtr<FakeCallBack> outer = com::MakeComObject<FakeCallBack>();

    // The pointer starts as a non-null marker that is never dereferenced. Had it started as null,
    // the test could not tell a call that clears the output on failure from one that leaves it
    // untouched.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IVqExternalTitle, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVqExternalTitle, nullptr), E_POINTER);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ServerLocks(), before);  // the element made for the unknown interface is gone again

    com::ComPtr<IClassFactory> other;
    // An interface ID stands in the place of the class ID here, so the class is unknown although
    // the requested interface, IClassFactory, is one the class object has.
    EXPECT_EQ(element::GetElementClassObject(IID_IVqExternalTitle, IID_IClassFactory, other.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST(ElementClassObject, LockServerCountsAndRefusesAStrayUnlock) {
    const com::ComPtr<IClassFactory> factory = testing_support::ElementClassObject();
    auto& module = server::ServerModule::Instance();
    // The counts below are absolute, not differences, so every element and lock of earlier tests
    // must be gone by now.
    ASSERT_EQ(module.LockCount(), 0);
    // Earlier tests also let the count fall to 0, which signals this event. Without the reset,
    // that old signal could satisfy the first Wait below.
    module.ShutdownEvent().Reset();

    // A stray unlock must not take the count below the locks of live elements.
    com::ComPtr<IVqExternalTitle> title = testing_support::CreateElement();
    // The count is 1 here, but that lock belongs to the element. The same call succeeds further
    // down at the same count, when the remaining lock came from LockServer, so the two kinds are
    // told apart.
    EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
    EXPECT_EQ(module.LockCount(), 1);

    // The count goes from 1 to 2 with this lock, back to 1 when the element goes, and to 0 at the
    // matching unlock. The event may be signalled only at that last step.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(module.LockCount(), 2);
    title.Reset();
    EXPECT_EQ(module.LockCount(), 1);
    EXPECT_FALSE(module.ShutdownEvent().Wait(std::chrono::milliseconds(0)));

    // Cleared just before the unlock, so that the activity seen afterwards can only come from it.
    module.ClearActivity();
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(module.LockCount(), 0);
    EXPECT_TRUE(module.Activity());
    EXPECT_TRUE(module.ShutdownEvent().Wait(std::chrono::milliseconds(0)));
    EXPECT_FALSE(module.ShutdownEvent().Wait(std::chrono::milliseconds(0)));  // one signal per fall to 0
    // With nothing locked, a further unlock is refused and the count stays at 0 instead of turning
    // negative.
    EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
    EXPECT_EQ(module.LockCount(), 0);
}

TEST_F(ElementTest, AnswersItsInterfacesWithOneIdentity) {
    com::ComPtr<IUnknown> identity;
    ASSERT_EQ(m_title.As(identity), S_OK);
    // COM compares objects by their IUnknown pointer, so each interface must lead back to this
    // same address.
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(m_title.Get()));

    com::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(m_title.As(support), S_OK);
    for (const IID* iid :
         {&IID_IVqExternalTitle, &IID_IVqTitleRunTime, &IID_IVqTitleVideoSource, &IID_IVqTitleAudioSource}) {
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), S_OK);
    }
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IMarshal), S_FALSE);

    // The marshaler is part of the element: same identity, same reference count.
    com::ComPtr<IMarshal> marshal;
    ASSERT_EQ(m_title.As(marshal), S_OK);
    com::ComPtr<IUnknown> marshalIdentity;
    ASSERT_EQ(marshal.As(marshalIdentity), S_OK);
    EXPECT_EQ(marshalIdentity.Get(), identity.Get());
    com::ComPtr<IVqExternalTitle> back;
    ASSERT_EQ(marshal.As(back), S_OK);
    EXPECT_EQ(back.Get(), m_title.Get());

    com::ComPtr<IClassFactory> none;
    EXPECT_EQ(m_title.As(none), E_NOINTERFACE);
    EXPECT_FALSE(none);
}

TEST_F(ElementTest, MarshaledToAnotherThreadTheElementIsItself) {
    com::ComPtr<IMarshal> marshal;
    ASSERT_EQ(m_title.As(marshal), S_OK);
    CLSID unmarshalClass{};
    // Within the process the data is read back by the free-threaded marshaler, which hands out the
    // direct pointer. MSHCTX_LOCAL means another process on the same machine, where such a pointer
    // has no meaning, so the element declines.
    EXPECT_EQ(marshal->GetUnmarshalClass(IID_IVqExternalTitle, m_title.Get(), MSHCTX_INPROC, &unmarshalClass),
              S_OK);
    EXPECT_EQ(unmarshalClass, CLSID_InProcFreeMarshaler);
    EXPECT_EQ(marshal->GetUnmarshalClass(IID_IVqExternalTitle, m_title.Get(), MSHCTX_LOCAL, &unmarshalClass),
              E_NOTIMPL);

    DWORD size = 0;
    ASSERT_EQ(marshal->GetMarshalSizeMax(IID_IVqExternalTitle, m_title.Get(), MSHCTX_INPROC, &size), S_OK);
    std::vector<unsigned char> data(size);
    ASSERT_EQ(
        marshal->MarshalInterface(data.data(), size, IID_IVqExternalTitle, m_title.Get(), MSHCTX_INPROC),
        S_OK);
    // Read after MarshalInterface, so the reference held by the marshaled data is already counted.
    const ULONG held = OtherReferences(m_title.Get());

    IVqExternalTitle* received = nullptr;
    std::thread([&] {
        com::ComPtr<IVqExternalTitle> title;
        // On failure received stays null, and the comparison after the join reports it. The
        // thread's own reference ends with its ComPtr before the join, so it does not disturb the
        // count; only the address is carried out.
        if (marshal->UnmarshalInterface(data.data(), size, IID_IVqExternalTitle, title.PutVoid()) == S_OK) {
            received = title.Get();
        }
    }).join();
    EXPECT_EQ(received, m_title.Get());
    EXPECT_EQ(OtherReferences(m_title.Get()), held - 1);  // unmarshaling gave up the data's reference
}

TEST_F(ElementTest, InitKeepsTheCallBackDirectlyAndInTheGlobalTable) {
    const ULONG before = OtherReferences(m_callBack.Get());
    ASSERT_EQ(Bind(), S_OK);
    // One reference is the element's direct pointer, the other belongs to the global interface
    // table's entry.
    EXPECT_EQ(OtherReferences(m_callBack.Get()), before + 2);
    EXPECT_EQ(PropertyCount(m_title.Get()), 7);

    // The last release of the element lets go of both.
    m_title.Reset();
    EXPECT_EQ(OtherReferences(m_callBack.Get()), before);
}

TEST_F(ElementTest, SecondInitIsRefusedAndKeepsTheBinding) {
    platform::DebugOutputCapture output;
    ASSERT_EQ(Bind(), S_OK);
    const ULONG bound = OtherReferences(m_callBack.Get());

    // The same callback is offered again. A refused Init must add neither references nor a second
    // set of properties, which would make 14.
    EXPECT_EQ(Bind(), E_INVALIDARG);
    const auto info = TakeErrorInfo();
    EXPECT_EQ(info.source, kElementProgId);
    EXPECT_NE(info.description.find(L"with call (CreateGITEntry(pICallBack, m_callBackCookie)) from "
                                    L"CVqTMExternalTitleBase<class CVqTMExtRTPlugIn,"),
              std::wstring::npos)
        << info.description;
    // The capture began before the first Bind, so a single line also shows that the successful
    // call logs nothing.
    EXPECT_EQ(output.Lines().size(), 1u);
    EXPECT_EQ(PropertyCount(m_title.Get()), 7);
    EXPECT_EQ(OtherReferences(m_callBack.Get()), bound);
}

TEST_F(ElementTest, InitWithoutCallBackInterfaceStillSetsLanguageGridAndProperties) {
    const com::ComPtr<testing_support::NotACallBack> notACallBack =
        com::MakeComObject<testing_support::NotACallBack>();
    // Null and an object lacking the callback interface must end alike. Both rounds use the same
    // element, so Init runs twice on it and the count of 7 below also shows that the list was
    // built once.
    for (IUnknown* offered : {static_cast<IUnknown*>(nullptr), static_cast<IUnknown*>(notACallBack.Get())}) {
        platform::DebugOutputCapture output;
        EXPECT_EQ(m_title->Init(SIZE{10, 10}, offered, FALSE, kLanguageRussian), E_NOINTERFACE);
        EXPECT_TRUE(output.Lines().empty());
        EXPECT_FALSE(TakeErrorInfo().present);
    }
    // Only the test's own reference is left: the failed Init kept nothing of the object it was
    // offered.
    EXPECT_EQ(OtherReferences(notACallBack.Get()), 0u);
    EXPECT_EQ(PropertyCount(m_title.Get()), 7);

    // The grid: (723, 404) snaps to (720, 400) on a grid of 10.
    ASSERT_EQ(m_title->put_Size(SIZE{723, 404}), S_OK);
    SIZE size{};
    ASSERT_EQ(m_title->get_Size(&size), S_OK);
    EXPECT_EQ(size, (SIZE{720, 400}));

    // The language: the properties' texts came out in Russian.
    testing_support::OwnedPropertyInfo info;
    ASSERT_EQ(m_title->GetPropertyInfo(2, &info), S_OK);
    EXPECT_EQ(com::BstrView(info.displayName), L"Автозапуск");

    // A later proper Init binds without building the list again: the default of a changed property
    // would otherwise follow the change.
    com::Variant off(0);
    // Property 0 goes from 1 to 0 before the second Init. A list rebuilt from current values would
    // then report 0 as the default instead of 1.
    ASSERT_EQ(m_title->SetPropertyValue(0, off), S_OK);
    ASSERT_EQ(Bind(), S_OK);
    EXPECT_EQ(PropertyCount(m_title.Get()), 7);
    testing_support::OwnedPropertyInfo first;
    ASSERT_EQ(m_title->GetPropertyInfo(0, &first), S_OK);
    EXPECT_EQ(first.defaultValue.lVal, 1);
}

TEST_F(ElementTest, InitFromSeveralThreadsAtOnceBindsOnce) {
    platform::DebugOutputCapture output;
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            if (Bind() == S_OK) ++succeeded;
            // COM keeps error information per thread, so each refused thread has to take its own;
            // the main thread could not do it for them.
            TakeErrorInfo();
        });
    }
    // The threads use the fixture and the locals by reference, so all must finish before the
    // results are read and the test returns.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(succeeded.load(), 1);
    // Had each of the four calls built the list, there would be 28 entries.
    EXPECT_EQ(PropertyCount(m_title.Get()), 7);
}

}  // namespace
