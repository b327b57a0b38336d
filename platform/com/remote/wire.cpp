/*
 * Moves single values into and out of an sd-bus message and turns each failing sd-bus result into
 * a thrown WireError. Each read or append continues where the last one stopped, so both ends must
 * go through the same types in the same order. The two Variant methods build on the scalar ones,
 * and VariantSignature supplies the type strings on which the reading side branches. A throw
 * leaves the message part-way through a value, possibly inside an open container, so the caller
 * should give the message up and not resume it.
 */
#include "platform/com/remote/wire.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/com/safearray.h"
#include "platform/kernel/utf8.h"

namespace com::remote {

namespace {

// The length goes along with the characters, so the BSTR is a full copy that outlives `wide`. Null
// means the allocation failed, which WireReader::Bstr turns into a WireError.
BSTR NewBstr(std::string_view utf8) {
    const std::wstring wide = platform::FromUtf8(utf8);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

// sd-bus reads return a positive number for a value, 0 at the end of the message or container and
// a negative errno on failure. Zero must throw too, or a missing argument would pass as the
// default the caller's local started with.
void WireReader::Check(int result, const char* what) {
    if (result <= 0) throw WireError(std::string("bad or missing ") + what);
}

LONG WireReader::Long() {
    std::int32_t value = 0;
    Check(sd_bus_message_read_basic(m_message, 'i', &value), "int32");
    return value;
}

ULONG WireReader::Ulong() {
    std::uint32_t value = 0;
    Check(sd_bus_message_read_basic(m_message, 'u', &value), "uint32");
    return value;
}

ULONGLONG WireReader::Uint64() {
    std::uint64_t value = 0;
    Check(sd_bus_message_read_basic(m_message, 't', &value), "uint64");
    return value;
}

WORD WireReader::Word() {
    std::uint16_t value = 0;
    Check(sd_bus_message_read_basic(m_message, 'q', &value), "uint16");
    return value;
}

double WireReader::Double() {
    double value = 0;
    Check(sd_bus_message_read_basic(m_message, 'd', &value), "double");
    return value;
}

BOOL WireReader::Bool() {
    // sd-bus stores a boolean through an int pointer, so a one-byte bool here would be overrun.
    int value = 0;
    Check(sd_bus_message_read_basic(m_message, 'b', &value), "boolean");
    return value != 0 ? TRUE : FALSE;
}

std::string WireReader::Utf8() {
    const char* text = nullptr;
    Check(sd_bus_message_read_basic(m_message, 's', &text), "string");
    const std::size_t length = std::strlen(text);
    // The bound itself passes: 4 << 20 is 4194304 bytes, and a text of 4194305 is refused before
    // it is copied out of the message.
    if (length > kMaxTextBytes) {
        std::string why = "a text of ";
        why += std::to_string(length);
        why += " bytes, over the 4 MiB a call carries";
        throw WireError(why);
    }
    return std::string(text, length);
}

BSTR WireReader::Bstr() {
    const std::string text = Utf8();
    BSTR result = NewBstr(text);
    if (result == nullptr) throw WireError("out of memory");
    return result;
}

std::string WireReader::ObjectPath() {
    const char* path = nullptr;
    Check(sd_bus_message_read_basic(m_message, 'o', &path), "object path");
    return path;
}

SIZE WireReader::Size() {
    SIZE value{};
    Check(sd_bus_message_read(m_message, "(ii)", &value.cx, &value.cy), "(ii)");
    return value;
}

POINT WireReader::Point() {
    POINT value{};
    Check(sd_bus_message_read(m_message, "(ii)", &value.x, &value.y), "(ii)");
    return value;
}

void WireReader::EnterStruct(const char* contents) {
    Check(sd_bus_message_enter_container(m_message, 'r', contents), "struct");
}

// sd-bus refuses to leave a container that still has unread content, so this also rejects a
// struct, array or variant holding more than was read.
void WireReader::ExitContainer() {
    Check(sd_bus_message_exit_container(m_message), "end of container");
}

void WireReader::Variant(VARIANT& value) {
    char type = 0;
    const char* contents = nullptr;
    Check(sd_bus_message_peek_type(m_message, &type, &contents), "variant");
    if (type != 'v') throw WireError("bad or missing variant");
    // Copied because the branches and the error text below still need it after the message has
    // moved into the variant.
    const std::string signature = contents;
    Check(sd_bus_message_enter_container(m_message, 'v', signature.c_str()), "variant");
    // Sets VT_EMPTY without freeing what `value` held. A throw above this line leaves `value` as
    // it was passed, so a caller that clears it after a failure must have initialised it first.
    VariantInit(&value);
    if (signature == "i") {
        value.vt = VT_I4;
        value.lVal = Long();
    } else if (signature == "n") {
        std::int16_t shortValue = 0;
        Check(sd_bus_message_read_basic(m_message, 'n', &shortValue), "int16");
        value.vt = VT_I2;
        value.iVal = shortValue;
    } else if (signature == "d") {
        value.vt = VT_R8;
        value.dblVal = Double();
    } else if (signature == "b") {
        value.vt = VT_BOOL;
        // Two kinds of truth meet here: Bool gives TRUE, which is 1, while a VARIANT needs
        // VARIANT_TRUE, which is -1.
        value.boolVal = Bool() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (signature == "s") {
        // The type is set after the text has been read: if Bstr throws, `value` is still VT_EMPTY
        // and clearing it frees no stray pointer.
        value.bstrVal = Bstr();
        value.vt = VT_BSTR;
    } else if (signature == "g") {
        // A signature value stands for VT_EMPTY, which VariantInit has already set; one with any
        // content is refused.
        const char* empty = nullptr;
        Check(sd_bus_message_read_basic(m_message, 'g', &empty), "signature");
        if (empty[0] != '\0') throw WireError("unsupported variant");
    } else if (signature == "as" || signature == "ai") {
        const bool texts = signature == "as";
        Check(sd_bus_message_enter_container(m_message, 'a', texts ? "s" : "i"), "array");
        // Just one of the two vectors fills, so the sum of their sizes below is the element count.
        // UniqueBstr frees the texts read so far if a later element throws.
        std::vector<LONG> numbers;
        std::vector<UniqueBstr> strings;
        for (;;) {
            const int atEnd = sd_bus_message_at_end(m_message, false);
            if (atEnd < 0) throw WireError("bad array");
            if (atEnd > 0) break;
            // Checked before the next element is read: 65536 elements pass, and a 65537th throws.
            if (numbers.size() + strings.size() >= kMaxArrayElements) throw WireError("array too long");
            if (texts) {
                strings.emplace_back(Bstr());
            } else {
                numbers.push_back(Long());
            }
        }
        const ULONG count = static_cast<ULONG>(texts ? strings.size() : numbers.size());
        SAFEARRAY* array = SafeArrayCreateVector(texts ? VT_BSTR : VT_I4, 0, count);
        if (array == nullptr) throw WireError("out of memory");
        for (LONG index = 0; index < static_cast<LONG>(count); ++index) {
            // SafeArrayPutElement takes a BSTR itself but a LONG by address. It copies the text,
            // so `strings` still frees its own.
            void* element = texts ? static_cast<void*>(strings[index].get()) : &numbers[index];
            SafeArrayPutElement(array, &index, element);
        }
        ExitContainer();
        value.vt = static_cast<VARTYPE>(VT_ARRAY | (texts ? VT_BSTR : VT_I4));
        value.parray = array;
    } else {
        throw WireError("unsupported variant type " + signature);
    }
    ExitContainer();
}

// Unlike reads, appends may report success as 0, so just negative results throw.
void WireWriter::Check(int result, const char* what) {
    if (result < 0) throw WireError(std::string("cannot write ") + what);
}

void WireWriter::Long(LONG value) {
    const std::int32_t v = value;
    Check(sd_bus_message_append_basic(m_message, 'i', &v), "int32");
}

void WireWriter::Ulong(ULONG value) {
    const std::uint32_t v = value;
    Check(sd_bus_message_append_basic(m_message, 'u', &v), "uint32");
}

void WireWriter::Uint64(ULONGLONG value) {
    const std::uint64_t v = value;
    Check(sd_bus_message_append_basic(m_message, 't', &v), "uint64");
}

void WireWriter::Word(WORD value) {
    const std::uint16_t v = value;
    Check(sd_bus_message_append_basic(m_message, 'q', &v), "uint16");
}

void WireWriter::Double(double value) {
    Check(sd_bus_message_append_basic(m_message, 'd', &value), "double");
}

void WireWriter::Bool(BOOL value) {
    const int v = value != 0;
    Check(sd_bus_message_append_basic(m_message, 'b', &v), "boolean");
}

// Null and empty look the same on the wire; the reader gives back an empty, non-null BSTR for
// both.
void WireWriter::Bstr(const OLECHAR* text) {
    Utf8(text == nullptr ? std::string() : platform::ToUtf8(BstrView(const_cast<BSTR>(text))));
}

void WireWriter::Utf8(const std::string& text) {
    Check(sd_bus_message_append_basic(m_message, 's', text.c_str()), "string");
}

void WireWriter::ObjectPath(const std::string& path) {
    Check(sd_bus_message_append_basic(m_message, 'o', path.c_str()), "object path");
}

void WireWriter::Size(SIZE value) {
    Check(sd_bus_message_append(m_message, "(ii)", value.cx, value.cy), "(ii)");
}

void WireWriter::Point(POINT value) {
    Check(sd_bus_message_append(m_message, "(ii)", value.x, value.y), "(ii)");
}

// `contents` is the signature without the parentheses, "ii" for a struct (ii). The members must
// then be appended in that order before CloseContainer.
void WireWriter::OpenStruct(const char* contents) {
    Check(sd_bus_message_open_container(m_message, 'r', contents), "struct");
}

void WireWriter::CloseContainer() {
    Check(sd_bus_message_close_container(m_message), "end of container");
}

// Must stay in step with both Variant methods: a type added here without its own case in
// WireWriter::Variant would fall into the array branch there.
const char* VariantSignature(VARTYPE type) {
    switch (type) {
        case VT_EMPTY:
            return "g";
        case VT_I2:
            return "n";
        case VT_I4:
            return "i";
        case VT_R8:
            return "d";
        case VT_BOOL:
            return "b";
        case VT_BSTR:
            return "s";
        case VT_ARRAY | VT_BSTR:
            return "as";
        case VT_ARRAY | VT_I4:
            return "ai";
        default:
            return nullptr;
    }
}

void WireWriter::Variant(const VARIANT& value) {
    const char* signature = VariantSignature(value.vt);
    // Refused before the container is opened, so nothing of the variant has been appended when
    // this throws.
    if (signature == nullptr || ((value.vt & VT_ARRAY) != 0 && value.parray == nullptr))
        throw WireError("no wire form for this variant");
    Check(sd_bus_message_open_container(m_message, 'v', signature), "variant");
    switch (value.vt) {
        case VT_EMPTY:
            Check(sd_bus_message_append_basic(m_message, 'g', ""), "signature");
            break;
        case VT_I2: {
            const std::int16_t v = value.iVal;
            Check(sd_bus_message_append_basic(m_message, 'n', &v), "int16");
            break;
        }
        case VT_I4:
            Long(value.lVal);
            break;
        case VT_R8:
            Double(value.dblVal);
            break;
        case VT_BOOL:
            Bool(value.boolVal != VARIANT_FALSE);
            break;
        case VT_BSTR:
            Bstr(value.bstrVal);
            break;
        // Just the two array types get here, since VariantSignature has turned away everything
        // else without a case above.
        default: {
            const bool texts = value.vt == (VT_ARRAY | VT_BSTR);
            Check(sd_bus_message_open_container(m_message, 'a', texts ? "s" : "i"), "array");
            // These defaults describe an empty range, so the loop writes nothing for an empty
            // array. Lower bounds are not sent: elements 5 to 7 go out as three values and are
            // read back as 0 to 2.
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(value.parray, 1, &lower);
            SafeArrayGetUBound(value.parray, 1, &upper);
            for (LONG index = lower; index <= upper; ++index) {
                if (texts) {
                    BSTR text = nullptr;
                    SafeArrayGetElement(value.parray, &index, &text);
                    // SafeArrayGetElement hands out a fresh copy of the text, which must be freed
                    // on each pass, also when Bstr throws.
                    const UniqueBstr owned(text);
                    Bstr(text);
                } else {
                    LONG number = 0;
                    SafeArrayGetElement(value.parray, &index, &number);
                    Long(number);
                }
            }
            CloseContainer();
        }
    }
    // Closes the variant; the array inside it had to be closed first.
    CloseContainer();
}

}  // namespace com::remote
