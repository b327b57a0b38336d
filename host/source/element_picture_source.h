#pragma once

// One element object as a picture source: created through its class object (in the Quenvar server or in
// this process), bound with the host's callback, given its settings and started; ended when this goes.

#include <memory>
#include <string>

#include "host/basics/picture_source.h"
#include "host/source/element_source.h"

namespace host {

// Throws SourceError with the element's own report when the element cannot start. `history`: where the
// page is to be brought back to (a "begin" message, common/title_history.h), handed to the element before
// it starts; empty: a fresh start.
std::unique_ptr<PictureSource> MakeElementPictureSource(const ElementSettings& settings,
                                                        const std::string& history);

}  // namespace host
