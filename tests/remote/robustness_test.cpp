// The server's endpoint against peers that misbehave: garbage, calls of the wrong shape, unknown objects
// and methods, texts beyond bound, references given back twice, buffers that could shrink under it, peers
// of another user. Each gets an error or the door; every other host goes on being served.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "platform/com/remote/wire.h"
#include "platform/dbus/connection.h"
#include "platform/dbus/endpoint.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "tests/support/apartment.h"
#include "tests/support/local_server.h"

namespace {

using platform::dbus::Message;

using testing_support::Apartment;

// The name of the error a call gets, or "" for a return.
std::string ErrorName(const Message& reply) {
    // A missing reply gets a text of its own, so that a connection the server dropped can never
    // pass for the "" of a successful return.
    if (!reply) return "(connection closed)";
    const sd_bus_error* error = sd_bus_message_get_error(reply.Get());
    return error != nullptr && error->name != nullptr ? error->name : "";
}

// An element in the server, activated as a host does; while it lives the server stays.
com::ComPtr<IVqExternalTitle> ActivateElement() {
    com::ComPtr<IVqExternalTitle> title;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so need a
    // void function. A failed activation therefore still returns the pointer, and callers have to
    // check it.
    EXPECT_EQ(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                               title.PutVoid()),
              S_OK);
    return title;
}

