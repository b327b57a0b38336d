#pragma once

// Registration of what the server offers, as "RegServer" and "UnregServer" do it: each class of the
// class table through its script and its implemented categories, the type library, and the component
// categories themselves.

#include <filesystem>

#include "platform/com/hresult.h"

namespace server {

// The classes' scripts in register mode with their implemented categories, then the type library with
// `module` as its file. The first failure, or the type library's result.
HRESULT RegisterServerClasses(const std::filesystem::path& module);
// The classes' implemented categories and scripts undone, then the type library's registration. The first
// failure of a script, or the type library's result.
HRESULT UnregisterServerClasses(const std::filesystem::path& module);
// Each category of the category table with its description; a failing entry does not stop the next.
// The last failure, or S_OK.
HRESULT RegisterServerCategories();

}  // namespace server
