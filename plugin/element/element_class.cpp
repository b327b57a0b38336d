/*
 * Gives a host the element's class object, which carries CreateElement as the function that makes
 * new elements.
 */
#include "plugin/element/element_class.h"

#include "plugin/element/ext_rt_plug_in.h"
#include "plugin/element/identifiers.h"
#include "plugin/server/class_object.h"

namespace element {

HRESULT CreateElement(REFIID iid, void** object) {
    return server::CreateComInstance<CVqTMExtRTPlugIn>(iid, object);
}

HRESULT GetElementClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_VqTMExtRTPlugIn) return CLASS_E_CLASSNOTAVAILABLE;
    com::ComPtr<server::ClassObject> classObject = com::MakeComObject<server::ClassObject>(&CreateElement);
    if (!classObject) return E_OUTOFMEMORY;
    // A successful query takes its own reference. The local one is released on return, so an
    // unsupported interface frees the class object and leaves only the error code.
    return classObject->QueryInterface(iid, object);
}

}  // namespace element