// A peer that speaks D-Bus to the server by hand, as any other program could.
class RawPeer {
public:
    // Release gives up the connected descriptor, so from here on the connection answers for it and
    // not the temporary that ConnectEndpoint returned.
    explicit RawPeer(const std::filesystem::path& endpoint)
        : m_bus(platform::dbus::Connection::Open(platform::dbus::ConnectEndpoint(endpoint).Release(),
                                                 platform::dbus::Side::kClient, {})) {
        m_bus->Start();
    }
    // The destructor closes a connection held through a shared pointer. A copy would close it
    // under the first peer, which is why copying is deleted.
    ~RawPeer() { m_bus->Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // Builds the call, lets `arguments` append the body, and waits for the reply no longer than
    // kCallDeadline. With no function given the body stays empty. An error reply comes back as a
    // message like any other, so callers pass the result through ErrorName to tell the two apart.
    Message Call(const std::string& path, const char* interface, const char* member,
                 const std::function<void(sd_bus_message*)>& arguments = {}) const {
        Message message = m_bus->NewCall(path, interface, member);
        if (arguments) arguments(message.Get());
        return m_bus->Call(std::move(message), com::remote::kCallDeadline).message;
    }

private:
    std::shared_ptr<platform::dbus::Connection> m_bus;
};

// Bytes that are no D-Bus message, after a handshake or instead of one.
void SendGarbage(const std::filesystem::path& endpoint, std::mt19937& random, bool greet) {
    const platform::UniqueFd socket = platform::dbus::ConnectEndpoint(endpoint);
    ASSERT_TRUE(socket);
    std::string bytes;
    // The D-Bus handshake opens with a NUL byte, which is built separately because a literal
    // starting with one would be taken for an empty C string. After BEGIN the stream carries
    // messages, and a message starts with its byte order, 'l' or 'B'. With that byte valid, the
    // noise is read as a message header instead of failing at its first byte.
    if (greet) {
        bytes = std::string(1, '\0') + "AUTH EXTERNAL 30\r\nBEGIN\r\n";
        bytes += random() % 2 ? 'l' : 'B';
    }
    // The remainder is 0 to 299, so between 1 and 300 random bytes are sent, never none.
    const std::size_t length = 1 + random() % 300;
    for (std::size_t k = 0; k < length; ++k) bytes += static_cast<char>(random());
    // The server may already have closed the connection, and MSG_NOSIGNAL turns the SIGPIPE that
    // would end the test into a plain error. The result is ignored because being cut off is an
    // acceptable answer here. The socket closes on return, so the server also sees the peer vanish
    // mid-message.
    [[maybe_unused]] const ssize_t written = send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

TEST(RemoteRobustness, BadPeersGetErrorsAndEveryOtherHostIsStillServed) {
    const Apartment apartment;
    const testing_support::ScopedLocalServer server;
    com::ComPtr<IVqExternalTitle> good;
    ASSERT_EQ(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                               good.PutVoid()),
              S_OK);
    // This name is the state the good host must still find at the end, after all the bad peers
    // have had their turn.
    ASSERT_EQ(good->put_Name(com::MakeBstr(L"still here").get()), S_OK);
    // A server that crashed and was started again would have another process id, so the comparison
    // at the end catches a crash that a working call alone would hide.
    const pid_t serving = server.ServerPid();

    // The fixed seed makes every run send the same bytes, so a failure can be repeated. Even
    // rounds greet first and odd ones do not, which gives 150 of each.
    std::mt19937 random(12345);
    for (int k = 0; k < 300; ++k) SendGarbage(server.Endpoint(), random, k % 2 == 0);

    const RawPeer peer(server.Endpoint());
    // Generic, so that a call without arguments can still fall back on the default of
    // RawPeer::Call.
    const auto call = [&peer](auto&&... arguments) { return peer.Call(arguments...); };
    // A fresh element of this peer's own.
    Message created = call(
        "/ClassObject", "org.quenvar.IClassFactory", "CreateInstance",
        [](sd_bus_message* m) { sd_bus_message_append(m, "s", "{B4AB2B04-4C45-4138-9B1F-8615D95CEF4E}"); });
    ASSERT_EQ(ErrorName(created), "");
    std::int32_t hr = -1;
    const char* element = nullptr;
    // The reply holds the HRESULT and then the object path. The path read points into the message,
    // hence the copy into a string of its own.
    ASSERT_GE(sd_bus_message_read(created.Get(), "io", &hr, &element), 0);
    const std::string path = element;

    // One byte over the bound, the shortest text that has to be refused.
    const std::string huge(com::remote::kMaxTextBytes + 1, 'x');
    // Created without MFD_ALLOW_SEALING, so it carries no seal against shrinking. Its size matches
    // the 4096 bytes announced in the case below, which leaves the missing seal as the reason for
    // the refusal. A file cut short under a mapping would raise SIGBUS in the process reading it.
    const int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(unsealed, 4096), 0);
    struct Case {
        const char* what;
        std::string path;
        const char* interface;
        const char* member;
        std::function<void(sd_bus_message*)> arguments;
        const char* expected;
    };
    // The order matters, since the cases share one element that starts with a single reference.
    // Giving back two is refused and must take nothing, giving back one then succeeds, and the
    // same release again finds no object. Cases that need a live element therefore have to stand
    // before "the last reference". An empty `expected` means that the call must succeed.
    const Case cases[] = {
        {"an unknown object",
         "/obj/999",
         "org.quenvar.IVqExternalTitle",
         "get_Name",
         {},
         "org.freedesktop.DBus.Error.UnknownObject"},
        {"an unknown interface",
         path,
         "org.quenvar.INothing",
         "get_Name",
         {},
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"an unknown method",
         path,
         "org.quenvar.IVqExternalTitle",
         "Explode",
         {},
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"a wrong signature", path, "org.quenvar.IVqExternalTitle", "put_Size",
         [](sd_bus_message* m) { sd_bus_message_append(m, "s", "big"); },
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"missing arguments", path, "org.quenvar.IVqTitleRunTime", "Notify",
         [](sd_bus_message* m) { sd_bus_message_append(m, "i", 4); },
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"an oversized text", path, "org.quenvar.IVqExternalTitle", "put_Name",
         [&](sd_bus_message* m) { sd_bus_message_append(m, "s", huge.c_str()); },
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"a variant of no property type", path, "org.quenvar.IVqExternalTitle", "SetPropertyValue",
         [](sd_bus_message* m) { sd_bus_message_append(m, "iv", 0, "x", INT64_C(5)); },
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"an identifier that is no GUID", "/ClassObject", "org.quenvar.IClassFactory", "CreateInstance",
         [](sd_bus_message* m) { sd_bus_message_append(m, "s", "{nonsense"); }, "org.quenvar.Error"},
        {"a picture without a buffer", path, "org.quenvar.IVqTitleVideoSource", "GetFrame",
         [](sd_bus_message* m) { sd_bus_message_append(m, "i", 1000); }, "org.quenvar.Error"},
        {"a buffer that could shrink", path, "org.quenvar.IVqTitleVideoSource", "BindFrameBuffer",
         [&](sd_bus_message* m) { sd_bus_message_append(m, "ht", unsealed, UINT64_C(4096)); },
         "org.quenvar.Error"},
        {"more references than held", path, "org.quenvar.IUnknown", "Release",
         [](sd_bus_message* m) { sd_bus_message_append(m, "u", 2U); },
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"the last reference", path, "org.quenvar.IUnknown", "Release",
         [](sd_bus_message* m) { sd_bus_message_append(m, "u", 1U); }, ""},
        {"a reference released twice", path, "org.quenvar.IUnknown", "Release",
         [](sd_bus_message* m) { sd_bus_message_append(m, "u", 1U); },
         "org.freedesktop.DBus.Error.UnknownObject"},
        {"a call on a released object",
         path,
         "org.quenvar.IVqExternalTitle",
         "get_Name",
         {},
         "org.freedesktop.DBus.Error.UnknownObject"},
    };
    // EXPECT lets the remaining cases run after a failure, but a failed release also upsets those
    // that follow it, so the first failure reported is the one to look at.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorName(call(c.path, c.interface, c.member, c.arguments)), c.expected) << c.what;
    close(unsealed);

