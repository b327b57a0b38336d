#pragma once

// Which of an engine's pictures go on air, for either binding: none until the page has painted (the
// engine's empty start document, or the view of a page process that is gone, is not the page), and
// after that each one that differs from the last on air, the first one whatever it shows.

namespace pacing {

class PictureGate {
public:
    // The page has painted: its pictures go on air from now on. False when it was shown already.
    bool Show();
    // The page process is gone: nothing goes on air until the page shows again.
    void Lose() { m_shown = false; }
    bool Shown() const { return m_shown; }
    // Whether a picture goes on air, `same` telling whether it is the same as the last one; true is
    // counted as on air.
    bool Let(bool same);
    // A picture went on air since the page was last shown.
    bool PaintedSinceShown() const { return m_paintedSinceShown; }
    // The next picture goes on air even when it is the same as the last.
    void Refresh() { m_refresh = true; }

private:
    bool m_shown = false;
    bool m_paintedSinceShown = false;
    bool m_refresh = false;
};

}  // namespace pacing
