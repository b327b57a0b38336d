#pragma once

// CVqTMExternalTitleBase: what every external title element object needs, whatever it shows: its COM
// identity, its binding to the host (callback, language, grid), its name and type, its size on the grid,
// its task and its property list. An element class derives from it and adds its own properties
// (TitleFinalConstruct) and its own picture source.
//
// Its run time: the host's event, held while the element runs, and the work thread, which ticks once per
// picture period, starts the picture source when one is due (WorkTick of the element class) and tells the
// host when a picture waits.
//
// Locks: m_lock guards the picture source (region, frame size, task) and is taken by whoever reads or
// changes them. m_stateLock guards the host-set fields (name, grid, size, location, the property list,
// the callback pointer) for the moment of one read or write; nothing is called while it is held, so it
// can be taken under m_lock and by error reports. m_bindLock makes one Init wait for another, so that
// the property list is built once and the callback registered once. m_runTimeLock does the same for the
// run-time Init and Uninit, which start and stop the thread; the thread never takes it. An element class
// may hold locks of its own below these: they are taken under m_lock, never the other way.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/report_lines.h"
#include "platform/com/report_listeners.h"
#include "platform/kernel/named_event.h"
#include "plugin/diagnostics/error_reporter.h"
#include "plugin/element/frame_form.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/snapped_size.h"
#include "plugin/element/title_actions.h"
#include "plugin/element/title_offline.h"
#include "plugin/element/title_property.h"
#include "plugin/link/work_thread_link.h"
#include "plugin/server/server_module.h"

namespace element {

class CVqTMExternalTitleBase;
using TitleObjectRoot = com::ComObject<CVqTMExternalTitleBase, IVqExternalTitle, ISupportErrorInfo,
                                       IVqTitleRunTime, IVqTitleVideoSource, IVqTitleAudioSource,
                                       IReportLines, IVqTitleActions, IVqTitleOffline, IVqTitleFrameForm>;

class CVqTMExternalTitleBase : public diagnostics::ErrorReporter, public TitleObjectRoot {
public:
    // Final construction, right after the constructor: aggregates the free-threaded marshaler, so that
    // the host's calls reach the element directly on any thread. Creation fails with its result.
    HRESULT FinalConstruct();

    // IMarshal, answered by the aggregated marshaler.
    void* QueryExtraInterface(REFIID iid);

    // IVqExternalTitle
    HRESULT Init(SIZE grid, IUnknown* pICallBack, BOOL flag, WORD language) override;
    HRESULT put_Name(BSTR name) override;
    HRESULT get_Name(BSTR* name) override;
    HRESULT get_TypeName(BSTR* name) override;
    HRESULT get_TypeDescription(BSTR* text) override;
    HRESULT get_ContractVersion(LONG* version) override;
    HRESULT get_PropertyCount(LONG* count) override;
    HRESULT GetPropertyInfo(LONG index, PropertyInfo* info) override;
    HRESULT GetPropertyValue(LONG index, VARIANT* value) override;
    HRESULT SetPropertyValue(LONG index, VARIANT value) override;
    HRESULT get_Size(SIZE* size) override;
    HRESULT put_Size(SIZE size) override;
    HRESULT put_Grid(SIZE grid) override;
    HRESULT put_Location(POINT location) override;
    HRESULT Hold() override;
    HRESULT Unhold() override;
    HRESULT GetIcon(IconBuffer* icon) override;

    // ISupportErrorInfo: S_OK for the four host-defined interfaces.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

