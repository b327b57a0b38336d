#pragma once

// How the object model's values travel in D-Bus messages: longs as int32, texts as UTF-8 strings (a null
// BSTR as the empty string), SIZE and POINT as (ii), VARIANT as a D-Bus variant of the value's own type,
// interface references as object paths ("/" for null). Reading stops with WireError at the first value
// that is missing, of another type or beyond its bound, so that a stub never acts on half a message.

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/kernel/geometry.h"

namespace com::remote {

// Names on the wire. Every interface of the object model is "org.quenvar.<interface name>".
inline constexpr const char* kInterfacePrefix = "org.quenvar.";
inline constexpr const char* kUnknownInterface = "org.quenvar.IUnknown";
inline constexpr const char* kClassObjectPath = "/ClassObject";
inline constexpr const char* kObjectPathPrefix = "/obj/";
inline constexpr const char* kNullObjectPath = "/";
// The reports an exported object tells: signals of the object's path, each with one string, a line of its
// diagnostics ("Line") or an answer to one of its actions as JSON ("Answer").
inline constexpr const char* kReportsInterface = "org.quenvar.Reports";
inline constexpr const char* kReportsLine = "Line";
inline constexpr const char* kReportsAnswer = "Answer";
// A failed call: its only value is the text of error_text.h, which carries the HRESULT and the error
// information.
inline constexpr const char* kHresultErrorName = "org.quenvar.Error";

// How long a call waits for the peer's answer: longer than anything an element does in one call (a stop
// waits up to 5 s for its work thread), short enough that a host never waits for ever on a stopped peer.
inline constexpr std::chrono::milliseconds kCallDeadline{12'000};
// How long a new connection's greeting and first answer may take, and a liveness check's answer.
inline constexpr std::chrono::milliseconds kAnswerDeadline{5'000};

// Texts longer than this are refused here. It is well above every text an object takes (an element's
// action texts are 1 MiB at most), so that a text over an object's own bound reaches the object and is
// refused with its words, not the wire's.
inline constexpr std::size_t kMaxTextBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxArrayElements = 1 << 16;

struct WireError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class WireReader {
public:
    explicit WireReader(sd_bus_message* message) : m_message(message) {}

    LONG Long();
    ULONG Ulong();
    ULONGLONG Uint64();
    WORD Word();
    double Double();
    BOOL Bool();
    // A new BSTR owned by the caller (never null).
    BSTR Bstr();
    std::string Utf8();
    std::string ObjectPath();
    SIZE Size();
    POINT Point();
    // Fills `value` (which the caller clears).
    void Variant(VARIANT& value);
    void EnterStruct(const char* contents);
    void ExitContainer();
    sd_bus_message* Get() const { return m_message; }

private:
    void Check(int result, const char* what);
    sd_bus_message* m_message;
};

class WireWriter {
public:
    explicit WireWriter(sd_bus_message* message) : m_message(message) {}

    void Long(LONG value);
    void Ulong(ULONG value);
    void Uint64(ULONGLONG value);
    void Word(WORD value);
    void Double(double value);
    void Bool(BOOL value);
    void Bstr(const OLECHAR* text);
    void Utf8(const std::string& text);
    void ObjectPath(const std::string& path);
    void Size(SIZE value);
    void Point(POINT value);
    // WireError for a type the wire has no form for (interfaces, other arrays).
    void Variant(const VARIANT& value);
    void OpenStruct(const char* contents);
    void CloseContainer();
    sd_bus_message* Get() const { return m_message; }

private:
    void Check(int result, const char* what);
    sd_bus_message* m_message;
};

// The D-Bus signature of what Variant writes for `type`; null when it has none.
const char* VariantSignature(VARTYPE type);

}  // namespace com::remote
