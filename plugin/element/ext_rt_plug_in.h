#pragma once

// CVqTMExtRTPlugIn: the web-page element. It adds to the base the seven properties a page needs on air
// (the two smoothing filters, the autostart switch and the four crop margins) and its picture source: a
// renderer process that paints the page into a frame region, started by the work thread when the host has
// asked for a start and a (re)start is pending, watched by it, started again on a fresh region when it
// ends by itself, and read by GetFrame.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/frame_region.h"
#include "common/offline_run.h"
#include "platform/kernel/process.h"
#include "plugin/element/external_title_base.h"
#include "plugin/link/action_channel.h"
#include "plugin/link/answer_record.h"
#include "plugin/link/frame_section.h"
#include "plugin/link/restart_pacing.h"

namespace element {

class CVqTMExtRTPlugIn : public CVqTMExternalTitleBase {
protected:
    // The element's state, by the lock that guards it. Locks are taken in this order, never the other way:
    // m_lock (the base's: the picture source), then the action channel's own.
    //
    // Thread safe without a lock: written by the host's property calls and read by the picture hand-over,
    // the start rule and the launch on other threads; each is one 32-bit value, written whole.
    std::atomic<LONG> m_hFilter{1};
    std::atomic<LONG> m_vFilter{1};
    std::atomic<BYTE> m_startRequested{0};
    std::atomic<LONG> m_autoStart{1};
    std::atomic<LONG> m_topCrop{0};
    std::atomic<LONG> m_bottomCrop{0};
    std::atomic<LONG> m_leftCrop{0};
    std::atomic<LONG> m_rightCrop{0};
    std::atomic<LONG> m_frameForm{0};  // frame::FrameForm's flags

    // m_lock: the current region and renderer.
    std::wstring m_sectionName;
    std::int32_t m_sectionSize = 0;
    std::optional<plugin::link::FrameSection> m_section;
    frame::FrameHeader* m_regionHeader = nullptr;  // null when there is no region
    platform::Process m_renderer;
    std::vector<std::uint8_t> m_scratch;   // the filters' working lines, kept between pictures
    std::vector<std::uint8_t> m_smoothed;  // a smoothed picture on its way into another form
    plugin::link::RestartPacing m_restartPacing;
    std::optional<std::chrono::steady_clock::time_point> m_restartAt;  // a restart after an end
    std::string m_engine;                                              // empty: the default
    std::optional<frame::OfflineRun> m_offline;                        // asked for: taken at the next launch
    std::optional<frame::OfflineRun> m_offlineRun;                     // the running renderer's
    bool m_offlineAnnounced = false;         // the picture in the region was announced
    std::atomic<bool> m_runsOffline{false};  // m_offlineRun is set: read by the work thread
    std::int64_t m_offlineTaken = 0;         // its run's pictures taken, those of earlier renderers too

    // Their own locks: the answers had so far, and the actions on their way (its thread writes them to
    // the renderer and reads its answers; it is ended first, as it tells m_answers).
    plugin::link::AnswerRecord m_answers;
    plugin::link::ActionChannel m_channel;

public:
    CVqTMExtRTPlugIn();

    HRESULT TitleFinalConstruct() override;

    // IVqTitleRunTime: the guarded outer calls of the base's Init, Uninit and GetInfo, and the host's
    // state notifications (4: start; 2: start when AutoStart is 1; 0: stop when AutoStart is 0).
    HRESULT Init(BSTR eventName) override;
    HRESULT Uninit() override;
    HRESULT GetInfo(TaskInfo* pVal) override;
    HRESULT Notify(LONG state, LONG reserved1, LONG reserved2) override;

    // IVqTitleVideoSource: copies the region's picture into `pixels`. Returns 0 after a copy, 1 when there
    // is no region (the buffer is zeroed), 64 when the buffer is smaller than the picture or when the
    // renderer holds the frame lock past its wait (nothing is touched, and the picture stays announced),
    // E_OUTOFMEMORY when the filters' working lines cannot be had (nothing is touched either).
    HRESULT GetFrame(LONG capacity, LONG* width, LONG* height, LONG* alpha, LONG* flag,
                     BYTE* pixels) override;

    // Refuses a task too long for the renderer's command line (E_INVALIDARG, with error information);
    // the task in place stays.
    HRESULT SetTask(const std::wstring& task) override;

