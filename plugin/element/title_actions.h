#pragma once

// Our own interface of the element, beside the host-defined ones: what a host asks of the page while it
// is on air, without a new task. Every call is checked and queued, and returns at once; the actions are
// carried out in the page in the order they were asked for, once its renderer reads them.
//
// On a plain page, Update, Play (the first time; later ones are Next), Next and Stop call the page's
// global functions update(text), play(), next() and stop(); Call calls the function at a path of plain
// identifiers with one text; Reload loads the page again. Texts reach the page exactly as given.
//
// On a graphic (a task naming a *.ograf.json manifest) they are its actions: Update calls
// updateAction({data}), Play playAction({delta, goto, skipAnimation}), Next playAction({delta: 1}),
// Stop stopAction, Custom customAction({id, payload}); Call is refused by the graphic with a line.

#include <cstddef>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

// {5E2A9C41-7B3D-4A1F-9C62-0D8E4F1B7A35}
inline constexpr IID IID_IVqTitleActions{
    0x5E2A9C41, 0x7B3D, 0x4A1F, {0x9C, 0x62, 0x0D, 0x8E, 0x4F, 0x1B, 0x7A, 0x35}};

struct IVqTitleActions : IUnknown {
    static constexpr const IID& kIid = IID_IVqTitleActions;

    // E_INVALIDARG for a text over 1 MiB of UTF-8 or nesting more than 256 arrays and objects deep
    // (frame::kMaxJsonDepth), E_OUTOFMEMORY when 1024 actions wait already.
    virtual HRESULT Update(BSTR data, BOOL skipAnimation) = 0;
    // `step` < 0: no step to go to.
    virtual HRESULT Play(LONG delta, LONG step, BOOL skipAnimation) = 0;
    virtual HRESULT Next() = 0;
    virtual HRESULT Stop(BOOL skipAnimation) = 0;
    // E_INVALIDARG for a payload that is not one JSON value, or nests deeper than 256.
    virtual HRESULT Custom(BSTR id, BSTR payload) = 0;
    virtual HRESULT Reload() = 0;
    // E_INVALIDARG for a name that is not a path of plain identifiers ("a.b.c"), or of a function that
    // would run the text as script (frame::MakesScript: eval, setTimeout, location.assign, ...).
    virtual HRESULT Call(BSTR name, BSTR text) = 0;
    // The data a graphic's load() gets (one JSON value; an empty text: none, the defaults of the graphic's
    // schema), and that a plain page's update() gets once it has loaded, until an Update replaces it.
    // Kept across tasks. E_INVALIDARG for a text that is not JSON, over 1 MiB, or nesting deeper than 256.
    virtual HRESULT SetData(BSTR data) = 0;
    // How many of the actions asked of this element have been answered done, and how many otherwise
    // (failed, refused or lost, see common/action_answer.h), since the element was made. Each action is
    // counted once, when its answer comes; the graphic's load is one of them, replays are none.
    virtual HRESULT GetResults(LONG* done, LONG* failed) = 0;
    // The renderer's browser engine: "chromium", "qtwebengine", or an empty text for the renderer's own
    // default. Kept across tasks; taken at the next renderer launch (a restart included), never by a
    // renderer that runs. E_INVALIDARG for any other name.
    virtual HRESULT SetEngine(BSTR name) = 0;
    // The engine SetEngine set; an empty text when none was.
    virtual HRESULT GetEngine(BSTR* name) = 0;

    // One action in its line form (common/page_action.h: "update {...}", "play {\"delta\":1}", "next",
    // "custom ID [JSON]", "call NAME [TEXT]", ...), refused as the calls above refuse theirs (E_INVALIDARG
    // also for a line that holds no action). `id`: the number its answer will carry. Every action takes
    // an id when the element takes it, the calls above too; ids only grow, from 1.
    virtual HRESULT Ask(BSTR line, ULONGLONG* id) = 0;
    // The answers kept (the last kKeptAnswers) whose ids are above `after`, oldest first, as one JSON
    // array of answers (common/action_answer.h). Each answer is also told once as it comes, as a report of
    // the kind ReportKind::kAnswer (on the wire: the signal org.quenvar.Reports.Answer).
    virtual HRESULT GetAnswers(ULONGLONG after, BSTR* answers) = 0;
    // Where the page is to be brought back to, as a host kept it: a "begin" message (common/title_history.h)
    // with the data, the play state and step and the calls since. Taken as if the actions had been asked
    // of this element, so that the next renderer shows the page as it was, without animating in; no
    // answers come for them. E_INVALIDARG for a text that is not one JSON object within the bounds.
    virtual HRESULT SetHistory(BSTR history) = 0;
};

// How many answers an element keeps for GetAnswers.
inline constexpr std::size_t kKeptAnswers = 1024;
