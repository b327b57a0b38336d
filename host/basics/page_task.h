#pragma once

// The task a host gives the element for the page a user names: an address, or the path of an HTML file.

#include <stdexcept>
#include <string>

namespace host {

class PageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An address is passed as it is; a file becomes its absolute path. A file named with a query or a
// fragment ("page.html?lang=de#end") becomes a file:// address that keeps them, since the renderer reads
// a bare path as a file name through and through. Throws PageError when the file (also that of a
// file:// address) does not exist.
std::string PageTask(const std::string& page);

}  // namespace host
