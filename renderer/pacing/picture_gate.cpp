/*
 * Lets a picture through only while shown and changed; Show arms a refresh, so the first one
 * passes regardless.
 */
#include "renderer/pacing/picture_gate.h"

namespace pacing {

bool PictureGate::Show() {
    if (m_shown) return false;
    m_shown = true;
    m_paintedSinceShown = false;
    m_refresh = true;
    return true;
}

bool PictureGate::Let(bool same) {
    if (!m_shown || (same && !m_refresh)) return false;
    m_refresh = false;
    m_paintedSinceShown = true;
    return true;
}

}  // namespace pacing