    // The same server, and the well-behaved host lost nothing.
    EXPECT_EQ(server.ServerPid(), serving);
    // The caller owns the string that get_Name hands out. The view below only looks into it, so
    // the string is freed after the comparison.
    BSTR name = nullptr;
    EXPECT_EQ(good->get_Name(&name), S_OK);
    EXPECT_EQ(com::BstrView(name), L"still here");
    SysFreeString(name);
}

TEST(RemoteRobustness, StandardToolsSeeAndCallTheServer) {
    // The shell's `command -v` fails when the tool is not found, and the test is then skipped
    // instead of failing on a machine without it.
    if (std::system("command -v gdbus >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdbus is not installed";
    const testing_support::ScopedLocalServer server;
    const Apartment apartment;
    // gdbus only connects to an address and starts nothing, so this activation has to bring the
    // server up before the first command runs.
    const com::ComPtr<IVqExternalTitle> keepAlive = ActivateElement();
    ASSERT_TRUE(keepAlive);
    const std::string address = "unix:path=" + server.Endpoint().string();
    // Returns what the command printed, or an empty text if it could not be started, which then
    // fails the search that follows. The exit status is not looked at. The commands redirect
    // standard error into the pipe because gdbus reports a refused call there.
    const auto run = [](const std::string& command) {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return output;
        char buffer[4096];
        while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
        pclose(pipe);
        return output;
    };
    const std::string introspected = run("timeout 30 gdbus introspect --address '" + address +
                                         "' --dest org.quenvar.Quenvar --object-path /ClassObject 2>&1");
    EXPECT_NE(introspected.find("interface org.quenvar.IClassFactory"), std::string::npos) << introspected;
    const std::string created =
        run("timeout 30 gdbus call --address '" + address +
            "' --dest org.quenvar.Quenvar --object-path /ClassObject --method "
            "org.quenvar.IClassFactory.CreateInstance '{B4AB2B04-4C45-4138-9B1F-8615D95CEF4E}' 2>&1");
    // The tuple is the HRESULT, 0, followed by the new object's path. Only the start of the path
    // is compared, as the rest differs from object to object.
    EXPECT_NE(created.find("(0, objectpath '/obj/"), std::string::npos) << created;
    // A failure's whole body is its text, which is all that gdbus shows of an error.
    const std::string refused =
        run("timeout 30 gdbus call --address '" + address +
            "' --dest org.quenvar.Quenvar --object-path /ClassObject --method "
            "org.quenvar.IClassFactory.CreateInstance '{00000000-0000-0000-0000-0000000000AB}' 2>&1");
    // This identifier is well formed, unlike the "{nonsense" of the test above, so it gets past
    // parsing and is refused as an interface the class does not offer: 0x80004002 is
    // E_NOINTERFACE.
    EXPECT_NE(refused.find("org.quenvar.Error: HRESULT 0x80004002"), std::string::npos) << refused;
}

TEST(RemoteRobustness, AReferenceTakenWhileTheLastGoesBackLeavesNoGhost) {
    const testing_support::ScopedLocalServer server;
    const Apartment apartment;
    const com::ComPtr<IVqExternalTitle> keepAlive = ActivateElement();
    ASSERT_TRUE(keepAlive);
    const RawPeer peer(server.Endpoint());
    const auto call = [&peer](auto&&... arguments) { return peer.Call(arguments...); };
    // Gives the count left after a release, or -1 if the reply is an error or carries a failed
    // HRESULT, so that a failure is never mistaken for a count of 0.
    const auto remaining = [](const Message& reply) {
        std::int32_t hr = -1;
        std::uint32_t references = 0;
        if (sd_bus_message_read(reply.Get(), "iu", &hr, &references) < 0 || hr != 0) return -1;
        return static_cast<int>(references);
    };
    const auto releaseOne = [](sd_bus_message* m) { sd_bus_message_append(m, "u", 1U); };

    int addRefsAfterTheEnd = 0, refusedAddRefs = 0;
    for (int k = 0; k < 300; ++k) {
        Message created =
            call("/ClassObject", "org.quenvar.IClassFactory", "CreateInstance", [](sd_bus_message* m) {
                sd_bus_message_append(m, "s", "{B4AB2B04-4C45-4138-9B1F-8615D95CEF4E}");
            });
        std::int32_t hr = -1;
        const char* element = nullptr;
        ASSERT_GE(sd_bus_message_read(created.Get(), "io", &hr, &element), 0);
        const std::string path = element;

        // Both threads leave the barrier together, so the AddRef and the Release set out at nearly
        // the same moment and either may reach the server first. Repeating this 300 times gives
        // both orders a chance.
        std::barrier start(2);
        Message addRef;
        std::thread adding([&] {
            start.arrive_and_wait();
            addRef = call(path, "org.quenvar.IUnknown", "AddRef");
        });
        start.arrive_and_wait();
        const Message release = call(path, "org.quenvar.IUnknown", "Release", releaseOne);
        // The other thread writes `addRef`, so it may be read only after this join.
        adding.join();
        const int left = remaining(release);
        ASSERT_GE(left, 0);
        // Two outcomes are right. With AddRef first the count goes 1, 2, 1, and the extra release
        // below brings it to 0. With Release first it goes from 1 to 0 and AddRef finds no object.
        // An AddRef that succeeds although the release reported 0 would be a reference to an
        // element already gone, and that is what is counted here.
        if (ErrorName(addRef).empty()) {
            // Taken first: the release left it, and the reference taken is given back.
            addRefsAfterTheEnd += left == 0;
            EXPECT_EQ(remaining(call(path, "org.quenvar.IUnknown", "Release", releaseOne)), 0);
        } else {
            EXPECT_EQ(ErrorName(addRef), "org.freedesktop.DBus.Error.UnknownObject");
            EXPECT_EQ(left, 0);
            ++refusedAddRefs;
        }
    }
    EXPECT_EQ(addRefsAfterTheEnd, 0);
    // Every element is gone from this connection: nothing listed, nothing answering.
    Message listing = call("/obj", "org.freedesktop.DBus.Introspectable", "Introspect");
    const char* xml = nullptr;
    ASSERT_GE(sd_bus_message_read(listing.Get(), "s", &xml), 0);
    // The element behind `keepAlive` is still alive at this point, but it belongs to another
    // connection and so must not show up in this peer's listing.
    EXPECT_EQ(std::string(xml).find("<node name="), std::string::npos) << xml;
    // Printed and not checked, because how often the AddRef loses the race depends on timing.
    std::cout << refusedAddRefs << " of 300 references came too late and were refused\n";
}

TEST(RemoteRobustness, PeersOfAnotherUserAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::filesystem::path folder = testing_support::MakePrivateFolder("quenvar-peers");
    // The stranger must be able to reach the socket, or the file permissions would turn it away
    // before the listener's own check is tried. That takes search permission on the folder and,
    // further down, write permission on the socket, which can only be set once Listen has created
    // it.
    chmod(folder.c_str(), 0755);
    const std::filesystem::path path = folder / "endpoint";
    platform::dbus::EndpointListener listener;
    ASSERT_EQ(listener.Listen(path), platform::dbus::EndpointListener::Outcome::kListening);
    chmod(path.c_str(), 0777);

    // Forked before the accepting thread exists, so the child starts from a process in which this
    // test has no second thread running. The child leaves through _exit in every branch, which
    // keeps it from running the rest of the test or its cleanup.
    const pid_t stranger = fork();
    // The group is changed first, since after setuid the process no longer has the right to change
    // it. Each exit code names the step that failed: 3 for the change of user, 4 for the
    // connection, 5 for anything but an orderly close.
    if (stranger == 0) {
        // As nobody: the connection is taken and closed at once, never handed on.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const platform::UniqueFd socket = platform::dbus::ConnectEndpoint(path);
        if (!socket) _exit(4);
        char byte = 0;
        // recv returns 0 only when the other side has closed the connection, so the child waits
        // here until the listener has dealt with it.
        _exit(recv(socket.Get(), &byte, 1, 0) == 0 ? 0 : 5);
    }
    // A single Accept has to turn the stranger away and go on waiting. If it handed the stranger
    // on instead, the check of the peer would fail.
    std::thread accepting([&] {
        const platform::UniqueFd accepted = listener.Accept();
        // Only the trusted peer below gets here.
        EXPECT_TRUE(accepted && platform::dbus::PeerIsTrusted(accepted.Get()));
    });
    int status = 0;
    // Waiting for the stranger before connecting the trusted peer fixes the order in which the
    // listener meets them.
    waitpid(stranger, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // This connection is what lets Accept return, and without it the join below would wait for
    // ever.
    const platform::UniqueFd trusted = platform::dbus::ConnectEndpoint(path);
    accepting.join();
    listener.Close();
    std::filesystem::remove_all(folder);
}

}  // namespace