    // IVqTitleRunTime. Init and Uninit here are the inner calls; the element class guards them. Notify
    // belongs to the element class, which knows when its picture source starts and stops.
    // Opens the host's event and starts the work thread.
    HRESULT Init(BSTR eventName) override;
    // Closes the host's event, stops the work thread and releases the picture source. Never fails.
    HRESULT Uninit() override;
    HRESULT get_Duration(LONG* frames) override;
    // The picture size while a picture source runs, else the element size.
    HRESULT get_FrameWidth(LONG* width) override;
    HRESULT get_FrameHeight(LONG* height) override;
    HRESULT get_Interlaced(LONG* interlaced) override;
    HRESULT get_FrameStep(LONG* step) override;
    HRESULT get_FileFilter(BSTR* filter) override;
    HRESULT get_Task(BSTR* task) override;
    HRESULT put_Task(BSTR task) override;
    // Fills in the natural size of a task (not known: 0) and, when the record has none, the task.
    HRESULT GetInfo(TaskInfo* pVal) override;
    HRESULT get_Position(LONG* frame) override;
    HRESULT GetMarker(LONG index, LONG* frame) override;
    HRESULT Rewind() override;
    // Taken by the work thread when it starts (see PictureRate); refused unless a finite rate above 0.
    HRESULT put_FramesPerSecond(double fps) override;
    HRESULT get_FrameSize(SIZE* size) override;
    HRESULT get_DroppedFrames(LONG* frames) override;

    // IVqTitleVideoSource; GetFrame belongs to the element class.
    HRESULT GetFrameDelay(LONG frame, LONG* delay) override;

    // IVqTitleAudioSource: no sound.
    HRESULT OpenAudio(LONG sampleRate, LONG channels, LONG sampleFormat, BOOL* enabled) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT ReadSamples(LONG position, LONG count, LONG channels, BYTE* samples, LONG* written) override;
    HRESULT SeekAudio(LONG position, LONG origin, LONG* newPosition) override;

    // IReportLines: every diagnostic line the element writes, also told to whoever holds it (a server
    // forwards them to the host that made the element).
    HRESULT AdviseLines(Listener listener, DWORD* cookie) override;
    HRESULT UnadviseLines(DWORD cookie) override;

