#include "host/source/element_picture_source.h"

#include <unistd.h>

#include <mutex>
#include <optional>
#include <string_view>

#include "host/basics/host_event_names.h"
#include "host/source/element_actions.h"
#include "host/source/element_calls.h"
#include "host/source/element_reports.h"
#include "host/source/host_callback.h"
#include "host/source/server_watch.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "platform/com/remote/object_connection.h"
#include "platform/com/remote/proxy.h"
#include "platform/com/report_lines.h"
#include "platform/com/variant.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/element_class.h"
#include "plugin/element/frame_form.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "plugin/element/title_actions.h"
#include "plugin/element/title_offline.h"

namespace host {

namespace {

constexpr LONG kNotifyStop = 0;
constexpr LONG kNotifyStart = 4;

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw SourceError(Describe(hr, what), !Passing(hr));
}

// The element's properties by their names, so the host does not depend on their order.
LONG PropertyIndex(IVqExternalTitle& title, std::wstring_view name) {
    LONG count = 0;
    Check(title.get_PropertyCount(&count), "get_PropertyCount");
    for (LONG index = 0; index < count; ++index) {
        PropertyInfo info{};
        if (FAILED(title.GetPropertyInfo(index, &info))) continue;
        const bool found = info.name != nullptr && com::BstrView(info.name) == name;
        for (BSTR text : {info.name, info.displayName, info.description, info.category}) SysFreeString(text);
        VariantClear(&info.defaultValue);
        VariantClear(&info.values);
        if (found) return index;
    }
    throw SourceError("the element has no property " + platform::ToUtf8(name));
}

void SetProperty(IVqExternalTitle& title, std::wstring_view name, LONG value) {
    const std::string what = "setting " + platform::ToUtf8(name);
    Check(title.SetPropertyValue(PropertyIndex(title, name), com::Variant(value)), what.c_str());
}

// The calling thread in the multithreaded apartment for as long as the element is used from it.
class Apartment {
public:
    Apartment() : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~Apartment() {
        if (m_joined) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

private:
    bool m_joined;
};

std::wstring ElementName(IVqExternalTitle& title) {
    BSTR name = nullptr;
    if (FAILED(title.get_Name(&name)) || name == nullptr) return {};
    std::wstring text(com::BstrView(name));
    SysFreeString(name);
    return text;
}

void ShowOnStandardError(const std::string& line) {
    const std::string shown = "titlehost: element: " + line + "\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, shown.data(), shown.size());
}

// The message of an element's line "[tid:N]:<name>:TitleError <message>".
std::string LineMessage(const std::string& line) {
    constexpr std::string_view kEvent = ":TitleError ";
    const std::size_t at = line.find(kEvent);
    return at == std::string::npos ? line : line.substr(at + kEvent.size());
}

class ElementPictureSource final : public PictureSource {
public:
    ElementPictureSource(const ElementSettings& settings, const std::string& history) {
        m_callBack = com::MakeComObject<HostCallBack>();
        m_offline = settings.offline.has_value();
        if (m_offline) m_callBack->HoldPictures();
        if (settings.inProcess) {
            Check(element::CreateElement(IID_IVqExternalTitle, m_title.PutVoid()), "creating the element");
        } else {
            Check(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                                   m_title.PutVoid()),
                  "creating the element in the Quenvar server");
        }
        const ElementSettings::Show show = settings.showReport ? settings.showReport : ShowOnStandardError;
        if (!settings.inProcess) {
            m_connection = com::remote::ConnectionOf(m_title.Get());
            if (m_connection) m_watch.emplace(m_connection);
        }
        if (SUCCEEDED(m_title.As(m_actions)))
            m_channel = std::make_shared<ElementActions>(m_actions, m_connection);
        else
            m_actions.Reset();
        // The element tells its answers, and through the server also its lines: the server tells this host
        // those of its own element, and no one else's. In this process the lines are picked out of the
        // debugger output instead (m_reports), which the element writes them to as well.
        if (SUCCEEDED(m_title.As(m_lines)))
            m_lines->AdviseLines(
                [this, show, channel = m_channel, remote = !settings.inProcess](ReportKind kind,
                                                                                const std::string& text) {
                    if (kind == ReportKind::kAnswer) {
                        if (channel) channel->Told(text);
                    } else if (remote) {
                        {
                            std::lock_guard lock(m_lastLineMutex);
                            m_lastLine = LineMessage(text);
                        }
                        show(text);
                    }
                },
                &m_linesCookie);
        if (!settings.name.empty())
            Check(m_title->put_Name(com::MakeBstr(platform::FromUtf8(settings.name)).get()), "put_Name");
        // In this process the element's lines go to the debugger output, where they are picked out by name.
        if (settings.inProcess) m_reports.emplace(ElementName(*m_title.Get()), show);
        Check(m_title->Init(SIZE{1, 1}, m_callBack.Get(), TRUE, static_cast<WORD>(settings.language)),
              "Init");