    // IVqTitleActions: checked, numbered, queued in order and written to the renderer at once by the
    // action channel; kept while no renderer runs; answered lost when a new task drops them or the renderer
    // that had them ends before it answers.
    HRESULT Update(BSTR data, BOOL skipAnimation) override;
    HRESULT Play(LONG delta, LONG step, BOOL skipAnimation) override;
    HRESULT Next() override;
    HRESULT Stop(BOOL skipAnimation) override;
    HRESULT Custom(BSTR id, BSTR payload) override;
    HRESULT Reload() override;
    HRESULT Call(BSTR name, BSTR text) override;
    HRESULT SetData(BSTR data) override;
    HRESULT GetResults(LONG* done, LONG* failed) override;
    // The engine every renderer from the next launch on is started with.
    HRESULT SetEngine(BSTR name) override;
    HRESULT GetEngine(BSTR* name) override;
    HRESULT Ask(BSTR line, ULONGLONG* id) override;
    HRESULT GetAnswers(ULONGLONG after, BSTR* answers) override;
    HRESULT SetHistory(BSTR history) override;
    // IVqTitleOffline: a renderer that ends within a run is followed by one that goes on from the next
    // picture the host has not taken.
    HRESULT SetOffline(LONG rateNumerator, LONG rateDenominator, double startSeconds, LONG pictures) override;
    HRESULT AskAt(double seconds, BSTR line, ULONGLONG* id) override;
    bool MakesOfflineRun() const override;
    // IVqTitleFrameForm.
    HRESULT SetFrameForm(LONG form) override;

    // The only way a property reaches its field. Crop margins keep max(value, 0) and have no upper cap;
    // the switches keep what they are given.
    virtual HRESULT SetTopCrop(LONG value);
    virtual HRESULT GetTopCrop(LONG* value);
    virtual HRESULT SetBottomCrop(LONG value);
    virtual HRESULT GetBottomCrop(LONG* value);
    virtual HRESULT SetLeftCrop(LONG value);
    virtual HRESULT GetLeftCrop(LONG* value);
    virtual HRESULT SetRightCrop(LONG value);
    virtual HRESULT GetRightCrop(LONG* value);
    virtual HRESULT SetHFilter(LONG value);
    virtual HRESULT GetHFilter(LONG* value);
    virtual HRESULT SetVFilter(LONG value);
    virtual HRESULT GetVFilter(LONG* value);
    virtual HRESULT SetAutoStart(LONG value);
    virtual HRESULT GetAutoStart(LONG* value);

protected:
    ~CVqTMExtRTPlugIn() override;

    // One beat of the work thread, in its steps: watch the renderer, launch one when a (re)start is due,
    // else announce a new picture.
    LONG WorkTick() override;
    // The launch step: none when no (re)start is pending, else the tick's result.
    std::optional<LONG> LaunchWhenDue();
    // The announce step: tells the host when the renderer has marked a new picture.
    void AnnounceNewPicture();
    // Takes the region's names away once the renderer has proved it has them open; m_lock held.
    void LetRegionNamesGo();
    // Takes the start request; when there is one, ends the current renderer and releases its region, then
    // makes a new region for the element's size and crops and starts a renderer on it with the task. S_OK
    // when it runs, S_FALSE when no start was asked for, kNoTask when the task is empty (nothing runs, the
    // start request stays for the next task). Runs on the work thread.
    HRESULT LaunchRenderer();
    static constexpr HRESULT kNoTask = MAKE_HRESULT(0, FACILITY_ITF, 0x200);
    // Ends the renderer, releases its region and forgets a restart that waits; m_lock held.
    void ReleaseRenderer() override;
    // A renderer that ended by itself is reported, its region released, and a new start requested once
    // the pause the pacing gives is over. Runs on the work thread.
    void WatchRenderer();
    // The region's picture into `destination`, smoothed as the filters say, and the picture's mark
    // cleared; m_lock held. kFrameBusy when the renderer held the frame lock past the wait: nothing is
    // copied and the mark stays.
    HRESULT CopyFrame(BYTE* destination);
    // Checks and queues one action for the page; `id` (may be null) gets its number.
    HRESULT QueueAction(const frame::PageAction& action, ULONGLONG* id,
                        std::optional<std::int64_t> atUs = std::nullopt);
    // One answer of the page's: kept and told to the listeners.
    void TakeAnswer(const frame::ActionAnswer& answer);
    static constexpr HRESULT kFrameBusy = 64;
};

}  // namespace element
