// IVqExternalTitle on the wire. The host's callback given to Init travels as an object path: the element
// gets a proxy of the host's object and calls it back over the same connection.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/com/remote/object_connection.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/remote/marshal_helpers.h"

namespace plugin::remote {

namespace {

using I = IVqExternalTitle;
// The element type's picture: 16 x 16; a caller's count beyond this bound is refused before any
// allocation, as the element refuses every count but that one.
constexpr LONG kMaxIconPixels = 4096;

HRESULT StubInit(IUnknown& target, StubCall& call) {
    WireReader& in = call.In();
    const SIZE grid = in.Size();
    const std::string callBackPath = in.ObjectPath();
    const BOOL flag = in.Bool();
    const WORD language = in.Word();
    // The path becomes an object that can be called like a local one. This reference ends with the
    // stub, so a target that keeps the callback has to add its own.
    const com::ComPtr<IUnknown> callBack = call.ImportObject(callBackPath);
    return static_cast<I&>(target).Init(grid, callBack.Get(), flag, language);
}

// Frees what a PropertyInfo owns: four strings and two variants. SysFreeString accepts null, so a
// partly filled one can be passed too, and the reset at the end leaves no pointer that could be
// freed twice.
void FreePropertyInfo(PropertyInfo& info) {
    for (BSTR text : {info.name, info.displayName, info.description, info.category}) SysFreeString(text);
    VariantClear(&info.defaultValue);
    VariantClear(&info.values);
    info = PropertyInfo{};
}

HRESULT StubGetPropertyInfo(IUnknown& target, StubCall& call) {
    const LONG index = call.In().Long();
    PropertyInfo info{};
    const HRESULT hr = static_cast<I&>(target).GetPropertyInfo(index, &info);
    // The target hands its strings and variants over to the stub. The guard frees them when the
    // function is left, thus after Return has used them for the reply, and also if writing throws.
    struct Freed {
        PropertyInfo& info;
        ~Freed() { FreePropertyInfo(info); }
    } freed{info};
    return call.Return(hr, [&](WireWriter& out) {
        // The order of the fields is the contract with the proxy, which reads them back one by
        // one; the signature here is the one in kMethods without its brackets.
        out.OpenStruct("iissssvvu");
        out.Long(info.index);
        out.Long(info.kind);
        out.Bstr(info.name);
        out.Bstr(info.displayName);
        out.Bstr(info.description);
        out.Bstr(info.category);
        out.Variant(info.defaultValue);
        out.Variant(info.values);
        out.Ulong(info.flags);
        out.CloseContainer();
    });
}

HRESULT StubGetPropertyValue(IUnknown& target, StubCall& call) {
    const LONG index = call.In().Long();
    com::Variant value;
    const HRESULT hr = static_cast<I&>(target).GetPropertyValue(index, &value);
    return call.Return(hr, [&](WireWriter& out) { out.Variant(value); });
}

HRESULT StubSetPropertyValue(IUnknown& target, StubCall& call) {
    const LONG index = call.In().Long();
    com::Variant value;
    // The variant read from the message belongs to the stub. The target gets it as an input only
    // and must copy what it wants to keep.
    call.In().Variant(value);
    return static_cast<I&>(target).SetPropertyValue(index, value);
}

HRESULT StubPutLocation(IUnknown& target, StubCall& call) {
    return static_cast<I&>(target).put_Location(call.In().Point());
}

HRESULT StubGetIcon(IUnknown& target, StubCall& call) {
    const LONG count = call.In().Long();
    // This has to come before the vector is sized: a negative count cast to size_t would ask for a
    // huge block. The largest count let through, 4096, takes 16384 bytes at four bytes a pixel;
    // the usual 256 takes 1024.
    if (count < 0 || count > kMaxIconPixels) return E_INVALIDARG;
    std::vector<BYTE> pixels(static_cast<size_t>(count) * 4);
    IconBuffer icon{count, pixels.data()};
    const HRESULT hr = static_cast<I&>(target).GetIcon(&icon);
    return call.Return(hr, [&](WireWriter& out) {
        // The length sent is that of the vector, not icon.count, so it stays what the caller asked
        // for even if the target changes the count. Bytes the target did not write go out as
        // zeros.
        if (sd_bus_message_append_array(out.Get(), 'y', pixels.data(), pixels.size()) < 0)
            throw com::remote::WireError("cannot write the picture");
    });
}

// In the D-Bus signatures "(ii)" is a structure of two 32-bit integers, as used for sizes and
// points, "o" an object path, "q" a 16-bit unsigned number, "v" a variant and "ay" an array of
// bytes. Both sides go by these rows: a stub reads the request in the order of the second column
// and writes the reply in that of the fourth, and the proxy does the reverse.
constexpr com::remote::StubMethod kMethods[] = {
    {"Init", "(ii)obq", "grid,pICallBack,flag,language", "", "", StubInit},
    {"put_Name", "s", "name", "", "", StubPutBstr<I, &I::put_Name>},
    {"get_Name", "", "", "s", "name", StubGetBstr<I, &I::get_Name>},
    {"get_TypeName", "", "", "s", "name", StubGetBstr<I, &I::get_TypeName>},
    {"get_TypeDescription", "", "", "s", "text", StubGetBstr<I, &I::get_TypeDescription>},
    {"get_ContractVersion", "", "", "i", "version", StubGetLong<I, &I::get_ContractVersion>},
    {"get_PropertyCount", "", "", "i", "count", StubGetLong<I, &I::get_PropertyCount>},
    {"GetPropertyInfo", "i", "index", "(iissssvvu)", "info", StubGetPropertyInfo},
    {"GetPropertyValue", "i", "index", "v", "value", StubGetPropertyValue},
    {"SetPropertyValue", "iv", "index,value", "", "", StubSetPropertyValue},
    {"get_Size", "", "", "(ii)", "size", StubGetSize<I, &I::get_Size>},
    {"put_Size", "(ii)", "size", "", "", StubPutSize<I, &I::put_Size>},
    {"put_Grid", "(ii)", "grid", "", "", StubPutSize<I, &I::put_Grid>},
    {"put_Location", "(ii)", "location", "", "", StubPutLocation},
    {"Hold", "", "", "", "", StubNone<I, &I::Hold>},
    {"Unhold", "", "", "", "", StubNone<I, &I::Unhold>},
    {"GetIcon", "i", "count", "ay", "pixels", StubGetIcon},
};

class ExternalTitleProxy final : public HostProxy<IVqExternalTitle> {
public:
    explicit ExternalTitleProxy(com::remote::ProxyManager& manager)
        : HostProxy(manager, "IVqExternalTitle") {}