        const frame::FrameGeometry& g = settings.geometry;
        SetProperty(*m_title.Get(), L"TopCrop", g.topCrop);
        SetProperty(*m_title.Get(), L"BottomCrop", g.bottomCrop);
        SetProperty(*m_title.Get(), L"LeftCrop", g.leftCrop);
        SetProperty(*m_title.Get(), L"RightCrop", g.rightCrop);
        SetProperty(*m_title.Get(), L"hFilter", settings.filters ? 1 : 0);
        SetProperty(*m_title.Get(), L"vFilter", settings.filters ? 1 : 0);
        Check(m_title->put_Size(SIZE{g.width, g.height}), "put_Size");
        // The element's grid and its least size may have snapped it.
        SIZE snapped{g.width, g.height};
        if (SUCCEEDED(m_title->get_Size(&snapped))) m_elementSize = {snapped.cx, snapped.cy};

        Check(m_title.As(m_runTime), "the run-time interface");
        Check(m_title.As(m_video), "the picture interface");
        const auto task = com::MakeBstr(platform::FromUtf8(settings.task));
        Check(m_runTime->put_Task(task.get()), "put_Task");
        Check(m_runTime->put_FramesPerSecond(settings.rate.PerSecond()), "put_FramesPerSecond");

        // The host's own event, by a name no other host uses. The element holds it from its Init on: the
        // name is then of no more use, and a host that is killed leaves nothing behind. Names that killed
        // hosts left before that moment go before a new one is made.
        RemoveStaleHostEventNames();
        const std::string eventName = NewHostEventName();
        m_event.emplace(platform::NamedEvent::Create(eventName));
        m_callBack->Attach(m_runTime.Get(), m_video.Get());
        Check(m_runTime->Init(com::MakeBstr(platform::FromUtf8(eventName)).get()), "run-time Init");
        m_event->RemoveName();
        // The data, the page's history and the engine before the start, so that the page never loads without
        // them.
        if (!settings.data.empty()) {
            if (!m_actions) throw SourceError("the element takes no data");
            Check(m_actions->SetData(com::MakeBstr(platform::FromUtf8(settings.data)).get()), "SetData");
        }
        if (!settings.engine.empty()) {
            if (!m_actions) throw SourceError("the element takes no engine");
            Check(m_actions->SetEngine(com::MakeBstr(platform::FromUtf8(settings.engine)).get()),
                  "SetEngine");
        }
        if (!history.empty()) {
            if (!m_actions) throw SourceError("the element takes no history");
            Check(m_actions->SetHistory(com::MakeBstr(platform::FromUtf8(history)).get()), "SetHistory");
        }
        if (settings.frameForm != 0) {
            com::ComPtr<IVqTitleFrameForm> form;
            if (SUCCEEDED(m_title.As(form)) && SUCCEEDED(form->SetFrameForm(settings.frameForm)))
                m_callBack->SetForm(settings.frameForm);
        }
        if (settings.offline) AskForOfflineRun(settings);
        m_running = true;
        Check(m_runTime->Notify(kNotifyStart, 0, 0), "Notify");
    }

    ~ElementPictureSource() override {
        m_callBack->Detach();
        // A server that stopped answering just now would hold each of the calls below to its deadline.
        if (m_connection && !m_connection->IsClosed() &&
            m_connection->Ping(ServerWatch::kPingDeadline) != platform::dbus::CallEnd::kReplied)
            m_connection->Close();
        if (m_runTime) {
            m_runTime->Notify(kNotifyStop, 0, 0);
            if (m_running) m_runTime->Uninit();
        }
        m_channel.reset();
        m_actions.Reset();
        if (m_lines) m_lines->UnadviseLines(m_linesCookie);
        m_lines.Reset();
        m_video.Reset();
        m_runTime.Reset();
        m_title.Reset();
        m_watch.reset();
    }

