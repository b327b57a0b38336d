/*
 * Builds each vector as two heap blocks: a descriptor with the element type in front of it, and a
 * zeroed buffer that pvData points to. Callers hold the address of the inner SAFEARRAY, and the
 * functions that need the type step back from it, so they accept only arrays that
 * SafeArrayCreateVector made. Putting and getting share one bounds check and copy texts both ways,
 * so array and caller never share a BSTR.
 */
#include "platform/com/safearray.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/com/variant.h"

namespace {

// The element type travels in front of the array, where the system keeps it too.
struct ArrayBlock {
    VARTYPE type;
    SAFEARRAY array;
};

// Undoes the `&block->array` that SafeArrayCreateVector returns. The arithmetic has no meaning for
// null, so callers test for it first.
ArrayBlock* BlockOf(SAFEARRAY* array) {
    return reinterpret_cast<ArrayBlock*>(reinterpret_cast<char*>(array) - offsetof(ArrayBlock, array));
}

bool IsBstr(SAFEARRAY* array) {
    return BlockOf(array)->type == VT_BSTR;
}

HRESULT CheckIndex(SAFEARRAY* array, const LONG* index) {
    if (array == nullptr || index == nullptr) return E_INVALIDARG;
    // The sign is tested before the cast, which would turn -1 into a huge index. With three
    // elements 0 to 2 pass and 3 is refused; an empty array refuses every index.
    if (*index < 0 || static_cast<ULONG>(*index) >= array->rgsabound[0].cElements) return DISP_E_BADINDEX;
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count) {
    if ((type != VT_BSTR && type != VT_I4) || lowerBound != 0) return nullptr;
    const ULONG elementSize = type == VT_BSTR ? sizeof(BSTR) : sizeof(LONG);
    // calloc may answer null for zero elements, which would look like lack of memory, so an empty
    // vector gets room for one.
    void* data = std::calloc(count == 0 ? 1 : count, elementSize);
    if (data == nullptr) return nullptr;
    auto* block = new (std::nothrow) ArrayBlock{};
    if (block == nullptr) {
        std::free(data);
        return nullptr;
    }
    block->type = type;
    block->array.cDims = 1;
    block->array.fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | (type == VT_BSTR ? FADF_BSTR : 0));
    block->array.cbElements = elementSize;
    block->array.pvData = data;
    block->array.rgsabound[0] = {count, 0};
    return &block->array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) return S_OK;
    // Nothing has been freed at this point, so the caller still owns a whole array after this
    // error.
    if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    if (IsBstr(array)) {
        auto* texts = static_cast<BSTR*>(array->pvData);
        for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) SysFreeString(texts[i]);
    }
    std::free(array->pvData);
    delete BlockOf(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy) {
    if (source == nullptr || copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    const ULONG count = source->rgsabound[0].cElements;
    // The copy gets a descriptor of its own with a lock count of 0, even when the source is
    // locked.
    SAFEARRAY* result = SafeArrayCreateVector(BlockOf(source)->type, 0, count);
    if (result == nullptr) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
        // SafeArrayPutElement takes a text as the BSTR itself but a number by its address, hence
        // the two forms.
        void* element = IsBstr(source) ? static_cast<void*>(static_cast<BSTR*>(source->pvData)[i])
                                       : static_cast<void*>(static_cast<LONG*>(source->pvData) + i);
        if (const HRESULT hr = SafeArrayPutElement(result, &i, element); FAILED(hr)) {
            // Elements not reached yet are still zero from creation, so a partly filled copy is
            // destroyed like a full one.
            SafeArrayDestroy(result);
            return hr;
        }
    }
    *copy = result;
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type) {
    if (array == nullptr || type == nullptr) return E_INVALIDARG;
    *type = BlockOf(array)->type;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) {
    return array != nullptr ? array->cDims : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    // Dimensions count from 1, not 0.
    if (dimension != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    // The bound is inclusive: three elements give 2, and an empty vector gives -1.
    if (dimension != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound + static_cast<LONG>(array->rgsabound[0].cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, void* value) {
    if (const HRESULT hr = CheckIndex(array, index); FAILED(hr)) return hr;
    if (IsBstr(array)) {
        auto source = static_cast<BSTR>(value);
        // Copied before the old text is freed, so a failed allocation leaves the slot as it was
        // and a slot's own text may be put back into it.
        BSTR copy = source != nullptr ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
        if (source != nullptr && copy == nullptr) return E_OUTOFMEMORY;
        BSTR& slot = static_cast<BSTR*>(array->pvData)[*index];
        SysFreeString(slot);
        slot = copy;
    } else {
        if (value == nullptr) return E_INVALIDARG;
        static_cast<LONG*>(array->pvData)[*index] = *static_cast<const LONG*>(value);
    }
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* index, void* value) {
    if (const HRESULT hr = CheckIndex(array, index); FAILED(hr)) return hr;
    if (value == nullptr) return E_INVALIDARG;
    if (IsBstr(array)) {
        BSTR source = static_cast<BSTR*>(array->pvData)[*index];
        BSTR copy = source != nullptr ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
        // A null text is a valid element and comes out as null; only a failed copy of a real text
        // is an error.
        if (source != nullptr && copy == nullptr) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(value) = copy;
    } else {
        *static_cast<LONG*>(value) = static_cast<LONG*>(array->pvData)[*index];
    }
    return S_OK;
}