    // IVqTitleActions: an element without a page has no actions (E_NOTIMPL).
    HRESULT Update(BSTR, BOOL) override { return E_NOTIMPL; }
    HRESULT Play(LONG, LONG, BOOL) override { return E_NOTIMPL; }
    HRESULT Next() override { return E_NOTIMPL; }
    HRESULT Stop(BOOL) override { return E_NOTIMPL; }
    HRESULT Custom(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT Reload() override { return E_NOTIMPL; }
    HRESULT Call(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT SetData(BSTR) override { return E_NOTIMPL; }
    HRESULT GetResults(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT SetEngine(BSTR) override { return E_NOTIMPL; }
    HRESULT GetEngine(BSTR*) override { return E_NOTIMPL; }
    HRESULT Ask(BSTR, ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetAnswers(ULONGLONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT SetHistory(BSTR) override { return E_NOTIMPL; }
    // IVqTitleOffline: nor offline runs.
    HRESULT SetOffline(LONG, LONG, double, LONG) override { return E_NOTIMPL; }
    HRESULT AskAt(double, BSTR, ULONGLONG*) override { return E_NOTIMPL; }
    // IVqTitleFrameForm: nor pictures of another form.
    HRESULT SetFrameForm(LONG) override { return E_NOTIMPL; }

    // The element's own operations.
    virtual IUnknown* GetControllingUnknown();
    // Builds the property list in the element language; called by Init while the list is empty.
    virtual HRESULT TitleFinalConstruct();
    // The element's part of the last Release, before the callback and the marshaler are let go.
    virtual void TitleFinalRelease();
    virtual HRESULT Reserved();
    // The type name (message 101) in the element language.
    virtual HRESULT GetType(std::wstring& type);
    virtual HRESULT SetName(const std::wstring& name);
    // The stored name; an element without one takes its type name and keeps it.
    HRESULT GetName(std::wstring& name) override;
    virtual HRESULT SetSize(SIZE size);
    virtual HRESULT GetSize(SIZE& size);
    // A new task invalidates the picture size until the picture source is started on it again.
    virtual HRESULT SetTask(const std::wstring& task);
    virtual HRESULT GetTask(std::wstring& task);

protected:
    explicit CVqTMExternalTitleBase(const CLSID& classId);
    ~CVqTMExternalTitleBase() override;

    // For TitleFinalConstruct: the list keeps what was appended even when building fails later.
    void AddProperty(std::unique_ptr<TitleProperty> property);
    // A new reference to the callback held since Init, or null.
    com::ComPtr<IVqTitleCallBack> CallBack() const;
    // The callback as its Global Interface Table entry gives it, for threads that did not call Init.
    com::ComPtr<IVqTitleCallBack> CallBackFromGlobalTable() const;

    using WorkLink = plugin::link::WorkThreadLink<CVqTMExternalTitleBase>;
    // One tick of the work thread: 0 when it has just started the picture source, 1 otherwise. The base
    // has no picture source.
    virtual LONG WorkTick();
    // Ticks on the beat of `framesPerSecond` (a PictureRate) until the thread is stopped or the element ends.
    // The thread holds the element during a tick only: after each one the element may be gone until `link`
    // holds it again.
    virtual void WorkLoop(double framesPerSecond, WorkLink& link);

    // The work thread. Start throws _com_error (reported) when there is one already or it cannot be made;
    // Stop waits for it at most 5 s and then lets it go: from then on it cannot reach the element.
    void StartFifoThread();
    void StopFifoThread();
    // The rate the element's pictures keep to, the tick's and the renderer's alike: the host's rate
    // brought into the range both programs share, as the work thread took it when it started, so that a
    // rate set while it runs changes neither the tick nor a renderer started meanwhile until the next
    // start. With no thread, the host's rate as it stands.
    double PictureRate() const;
    // Whether the running renderer makes an offline run: the work thread then looks for pictures as often
    // as it can instead of once a period.
    virtual bool MakesOfflineRun() const { return false; }
    // Tells whoever holds the element one report (see IReportLines).
    void TellReport(ReportKind kind, const std::string& text);
    // FrameReady through the Global Interface Table; nothing when there is no callback.
    void NotifyFrameReady();
    // Ends the picture source and releases what it used; called with m_lock held.
    virtual void ReleaseRenderer();

private:
    friend TitleObjectRoot;

    void FinalRelease() override;
    void TellLine(std::wstring_view line) override;
    static void WorkThread(std::shared_ptr<WorkLink> link);
    // What Uninit and the last release without Uninit do: event, thread, picture source.
    void EndRunTime() noexcept;
    HRESULT CreateGITEntry(IUnknown* pICallBack, std::atomic<DWORD>& cookie);
    TitleProperty* FindProperty(LONG index) const;
    HRESULT RefusePropertyIndex();

    // Declared first, so that the element holds the server for as long as any part of it exists.
    server::ServerLock m_serverLock;
    com::ReportListeners m_reportListeners;

    mutable std::mutex m_stateLock;
    std::mutex m_bindLock;

protected:
    com::ComPtr<IGlobalInterfaceTable> m_git;
    HRESULT m_gitResult;
    com::ComPtr<IUnknown> m_pUnkMarshaler;
    std::vector<std::unique_ptr<TitleProperty>> m_properties;  // m_stateLock
    std::wstring m_name;                                       // m_stateLock
    SIZE m_grid{2, 2};                                         // m_stateLock; always even
    SnappedSize m_size{m_grid};                                // m_stateLock
    POINT m_location{0, 0};                                    // m_stateLock; kept for the host only
    com::ComPtr<IVqTitleCallBack> m_pCallBack;                 // m_stateLock
    std::atomic<DWORD> m_callBackCookie{0};                    // 0: not registered
    std::atomic<bool> m_hostFlag{false};                       // the host's Init flag; kept, not read
    std::atomic<LONG> m_holdFlag{0};                           // kept for the host, not read
    std::atomic<double> m_framesPerSecond{25.0};
    std::atomic<double> m_threadRate{0};    // PictureRate() of the running work thread; 0 without one
    std::wstring m_task;                    // m_lock
    std::atomic<LONG> m_restartPending{1};  // the picture source must be (re)started
    SIZE m_frameSize{0, 0};                 // m_lock; (0, 0): not known yet

    std::mutex m_runTimeLock;
    std::optional<platform::NamedEvent> m_hostEvent;  // m_runTimeLock; held from Init to Uninit
    std::shared_ptr<WorkLink> m_workLink;             // m_runTimeLock; null when there is no thread
    std::thread m_thread;                             // m_runTimeLock
    const DWORD m_threadApartment = COINIT_MULTITHREADED;
    // Re-entrant, as the operating system's critical section is: the picture source's work under it calls
    // element operations that take it again.
    mutable std::recursive_mutex m_lock;
};

}  // namespace element