    // Pictures are taken with GetFrame as they are announced (see HostCallBack); the run loop shares the
    // latest one on its own clock. In an offline run each waits, announced, until the host takes it.
    std::uint64_t Announced() const override {
        return m_offline ? m_callBack->FramesAnnounced() : m_callBack->PicturesTaken();
    }
    bool WaitForAnnouncement(std::uint64_t after, std::chrono::milliseconds timeout) override {
        return m_callBack->WaitForAnnouncement(after, timeout);
    }
    // Each launch of the renderer is announced at once, with the region still empty, and invalidates the
    // whole picture; every further announcement is a picture the page painted. An offline run's
    // pictures are all the page's.
    std::uint64_t Painted() const override {
        if (m_offline) return m_callBack->PicturesTaken();
        const std::uint64_t launches = m_callBack->Invalidations();
        const std::uint64_t announced = m_callBack->FramesAnnounced();
        return announced > launches ? announced - launches : 0;
    }
    // The element's own size until its first picture has been taken.
    PictureSize FrameSize() override {
        if (!m_offline) {
            const PictureSize kept = m_callBack->KeptSize();
            return kept.width > 0 && kept.height > 0 ? kept : m_elementSize;
        }
        SIZE size{};
        if (FAILED(m_runTime->get_FrameSize(&size))) return {};
        return {size.cx, size.cy};
    }
    PullResult Pull(std::uint8_t* pixels, std::int64_t capacity) override {
        return m_offline ? m_callBack->TakeAnnounced(pixels, capacity)
                         : m_callBack->CopyKept(pixels, capacity);
    }
    std::shared_ptr<const Picture> Share() override {
        if (m_offline && !m_callBack->TakeAnnouncedKept()) return nullptr;
        return m_callBack->Kept();
    }

    // The element reports a renderer that cannot be started once per start request and then waits for
    // the next one: for a host that asked once, that report is final.
    std::string Problem() const override {
        std::string report;
        if (m_reports) {
            report = m_reports->Last();
        } else {
            std::lock_guard lock(m_lastLineMutex);
            report = m_lastLine;
        }
        if (report.starts_with("Error at execute")) return report;
        // An offline run cannot go on where it was in an element made anew.
        if (m_offline) {
            if (const std::string lost = Lost(); !lost.empty())
                return lost + ", and an offline run does not go on without it";
        }
        return {};
    }

    std::string Lost() const override { return m_watch ? m_watch->Lost() : std::string(); }

    std::shared_ptr<ActionChannel> Channel() const override { return m_channel; }

private:
    // The run, and the actions on its page time, before the element starts: picture 0 already sees an
    // action at 0.
    void AskForOfflineRun(const ElementSettings& settings) {
        com::ComPtr<IVqTitleOffline> offline;
        if (FAILED(m_title.As(offline))) throw SourceError("the element makes no offline runs");
        const frame::OfflineRun& run = *settings.offline;
        Check(
            offline->SetOffline(static_cast<LONG>(run.rateNumerator), static_cast<LONG>(run.rateDenominator),
                                static_cast<double>(run.startUs) / 1e6, static_cast<LONG>(run.pictures)),
            "SetOffline");
        for (const TimedAction& timed : settings.timedActions) {
            ULONGLONG id = 0;
            const auto line = com::MakeBstr(platform::FromUtf8(frame::ActionLine(timed.action)));
            Check(offline->AskAt(timed.seconds, line.get(), &id), "AskAt");
            if (settings.askedAt) settings.askedAt(id, timed.action.verb);
        }
    }

    Apartment m_apartment;
    // Before the element: it hears the element until the element is gone. In this process only: an
    // element in the server tells its lines through m_lines.
    std::optional<ElementReports> m_reports;
    std::shared_ptr<com::remote::ObjectConnection> m_connection;  // null in this process
    std::optional<ServerWatch> m_watch;
    com::ComPtr<IReportLines> m_lines;
    DWORD m_linesCookie = 0;
    mutable std::mutex m_lastLineMutex;
    std::string m_lastLine;  // the message of the element's last line, from the server
    com::ComPtr<HostCallBack> m_callBack;
    com::ComPtr<IVqExternalTitle> m_title;
    com::ComPtr<IVqTitleRunTime> m_runTime;
    com::ComPtr<IVqTitleVideoSource> m_video;
    com::ComPtr<IVqTitleActions> m_actions;       // null when the element takes no actions
    std::shared_ptr<ElementActions> m_channel;    // the same; the sender holds it too
    std::optional<platform::NamedEvent> m_event;  // the element holds it open until Uninit
    bool m_running = false;
    bool m_offline = false;       // pictures are held for the host: see HostCallBack::HoldPictures
    PictureSize m_elementSize{};  // as the element answered it, once set
};

}  // namespace

std::unique_ptr<PictureSource> MakeElementPictureSource(const ElementSettings& settings,
                                                        const std::string& history) {
    return std::make_unique<ElementPictureSource>(settings, history);
}

}  // namespace host
