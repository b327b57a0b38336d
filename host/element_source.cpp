#include "host/element_source.h"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

#include "host/element_reports.h"
#include "host/host_callback.h"
#include "host/host_event_names.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/element_class.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"

namespace host {

namespace {

constexpr LONG kNotifyStop = 0;
constexpr LONG kNotifyStart = 4;

// The text of the calling thread's error information, or the code when there is none.
std::string Describe(HRESULT hr, const char* what) {
    com::ComPtr<IErrorInfo> record;
    std::string text;
    if (GetErrorInfo(0, record.Put()) == S_OK && record) {
        BSTR description = nullptr;
        if (SUCCEEDED(record->GetDescription(&description)) && description != nullptr) {
            text = platform::ToUtf8(com::BstrView(description));
            SysFreeString(description);
        }
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return std::string(what) + " failed (" + code + ")" + (text.empty() ? "" : ": " + text);
}

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw SourceError(Describe(hr, what));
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

class ElementPictureSource final : public PictureSource {
public:
    explicit ElementPictureSource(const ElementSettings& settings) {
        m_callBack = com::MakeComObject<HostCallBack>();
        if (settings.inProcess) {
            Check(element::CreateElement(IID_IVqExternalTitle, m_title.PutVoid()), "creating the element");
        } else {
            Check(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                                   m_title.PutVoid()),
                  "creating the element in the Quenvar server");
        }
        if (!settings.name.empty())
            Check(m_title->put_Name(com::MakeBstr(platform::FromUtf8(settings.name)).get()), "put_Name");
        m_reports.emplace(ElementName(*m_title.Get()),
                          settings.showReport ? settings.showReport : ShowOnStandardError);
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
        m_running = true;
        Check(m_runTime->Notify(kNotifyStart, 0, 0), "Notify");
    }

    ~ElementPictureSource() override {
        m_callBack->Detach();
        if (m_runTime) {
            m_runTime->Notify(kNotifyStop, 0, 0);
            if (m_running) m_runTime->Uninit();
        }
        m_video.Reset();
        m_runTime.Reset();
        m_title.Reset();
    }

    // Pictures are taken with GetFrame as they are announced (see HostCallBack); the run loop copies the
    // latest one on its own clock.
    std::uint64_t Announced() const override { return m_callBack->PicturesTaken(); }
    // Each launch of the renderer is announced at once, with the region still empty, and invalidates the
    // whole picture; every further announcement is a picture the page painted.
    std::uint64_t Painted() const override {
        const std::uint64_t launches = m_callBack->Invalidations();
        const std::uint64_t announced = m_callBack->FramesAnnounced();
        return announced > launches ? announced - launches : 0;
    }
    PictureSize FrameSize() override { return m_callBack->KeptSize(); }
    PullResult Pull(std::uint8_t* pixels, std::int64_t capacity) override {
        return m_callBack->CopyKept(pixels, capacity);
    }
    bool ReadPicture(const std::function<void(const Picture&)>& read) override {
        return m_callBack->ReadKept(read);
    }

    // The element reports a renderer that cannot be started once per start request and then waits for
    // the next one: for a host that asked once, that report is final.
    std::string Problem() const override {
        const std::string report = m_reports->Last();
        return report.starts_with("Error at execute") ? report : std::string();
    }

private:
    Apartment m_apartment;
    // Before the element: it hears the element until the element is gone. In this process only: an
    // element in the server reports to the server's standard error.
    std::optional<ElementReports> m_reports;
    com::ComPtr<HostCallBack> m_callBack;
    com::ComPtr<IVqExternalTitle> m_title;
    com::ComPtr<IVqTitleRunTime> m_runTime;
    com::ComPtr<IVqTitleVideoSource> m_video;
    std::optional<platform::NamedEvent> m_event;  // the element holds it open until Uninit
    bool m_running = false;
};

}  // namespace

std::unique_ptr<PictureSource> StartElementSource(const ElementSettings& settings) {
    return std::make_unique<ElementPictureSource>(settings);
}

}  // namespace host