    HRESULT Init(SIZE grid, IUnknown* pICallBack, BOOL flag, WORD language) override {
        // A pointer cannot cross the connection, so the callback is exported first and its path
        // sent in its place. StubInit imports that path before it calls the target, which may then
        // call back while Init is still running.
        const std::string path = Manager().Connection().Export(pICallBack);
        return Call("Init", [&](WireWriter& out) {
            out.Size(grid);
            out.ObjectPath(path);
            out.Bool(flag);
            out.Word(language);
        });
    }
    HRESULT put_Name(BSTR name) override { return PutBstr("put_Name", name); }
    HRESULT get_Name(BSTR* name) override { return GetBstr("get_Name", name); }
    HRESULT get_TypeName(BSTR* name) override { return GetBstr("get_TypeName", name); }
    HRESULT get_TypeDescription(BSTR* text) override { return GetBstr("get_TypeDescription", text); }
    HRESULT get_ContractVersion(LONG* version) override { return GetLong("get_ContractVersion", version); }
    HRESULT get_PropertyCount(LONG* count) override { return GetLong("get_PropertyCount", count); }
    HRESULT GetPropertyInfo(LONG index, PropertyInfo* info) override {
        if (info == nullptr) return E_POINTER;
        PropertyInfo result{};
        // FreePropertyInfo clears both variants when the call fails, even if no reply was read
        // into them, so they must be valid from the start.
        VariantInit(&result.defaultValue);
        VariantInit(&result.values);
        const HRESULT hr = Call(
            "GetPropertyInfo", [&](WireWriter& out) { out.Long(index); },
            [&](WireReader& in) {
                in.EnterStruct("iissssvvu");
                result.index = in.Long();
                result.kind = in.Long();
                result.name = in.Bstr();
                result.displayName = in.Bstr();
                result.description = in.Bstr();
                result.category = in.Bstr();
                in.Variant(result.defaultValue);
                in.Variant(result.values);
                result.flags = in.Ulong();
                in.ExitContainer();
            });
        // A failure may come after some of the fields were read, so those are freed here and the
        // caller's structure stays as it was. On success the plain copy below hands the strings
        // and variants to the caller, who then has to free them; freeing `result` as well would
        // leave dangling pointers.
        if (FAILED(hr)) {
            FreePropertyInfo(result);
            return hr;
        }
        *info = result;
        return hr;
    }
    HRESULT GetPropertyValue(LONG index, VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        com::Variant result;
        const HRESULT hr = Call(
            "GetPropertyValue", [&](WireWriter& out) { out.Long(index); },
            [&](WireReader& in) { in.Variant(result); });
        if (SUCCEEDED(hr)) {
            *value = result;
            // The copy above shares its string or object with `result`. VariantInit empties
            // `result` without freeing anything, which leaves the caller as the only owner.
            VariantInit(&result);
        }
        return hr;
    }
    HRESULT SetPropertyValue(LONG index, VARIANT value) override {
        return Call("SetPropertyValue", [&](WireWriter& out) {
            out.Long(index);
            out.Variant(value);
        });
    }
    HRESULT get_Size(SIZE* size) override { return GetSize("get_Size", size); }
    HRESULT put_Size(SIZE size) override { return PutSize("put_Size", size); }
    HRESULT put_Grid(SIZE grid) override { return PutSize("put_Grid", grid); }
    HRESULT put_Location(POINT location) override {
        return Call("put_Location", [&](WireWriter& out) { out.Point(location); });
    }
    HRESULT Hold() override { return Call("Hold"); }
    HRESULT Unhold() override { return Call("Unhold"); }
    HRESULT GetIcon(IconBuffer* icon) override {
        if (icon == nullptr) return E_POINTER;
        // Only the count travels to the target; the pixels come back as an array and are copied
        // into the caller's buffer here.
        return Call(
            "GetIcon", [&](WireWriter& out) { out.Long(icon->count); },
            [&](WireReader& in) {
                // sd_bus_message_read_array gives a pointer into the message itself, good only as
                // long as the message lives, so the bytes are copied at once.
                const void* data = nullptr;
                size_t size = 0;
                if (sd_bus_message_read_array(in.Get(), 'y', &data, &size) < 0)
                    throw com::remote::WireError("bad picture");
                // The copy is held to what the caller has room for, whatever the length of the
                // reply: with a count of 256 at most 1024 bytes are copied, and a zero or negative
                // count copies none. A shorter reply leaves the end of the buffer untouched.
                const size_t room = icon->count > 0 ? static_cast<size_t>(icon->count) * 4 : 0;
                if (icon->pixels != nullptr && size > 0)
                    std::memcpy(icon->pixels, data, std::min(size, room));
            });
    }
};

const com::remote::InterfaceMarshaler kMarshaler{&IID_IVqExternalTitle, "IVqExternalTitle", kMethods,
                                                 MakeProxy<ExternalTitleProxy>};
const com::remote::MarshalerRegistration kRegistration(kMarshaler);

}  // namespace

}  // namespace plugin::remote
