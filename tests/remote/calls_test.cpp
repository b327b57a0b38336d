// Every method of the element answers the same across the connection as in the host's own process:
// results, values, and the error information of failures, in English and in Russian. And the host may
// call the element from inside its callback, as title engines do.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/offline_run.h"
#include "common/page_action.h"
#include "common/renderer_command_line.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_table.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/report_lines.h"
#include "platform/com/safearray.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/element_class.h"
#include "plugin/element/frame_form.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "plugin/element/title_actions.h"
#include "plugin/element/title_offline.h"
#include "plugin/remote/picture_buffer.h"
#include "plugin/remote/shared_frame_buffer.h"
#include "tests/support/apartment.h"
#include "tests/support/local_server.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/view_picture.h"

namespace {

using namespace std::chrono_literals;

using testing_support::Apartment;

// For the tests that only need a callback to bind an element: it accepts each notice and does
// nothing, so it neither calls back into the element nor holds up its thread.
class QuietCallBack final : public com::ComObject<QuietCallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG) override { return S_OK; }
    HRESULT StateChanged(LONG) override { return S_OK; }
    HRESULT FrameReady() override { return S_OK; }
};

// A null string gives (null) and an empty one gives '', so a transcript shows a difference between
// the two that a host could see. The string stays the caller's to free.
std::string Text(BSTR text) {
    if (text == nullptr) return "(null)";
    // Appended: GCC 12 at -O3 takes `"'" + text` for an overlapping copy (-Wrestrict, a false alarm).
    std::string quoted = "'";
    quoted += platform::ToUtf8(com::BstrView(text));
    quoted += '\'';
    return quoted;
}

// Writes the type's number, then the value for a LONG, a string or an array: a LONG of 5 becomes
// "vt=3:5". Another type shows its number alone, so the double 2.5 is just "vt=5:".
std::string Describe(const VARIANT& value) {
    std::ostringstream out;
    out << "vt=" << value.vt << ":";
    if (value.vt == VT_I4) out << value.lVal;
    if (value.vt == VT_BSTR) out << Text(value.bstrVal);
    if ((value.vt & VT_ARRAY) != 0 && value.parray != nullptr) {
        // These starting bounds describe an empty array, so the loop does not run if the bounds
        // cannot be read.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        for (LONG k = lower; k <= upper; ++k) {
            if (value.vt == (VT_ARRAY | VT_BSTR)) {
                BSTR text = nullptr;
                // SafeArrayGetElement makes a copy of a string element, which has to be freed
                // here; the array keeps its own.
                SafeArrayGetElement(value.parray, &k, &text);
                out << Text(text) << ",";
                SysFreeString(text);
            } else {
                // Arrays that do not hold strings are read as LONGs, so their elements must fit in
                // four bytes.
                LONG number = 0;
                SafeArrayGetElement(value.parray, &k, &number);
                out << number << ",";
            }
        }
    }
    return out.str();
}

// The calling thread's error information, taken.
std::string ErrorText() {
    // GetErrorInfo also clears the thread's error object. A second call for the same failure
    // therefore finds nothing, and the text has to be taken before another failing call replaces
    // it.
    com::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "no error information";
    BSTR source = nullptr, description = nullptr;
    info->GetSource(&source);
    info->GetDescription(&description);
    std::string text = "source " + Text(source) + " description " + Text(description);
    SysFreeString(source);
    SysFreeString(description);
    return text;
}

// Four interfaces of one object. The title is obtained first, by whichever way the element is
// made, and Query fills in the others from it.
struct Element {
    com::ComPtr<IVqExternalTitle> title;
    com::ComPtr<IVqTitleRunTime> runTime;
    com::ComPtr<IVqTitleVideoSource> video;
    com::ComPtr<IVqTitleAudioSource> audio;
};

// What each method answers, one line per call, in a fixed order of calls.
std::vector<std::string> Transcript(const Element& e, WORD language) {
    std::vector<std::string> lines;
    // A failed call also gets its error text, read at once, while the thread's error object is
    // still that call's. Nothing is asserted here: the lines only have to be equal for the two
    // elements, whatever they say.
    const auto record = [&](const std::string& call, HRESULT hr, const std::string& results = "") {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        lines.push_back(call + " -> " + code + " " + results + (FAILED(hr) ? " " + ErrorText() : ""));
    };
    // Values that an answer is unlikely to have, so that an output left unwritten shows in the
    // line. Number and size are reused from call to call; as the order is fixed, what is left over
    // is the same for both elements.
    LONG number = -7;
    BSTR text = nullptr;
    SIZE size{-1, -1};
    // Clearing the pointer after the free keeps a later call that writes nothing from showing, or
    // freeing, the previous string again.
    const auto takeText = [&] {
        const std::string result = Text(text);
        SysFreeString(text);
        text = nullptr;
        return result;
    };

    IVqExternalTitle& t = *e.title.Get();
    {
        // The result is stored before record is called, here and below, because the order in which
        // arguments are evaluated is not fixed: takeText could otherwise run before the call that
        // fills the text.
        const HRESULT hr = t.get_TypeName(&text);
        record("get_TypeName", hr, takeText());
    }
    {
        const HRESULT hr = t.get_TypeDescription(&text);
        record("get_TypeDescription", hr, takeText());
    }
    {
        const HRESULT hr = t.get_ContractVersion(&number);
        record("get_ContractVersion", hr, std::to_string(number));
    }
    {
        const HRESULT hr = t.get_PropertyCount(&number);
        record("get_PropertyCount before Init", hr, std::to_string(number));
    }
    const auto callBack = com::MakeComObject<QuietCallBack>();
    // Three calls in this order: refused or not without a callback, then bound, then bound a
    // second time. The language passed in is what the later names, descriptions and error texts
    // depend on.
    record("Init without a callback", t.Init(SIZE{4, 4}, nullptr, TRUE, language));
    record("Init", t.Init(SIZE{7, 3}, callBack.Get(), TRUE, language));
    record("Init again", t.Init(SIZE{7, 3}, callBack.Get(), TRUE, language));
    {
        const HRESULT hr = t.get_Name(&text);
        record("get_Name unnamed", hr, takeText());
    }
    // Letters beyond ASCII, a check mark and Cyrillic, so that a text damaged by a conversion on
    // the way there or back differs from the local one.
    record("put_Name", t.put_Name(com::MakeBstr(L"Str\u00f6m \u2713 \u0442\u0438\u0442\u0440").get()));
    {
        const HRESULT hr = t.get_Name(&text);
        record("get_Name", hr, takeText());
    }
    {
        const HRESULT hr = t.get_PropertyCount(&number);
        record("get_PropertyCount", hr, std::to_string(number));
    }
    // The range begins below zero, so that an index no property can have is asked for too, in the
    // description as well as in the value.
    for (LONG index = -1; index <= 7; ++index) {
        PropertyInfo info{};
        const HRESULT hr = t.GetPropertyInfo(index, &info);
        std::string results;
        if (SUCCEEDED(hr)) {
            results = std::to_string(info.index) + " " + std::to_string(info.kind) + " " + Text(info.name) +
                      " " + Text(info.displayName) + " " + Text(info.description) + " " +
                      Text(info.category) + " " + Describe(info.defaultValue) + " " + Describe(info.values) +
                      " " + std::to_string(info.flags);
            // On success the four strings and both variants belong to the caller, and they are
            // released only after the line has been made from them.
            for (BSTR field : {info.name, info.displayName, info.description, info.category})
                SysFreeString(field);
            VariantClear(&info.defaultValue);
            VariantClear(&info.values);
        }
        record("GetPropertyInfo " + std::to_string(index), hr, results);
        com::Variant value;
        const HRESULT got = t.GetPropertyValue(index, &value);
        record("GetPropertyValue " + std::to_string(index), got, SUCCEEDED(got) ? Describe(value) : "");
    }
    struct Setting {
        LONG index;
        com::Variant value;
    };
    // One setting of each sort: a plain number, a number as text with spaces around it, a text
    // that is no number, an index far out of range, a double, and a negative number.
    std::vector<Setting> settings(6);
    settings[0] = {1, com::Variant(5)};
    settings[1].index = 2, settings[1].value.vt = VT_BSTR,
    settings[1].value.bstrVal = SysAllocString(L" 12 ");
    settings[2].index = 3, settings[2].value.vt = VT_BSTR, settings[2].value.bstrVal = SysAllocString(L"abc");
    settings[3] = {99, com::Variant(1)};
    settings[4].index = 4, settings[4].value.vt = VT_R8, settings[4].value.dblVal = 2.5;
    settings[5] = {0, com::Variant(-3)};
    for (const Setting& setting : settings) {
        record("SetPropertyValue " + std::to_string(setting.index) + " " + Describe(setting.value),
               t.SetPropertyValue(setting.index, setting.value));
        // Read back whether or not the setting was accepted, which shows both a converted value
        // and that a refusal left the old one in place.
        com::Variant value;
        const HRESULT got = t.GetPropertyValue(setting.index, &value);
        record("  then GetPropertyValue", got, SUCCEEDED(got) ? Describe(value) : "");
    }
    record("put_Size", t.put_Size(SIZE{721, 403}));
    {
        const HRESULT hr = t.get_Size(&size);
        record("get_Size", hr, std::to_string(size.cx) + "x" + std::to_string(size.cy));
    }
    // The grid is set between two sizes: 721x403 is no multiple of 10, and 3x3 is smaller than one
    // cell. What the element makes of them is recorded, not presumed.
    record("put_Grid", t.put_Grid(SIZE{10, 10}));
    record("put_Size 3x3", t.put_Size(SIZE{3, 3}));
    {
        const HRESULT hr = t.get_Size(&size);
        record("get_Size", hr, std::to_string(size.cx) + "x" + std::to_string(size.cy));
    }
    record("put_Location", t.put_Location(POINT{5, -6}));
    record("Hold", t.Hold());
    record("Unhold", t.Unhold());
    // Filled with a pattern beforehand, so that bytes the element leaves alone count in the sum
    // too. The sum wraps around as unsigned arithmetic does, and it depends on the order of the
    // bytes as well as on their values.
    std::vector<BYTE> icon(256 * 4, 0xEE);
    IconBuffer buffer{256, icon.data()};
    const HRESULT iconResult = t.GetIcon(&buffer);
    unsigned sum = 0;
    for (const BYTE b : icon) sum = sum * 31 + b;
    record("GetIcon", iconResult, std::to_string(sum));
    // A different size with the same memory behind it, which is large enough for either call.
    IconBuffer wrong{10, icon.data()};
    record("GetIcon 10", t.GetIcon(&wrong));

    IVqTitleRunTime& r = *e.runTime.Get();
    {
        const HRESULT hr = r.get_Duration(&number);
        record("get_Duration", hr, std::to_string(number));
    }
    {
        const HRESULT hr = r.get_FrameWidth(&number);
        record("get_FrameWidth", hr, std::to_string(number));
    }
    {
        const HRESULT hr = r.get_FrameHeight(&number);
        record("get_FrameHeight", hr, std::to_string(number));
    }
    {
        const HRESULT hr = r.get_Interlaced(&number);
        record("get_Interlaced", hr, std::to_string(number));
    }
    {
        const HRESULT hr = r.get_FrameStep(&number);
        record("get_FrameStep", hr, std::to_string(number));
    }
    {
        const HRESULT hr = r.get_FileFilter(&text);
        record("get_FileFilter", hr, takeText());
    }
    {
        const HRESULT hr = r.get_Task(&text);
        record("get_Task empty", hr, takeText());
    }
    // Quotes, a comma and an equals sign must come back unchanged from get_Task.
    record("put_Task", r.put_Task(com::MakeBstr(L"fake:paints=1,stay \"quoted\"").get()));
    {
        const HRESULT hr = r.get_Task(&text);
        record("get_Task", hr, takeText());
    }
    // The numbers start out nonzero and different from one another, so that it shows whether the
    // call writes them. The text starts out null, and what the element puts there is freed below.
    TaskInfo info{32, nullptr, 5, 6, 7};
    const HRESULT infoResult = r.GetInfo(&info);
    record("GetInfo", infoResult,
           Text(info.task) + " " + std::to_string(info.width) + std::to_string(info.height) +
               std::to_string(info.extra));
    SysFreeString(info.task);
    const com::UniqueBstr preset = com::MakeBstr(L"mine");
    // Here the host has already put a text in. The pointers are compared, not the letters, so a
    // copy with the same contents would count as replaced.
    TaskInfo kept{32, preset.get(), 5, 6, 7};
    const HRESULT presetResult = r.GetInfo(&kept);
    record("GetInfo preset", presetResult, kept.task == preset.get() ? "kept" : "replaced");
    record("GetInfo null", r.GetInfo(nullptr));
    {
        const HRESULT hr = r.get_Position(&number);
        record("get_Position", hr, std::to_string(number));
    }
    {
        const HRESULT hr = r.GetMarker(3, &number);
        record("GetMarker", hr, std::to_string(number));
    }
    record("Rewind", r.Rewind());
    // A rate of zero comes before a usable one, so the transcript holds the answers to both.
    record("put_FramesPerSecond 0", r.put_FramesPerSecond(0));
    record("put_FramesPerSecond 50", r.put_FramesPerSecond(50));
    record("Notify 9", r.Notify(9, 1, 2));
    {
        const HRESULT hr = r.get_FrameSize(&size);
        record("get_FrameSize", hr, std::to_string(size.cx) + "x" + std::to_string(size.cy));
    }
    {
        const HRESULT hr = r.get_DroppedFrames(&number);
        record("get_DroppedFrames", hr, std::to_string(number));
    }
    // An empty event name and one that no event has. Neither call is given an event to signal, and
    // Uninit then follows without a run.
    record("Init empty", r.Init(com::MakeBstr(L"").get()));
    record("Init missing event", r.Init(com::MakeBstr(L"no-such-event-anywhere").get()));
    record("Uninit", r.Uninit());

    IVqTitleVideoSource& v = *e.video.Get();
    {
        const HRESULT hr = v.GetFrameDelay(1, &number);
        record("GetFrameDelay", hr, std::to_string(number));
    }
    // Room for 16 pixels, filled with nonzero bytes. The count of zero bytes, 0 to 64, then tells
    // how much of the buffer was cleared or left alone when there is no picture to give.
    std::vector<BYTE> pixels(16 * 4, 0xAB);
    LONG width = -1, height = -1, alpha = -1, flag = -1;
    const HRESULT frame = v.GetFrame(16, &width, &height, &alpha, &flag, pixels.data());
    record("GetFrame without a region", frame,
           std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(alpha) + " " +
               std::to_string(flag) + " " + std::to_string(std::count(pixels.begin(), pixels.end(), 0)));

    IVqTitleAudioSource& a = *e.audio.Get();
    // TRUE beforehand, so that an answer of FALSE can only have been written by the call.
    BOOL enabled = TRUE;
    {
        const HRESULT hr = a.OpenAudio(48000, 2, 1, &enabled);
        record("OpenAudio", hr, std::to_string(enabled));
    }
    record("SetVolume", a.SetVolume(3));
    BYTE sample = 0;
    record("ReadSamples", a.ReadSamples(0, 1, 2, &sample, &number));
    // The buffer is missing while the other outputs are there, so the refusal can be put down to
    // the buffer alone.
    record("ReadSamples without a buffer", a.ReadSamples(0, 1, 2, nullptr, &number));
    record("SeekAudio", a.SeekAudio(1, 0, &number));
    return lines;
}

// Needs the title to be set. It stops at the first interface that cannot be had, and the ones
// after it stay empty.
HRESULT Query(Element& e) {
    if (const HRESULT hr = e.title.As(e.runTime); FAILED(hr)) return hr;
    if (const HRESULT hr = e.title.As(e.video); FAILED(hr)) return hr;
    return e.title.As(e.audio);
}

// A new element in the server with its interfaces, bound to `callBack` and sized.
HRESULT MakeBoundElement(Element& e, IVqTitleCallBack* callBack, SIZE size) {
    if (const HRESULT hr = CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER,
                                            IID_IVqExternalTitle, e.title.PutVoid());
        FAILED(hr))
        return hr;
    if (const HRESULT hr = Query(e); FAILED(hr)) return hr;
    // The element is bound first, at 2x2, and then resized, so the size that counts goes through
    // put_Size. Each step returns its own failure, and the caller sees which code it was.
    if (const HRESULT hr = e.title->Init(SIZE{2, 2}, callBack, TRUE, 0x0409); FAILED(hr)) return hr;
    return e.title->put_Size(size);
}

// An element in a server whose renderer is the fake one, which writes each action it is given as a line
// of a file: what crossed the wire, as the renderer got it.
struct RecordingRenderer {
    // The order of the members matters. The server's folder is needed for the path of the file,
    // and both variables must be set before the first activation starts the server, which copies
    // the environment. Destruction runs backwards: the element is released first, the apartment is
    // left last.
    const Apartment apartment;
    const testing_support::ScopedLocalServer server;
    const testing_support::ScopedEnvironmentValue renderer{"QUENVAR_RENDERER", FAKE_RENDERER_PATH};
    const std::filesystem::path received = server.Folder() / "actions";
    const testing_support::ScopedEnvironmentValue record{"FAKE_RENDERER_ACTIONS", received.string()};
    const com::ComPtr<QuietCallBack> callBack = com::MakeComObject<QuietCallBack>();
    Element e;

    // A bound element whose task keeps the fake renderer running.
    HRESULT Bind() {
        // Binding starts no renderer, so a test can give actions between Bind and Start.
        if (const HRESULT hr = MakeBoundElement(e, callBack.Get(), SIZE{64, 40}); FAILED(hr)) return hr;
        return e.runTime->put_Task(com::MakeBstr(L"fake:stay").get());
    }

    // Starts the renderer; the event is the host's, and must outlive the run.
    platform::NamedEvent Start() {
        // The pid keeps test processes that run side by side from sharing an event.
        const std::string eventName = "remote-recorded-" + std::to_string(getpid());
        platform::NamedEvent event = platform::NamedEvent::Create(eventName);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. The event exists before its name is passed on, because Init looks it up.
        EXPECT_EQ(e.runTime->Init(com::MakeBstr(platform::FromUtf8(eventName)).get()), S_OK);
        EXPECT_EQ(e.runTime->Notify(4, 0, 0), S_OK);
        return event;
    }

    // The file is read from its start at each call. It gives no lines while the file is not there
    // yet, and a last line still being written may come back in part.
    std::vector<std::string> Received() const {
        std::vector<std::string> lines;
        std::ifstream in(received);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST(RemoteCalls, EveryMethodAnswersAsInTheHostsOwnProcess) {
    const Apartment apartment;
    const testing_support::ScopedLocalServer server;
    // English and Russian. Both elements are new for each language, so that no name, size or
    // setting from the first pass is left in the second.
    for (const WORD language : {WORD{0x0409}, WORD{0x0419}}) {
        Element local, remote;
        ASSERT_EQ(element::CreateElement(IID_IVqExternalTitle, local.title.PutVoid()), S_OK);
        ASSERT_EQ(Query(local), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                                   remote.title.PutVoid()),
                  S_OK);
        ASSERT_EQ(Query(remote), S_OK);
        // The local element goes first, and its answers are what the remote ones are held against;
        // the test does not spell out a single answer itself.
        const std::vector<std::string> expected = Transcript(local, language);
        const std::vector<std::string> got = Transcript(remote, language);
        // Fatal, as the loop below indexes both lists by the length of one.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(got[k], expected[k]) << "language " << language;
    }
}

TEST(RemoteCalls, NullOutPointersAreRefusedBeforeAnythingTravels) {
    const Apartment apartment;
    const testing_support::ScopedLocalServer server;
    Element remote;
    ASSERT_EQ(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                               remote.title.PutVoid()),
              S_OK);
    ASSERT_EQ(Query(remote), S_OK);
    EXPECT_EQ(remote.title->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(remote.runTime->get_FrameSize(nullptr), E_POINTER);
    // GetFrame returns its own code rather than a picture here: all its outputs are missing at
    // once, and the answer is the same as for a single one.
    EXPECT_EQ(remote.video->GetFrame(16, nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
    // A borrowed pointer, used only as the outer object. IID_IUnknown is what aggregation
    // requires, so the refusal is about the aggregation itself and not about the interface asked
    // for.
    IUnknown* outer = remote.title.Get();
    com::ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_VqTMExtRTPlugIn, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    com::ComPtr<IUnknown> aggregate;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, aggregate.PutVoid()), CLASS_E_NOAGGREGATION);
}

// A host that takes each picture inside FrameReady, into the buffer its server shares, and looks at
// every pixel of it there: the fake renderer paints whole pictures of one of two colours, so a picture
// that is not one colour throughout was torn or cut short on its way.
class PullingCallBack final : public com::ComObject<PullingCallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG) override { return S_OK; }
    HRESULT StateChanged(LONG) override { return S_OK; }
    HRESULT FrameReady() override {
        // Held for the whole callback, including the call back into the server. Attach takes the
        // same lock, so the pointers cannot be taken away while a picture is being fetched through
        // them.
        std::lock_guard lock(m_mutex);
        if (m_video) {
            LONG width = 0, height = 0, alpha = 0, flag = 0;
            BYTE* pixels = nullptr;
            m_shared->GetFrameBuffer(kWidth * kHeight, &pixels);
            // Painted over first, so that a picture the server did not copy in whole shows.
            std::fill_n(pixels, kWidth * kHeight * 4, BYTE{0x5A});
            // Zero means that a picture was taken. One of another size is left out of the count,
            // since Look reads exactly kWidth * kHeight pixels.
            if (m_video->GetFrame(kWidth * kHeight, &width, &height, &alpha, &flag, pixels) == 0 &&
                width == kWidth && height == kHeight) {
                ++m_pictures;
                Look(pixels);
            }
        }
        // Wakes the waiting test even if nothing was taken; the wait checks the count itself, so
        // an extra wake-up does no harm.
        m_changed.notify_all();
        return S_OK;
    }
    // The pointers are borrowed, without a reference, so whoever attaches them must attach null
    // before letting the interfaces go. Until the first call FrameReady takes nothing.
    void Attach(IVqTitleVideoSource* video, ISharedFrameBuffer* shared) {
        std::lock_guard lock(m_mutex);
        m_video = video;
        m_shared = shared;
    }
    bool WaitForPictures(int count) {
        std::unique_lock lock(m_mutex);
        // The lock is given up while waiting, which lets FrameReady in. False means that the
        // pictures did not come within 30 seconds.
        return m_changed.wait_for(lock, 30s, [&] { return m_pictures >= count; });
    }
    // The pictures of each of the fake renderer's two colours, and the others.
    std::vector<int> Seen() {
        std::lock_guard lock(m_mutex);
        return {m_seen[0], m_seen[1], m_torn};
    }
    static constexpr LONG kWidth = 64, kHeight = 40;

private:
    // Called with the lock held. Each pixel is compared with the first and the loop stops at one
    // that differs. A buffer that kept its 0x5A filling is one colour, but neither of the two
    // expected, so it counts as torn.
    void Look(const BYTE* pixels) {
        bool uniform = true;
        for (LONG k = 1; uniform && k < kWidth * kHeight; ++k)
            uniform = std::memcmp(pixels + 4 * k, pixels, 4) == 0;
        std::uint32_t colour = 0;
        std::memcpy(&colour, pixels, 4);
        if (uniform && colour == testing_support::kAlternateColours[0])
            ++m_seen[0];
        else if (uniform && colour == testing_support::kAlternateColours[1])
            ++m_seen[1];
        else if (!(uniform && colour == 0 && m_seen[0] + m_seen[1] == 0))  // the empty one at the launch
            ++m_torn;
    }

    // Guards the fields below, which the element's thread writes and the test's thread reads.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    IVqTitleVideoSource* m_video = nullptr;
    ISharedFrameBuffer* m_shared = nullptr;
    int m_pictures = 0;
    int m_seen[2] = {0, 0};
    int m_torn = 0;
};

TEST(RemoteCalls, TheHostTakesWholePicturesInsideFrameReadyWithoutADeadlock) {
    const Apartment apartment;
    const testing_support::ScopedLocalServer server;
    const testing_support::ScopedEnvironmentValue renderer("QUENVAR_RENDERER", FAKE_RENDERER_PATH);
    Element e;
    const auto callBack = com::MakeComObject<PullingCallBack>();
    ASSERT_EQ(MakeBoundElement(e, callBack.Get(), SIZE{PullingCallBack::kWidth, PullingCallBack::kHeight}),
              S_OK);
    com::ComPtr<ISharedFrameBuffer> shared;
    ASSERT_EQ(e.video.As(shared), S_OK);
    // Attached before the run starts, so that the first announcement already finds the interfaces.
    callBack->Attach(e.video.Get(), shared.Get());
    ASSERT_EQ(e.runTime->put_Task(com::MakeBstr(L"fake:alternate").get()), S_OK);
    const std::string eventName = "remote-calls-" + std::to_string(getpid());
    // The event must exist before Init is given its name, and it lives to the end of the test,
    // beyond Uninit.
    const platform::NamedEvent event = platform::NamedEvent::Create(eventName);
    ASSERT_EQ(e.runTime->Init(com::MakeBstr(platform::FromUtf8(eventName)).get()), S_OK);
    ASSERT_EQ(e.runTime->Notify(4, 0, 0), S_OK);
    EXPECT_TRUE(callBack->WaitForPictures(20));
    // Stopping while pictures flow: Uninit waits for the element's thread, which may be inside the host.
    EXPECT_EQ(e.runTime->Uninit(), S_OK);
    // Only after Uninit, when the pictures have stopped, and before the two interfaces are
    // released at the end of the scope, since the callback holds them without references.
    callBack->Attach(nullptr, nullptr);
    // Every picture arrived whole in the host's memory, and both colours came, not one picture again.
    const std::vector<int> seen = callBack->Seen();
    EXPECT_EQ(seen[2], 0) << "pictures that were not one colour throughout";
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

TEST(RemoteCalls, AHostsOwnBuffersAreWrittenByTheServerWhereTheyLieUntilLetGo) {
    const Apartment apartment;
    const testing_support::ScopedLocalServer server;
    const testing_support::ScopedEnvironmentValue renderer("QUENVAR_RENDERER", FAKE_RENDERER_PATH);
    // The capacity is in pixels, 2560; the buffers are measured in bytes, four to a pixel, which
    // makes 10240.
    constexpr LONG kWidth = 64, kHeight = 40, kCapacity = kWidth * kHeight;
    constexpr std::size_t kBytes = std::size_t{kCapacity} * 4;
    Element e;
    const auto callBack = com::MakeComObject<QuietCallBack>();
    ASSERT_EQ(MakeBoundElement(e, callBack.Get(), SIZE{kWidth, kHeight}), S_OK);
    com::ComPtr<ISharedFrameBuffer> shared;
    ASSERT_EQ(e.video.As(shared), S_OK);
    ASSERT_EQ(e.runTime->put_Task(com::MakeBstr(L"fake:paints=1,stay").get()), S_OK);
    const std::string eventName = "remote-buffers-" + std::to_string(getpid());
    const platform::NamedEvent event = platform::NamedEvent::Create(eventName);
    ASSERT_EQ(e.runTime->Init(com::MakeBstr(platform::FromUtf8(eventName)).get()), S_OK);
    ASSERT_EQ(e.runTime->Notify(4, 0, 0), S_OK);
    // The painted picture, copied out of the proxy's own buffer.
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    std::vector<BYTE> painted(kBytes);
    // Pictures taken before the renderer has painted may be all zeros, so a taken one counts only
    // once it has a nonzero byte. With 20 ms between them, 500 attempts give at least ten seconds.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (e.video->GetFrame(kCapacity, &width, &height, &alpha, &flag, painted.data()) == 0 &&
            std::any_of(painted.begin(), painted.end(), [](BYTE b) { return b != 0; }))
            break;
        std::this_thread::sleep_for(20ms);
    }
    // The loop also ends when its attempts run out, and the comparisons below would mean nothing
    // with an empty picture.
    ASSERT_TRUE(std::any_of(painted.begin(), painted.end(), [](BYTE b) { return b != 0; }));
    BYTE* own = nullptr;
    // Kept to watch the proxy's own buffer: whether it changes tells which way a picture came.
    ASSERT_EQ(shared->GetFrameBuffer(kCapacity, &own), S_OK);

    plugin::remote::PictureBuffer mine = plugin::remote::PictureBuffer::Create(kBytes);
    // The server gets the descriptor; the address is how the host's later GetFrame calls are
    // matched to this buffer.
    ASSERT_EQ(shared->BindFrameBuffer(mine.Fd(), mine.Bytes(), mine.Data()), S_OK);
    EXPECT_EQ(shared->BindFrameBuffer(mine.Fd(), mine.Bytes(), mine.Data()), E_INVALIDARG) << "bound twice";
    // Written by the server into the host's buffer: the proxy's own is not on the way.
    std::fill_n(own, kBytes, BYTE{0x5A});
    ASSERT_EQ(e.video->GetFrame(kCapacity, &width, &height, &alpha, &flag, mine.Data()), 0);
    EXPECT_EQ(std::memcmp(mine.Data(), painted.data(), kBytes), 0);
    // The filling at both ends of the proxy's buffer is still there, so the picture did not pass
    // through it.
    EXPECT_EQ(own[0], 0x5A);
    EXPECT_EQ(own[kBytes - 1], 0x5A);
    // 2561 pixels would need 10244 bytes, four more than were bound, so the call is refused
    // instead of writing past the end.
    EXPECT_EQ(e.video->GetFrame(kCapacity + 1, &width, &height, &alpha, &flag, mine.Data()), E_INVALIDARG)
        << "a capacity beyond the buffer";

    // The form asked for crosses the wire: the same picture, its top line first.
    com::ComPtr<IVqTitleFrameForm> form;
    ASSERT_EQ(e.title.As(form), S_OK);
    // A value that is no known form is refused before the valid one is tried.
    EXPECT_EQ(form->SetFrameForm(4), E_INVALIDARG);
    ASSERT_EQ(form->SetFrameForm(frame::kFrameTopDown), S_OK);
    ASSERT_EQ(e.video->GetFrame(kCapacity, &width, &height, &alpha, &flag, mine.Data()), 0);
    for (LONG y = 0; y < kHeight; ++y)
        ASSERT_EQ(std::memcmp(mine.Data() + y * kWidth * 4, painted.data() + (kHeight - 1 - y) * kWidth * 4,
                              kWidth * 4),
                  0)
            << "line " << y;
    // Back to the first form, as the picture below is compared with the earlier one as a whole.
    ASSERT_EQ(form->SetFrameForm(0), S_OK);

    // Let go of: the same memory is a buffer like any other, copied into again.
    ASSERT_EQ(shared->UnbindFrameBuffer(mine.Data()), S_OK);
    EXPECT_EQ(shared->UnbindFrameBuffer(mine.Data()), E_INVALIDARG);
    // Cleared, so that an equal picture afterwards must come from the call that follows and not
    // from the time the buffer was bound.
    std::fill_n(mine.Data(), kBytes, BYTE{0});
    ASSERT_EQ(e.video->GetFrame(kCapacity, &width, &height, &alpha, &flag, mine.Data()), 0);
    EXPECT_EQ(std::memcmp(mine.Data(), painted.data(), kBytes), 0);
    // The filling is gone from the proxy's buffer: once the memory is unbound, a picture goes
    // through there and is copied to the host.
    EXPECT_EQ(std::memcmp(own, painted.data(), kBytes), 0);

    // The server holds at most kMaxBound of them.
    std::vector<plugin::remote::PictureBuffer> many;
    // One round more than the limit, and only that last one is refused. The count is exact because
    // the earlier buffer has been unbound and takes no place. The vector keeps the buffers alive
    // until the run has ended.
    for (std::size_t k = 0; k <= ISharedFrameBuffer::kMaxBound; ++k) {
        many.push_back(plugin::remote::PictureBuffer::Create(kBytes));
        const HRESULT hr = shared->BindFrameBuffer(many.back().Fd(), many.back().Bytes(), many.back().Data());
        EXPECT_EQ(hr, k < ISharedFrameBuffer::kMaxBound ? S_OK : E_OUTOFMEMORY) << k;
    }
    EXPECT_EQ(e.runTime->Uninit(), S_OK);
}

TEST(RemoteCalls, TheElementsActionsCrossTheWireToItsRendererAsTheyWereGiven) {
    RecordingRenderer run;
    ASSERT_EQ(run.Bind(), S_OK);
    Element& e = run.e;
    com::ComPtr<IVqTitleActions> actions;
    ASSERT_EQ(e.title.As(actions), S_OK);

    // A refusal comes back with the element's own description.
    EXPECT_EQ(actions->Call(com::MakeBstr(L"alert(1)").get(), com::MakeBstr(L"x").get()), E_INVALIDARG);
    // The parentheses are what make "alert(1)" no path of identifiers. The text is read right
    // after the refusal, since reading takes it away.
    EXPECT_NE(ErrorText().find("not a path of plain identifiers"), std::string::npos);
    // A text over the element's bound is refused in the element's words, not the wire's.
    EXPECT_EQ(actions->Update(com::MakeBstr(std::wstring((std::size_t{1} << 20) + 1, L'x')).get(), FALSE),
              E_INVALIDARG);
    // The text is 1048577 characters long, one more than 1 MiB, so it is just over the bound.
    EXPECT_NE(ErrorText().find("Update: the data is longer than 1 MiB"), std::string::npos) << ErrorText();
    // Characters that are easily lost between encodings and quotings: double quotes, a closing
    // script tag, a line feed, U+2028, a Cyrillic letter and one outside the 16-bit range.
    const std::wstring text = L"\"quoted\" </script>\n\u2028 Ж 🎬";
    // Accepted actions are numbered in the order given: this call is 1 and the play is 2, as the
    // renderer's lines show below. The refusals before them used up no number.
    ASSERT_EQ(actions->Call(com::MakeBstr(L"titles.show").get(), com::MakeBstr(text).get()), S_OK);
    ASSERT_EQ(actions->Play(1, -1, FALSE), S_OK);
    ASSERT_EQ(actions->SetData(com::MakeBstr(L"{\"n\":1}").get()), S_OK);
    // The engine travels both ways, and its refusal as the element words it.
    EXPECT_EQ(actions->SetEngine(com::MakeBstr(L"webkit").get()), E_INVALIDARG);
    EXPECT_NE(ErrorText().find("the renderer has no engine \"webkit\""), std::string::npos);
    // Accepted after a refused name, and read back next, so the refusal is seen to leave nothing
    // in the way.
    ASSERT_EQ(actions->SetEngine(com::MakeBstr(L"chromium").get()), S_OK);
    BSTR engine = nullptr;
    ASSERT_EQ(actions->GetEngine(&engine), S_OK);
    EXPECT_EQ(Text(engine), "'chromium'");
    SysFreeString(engine);

    // Answers come as reports of their own kind, beside the element's lines.
    std::mutex mutex;
    std::vector<std::string> answers;
    com::ComPtr<IReportLines> reports;
    ASSERT_EQ(e.title.As(reports), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(reports->AdviseLines(
                  [&](ReportKind kind, const std::string& report) {
                      // The report may come on another thread than the one that reads the answers,
                      // so both sides take the mutex.
                      std::lock_guard lock(mutex);
                      if (kind == ReportKind::kAnswer) answers.push_back(report);
                  },
                  &cookie),
              S_OK);
    ULONGLONG asked = 0;
    ASSERT_EQ(actions->Ask(com::MakeBstr(L"call fail").get(), &asked), S_OK);
    // The third accepted action. Its id is also the one that the failure is found under further
    // down.
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(actions->Ask(com::MakeBstr(L"jump").get(), &asked), E_INVALIDARG);
    EXPECT_NE(ErrorText().find("unknown action: jump"), std::string::npos);

    // All the actions were given before this point, so the renderer receives what was kept for it
    // while it was not running. The event is held in the test until after Uninit.
    const platform::NamedEvent event = run.Start();
    std::vector<std::string> lines;
    EXPECT_TRUE(testing_support::Eventually([&] {
        lines = run.Received();
        // The opening message, then the call, the play and the asked call.
        return lines.size() >= 4;
    }));
    ASSERT_EQ(lines.size(), 4u);
    // The data is itself JSON, carried as a string inside JSON, hence the doubled escaping. The
    // page's load takes the next number after the three actions, 4.
    EXPECT_EQ(lines[0],
              "{\"action\":\"begin\",\"calls\":[],\"data\":\"{\\\"n\\\":1}\",\"load\":4,\"playing\":false,"
              "\"step\":null}");
    // Quotes and the line feed are escaped as JSON demands; the script tag, U+2028 and the letters
    // beyond ASCII arrive as they are.
    EXPECT_EQ(lines[1],
              "{\"action\":\"call\",\"id\":1,\"name\":\"titles.show\",\"text\":\"\\\"quoted\\\" "
              "</script>\\n\u2028 Ж 🎬\"}");
    // Play(1, -1, FALSE) has become a delta of 1 and no step to go to: the -1 is turned into null.
    EXPECT_EQ(lines[2], "{\"action\":\"play\",\"delta\":1,\"goto\":null,\"id\":2,\"skipAnimation\":false}");
    const std::optional<testing_support::RendererSeen> started =
        testing_support::WaitForRenderer(run.server.ServerPid());
    ASSERT_TRUE(started);
    // The engine does not travel as an action; it is a switch on the renderer's command line, so
    // it has to be chosen before the start.
    EXPECT_EQ(frame::SwitchValue(testing_support::CommandLine(started->pid), "engine"), "chromium");
    // What the page said of them comes back through the server.
    LONG done = 0, failed = 0;
    // The counts arrive bit by bit, so the wait is for their sum: three actions and the load make
    // four, and the division between done and failed is checked afterwards.
    EXPECT_TRUE(testing_support::Eventually(
        [&] { return SUCCEEDED(actions->GetResults(&done, &failed)) && done + failed == 4; }));
    EXPECT_EQ(done, 3);  // the call, the play and the load
    EXPECT_EQ(failed, 1);
    BSTR kept = nullptr;
    ASSERT_EQ(actions->GetAnswers(2, &kept), S_OK);
    const nlohmann::json list = nlohmann::json::parse(platform::ToUtf8(com::BstrView(kept)));
    SysFreeString(kept);
    ASSERT_EQ(list.size(), 2u);
    std::set<std::uint64_t> ids;
    for (const nlohmann::json& answer : list) ids.insert(answer["id"].get<std::uint64_t>());
    // Ids 1 and 2 are not in the list, which leaves the asked call and the load. A set is compared
    // because the order in which the page answers does not matter here.
    EXPECT_EQ(ids, (std::set<std::uint64_t>{3, 4}));
    // Waited for separately, since the counts can be complete before the last report has reached
    // the callback.
    EXPECT_TRUE(testing_support::Eventually([&] {
        std::lock_guard lock(mutex);
        return answers.size() == 4;
    }));
    {
        std::lock_guard lock(mutex);
        const auto failure = std::find_if(answers.begin(), answers.end(), [](const std::string& answer) {
            return nlohmann::json::parse(answer)["status"] == "failed";
        });
        ASSERT_NE(failure, answers.end());
        // The failure carries the number that Ask returned, which is how a host finds out which of
        // its actions failed.
        EXPECT_EQ(nlohmann::json::parse(*failure)["id"], 3);
    }
    // The callback refers to the mutex and the list by reference, and both are destroyed before
    // the element is, so it must be taken off before the test returns.
    ASSERT_EQ(reports->UnadviseLines(cookie), S_OK);
    EXPECT_EQ(e.runTime->Uninit(), S_OK);
}

}  // namespace

// An offline run is asked for across the connection as in one process: the run reaches the renderer as its
// switch, an action timed on page time reaches it with that time, and what cannot be a run is refused with
// the element's own reason.
TEST(RemoteCalls, AnOfflineRunAndItsTimedActionsCrossTheWire) {
    RecordingRenderer run;
    ASSERT_EQ(run.Bind(), S_OK);
    Element& e = run.e;
    com::ComPtr<IVqTitleOffline> offline;
    ASSERT_EQ(e.title.As(offline), S_OK);

    struct Refused {
        LONG numerator, denominator;
        double start;
        LONG pictures;
        const char* why;
    };
    // Each case breaks one rule. 2001/2 is 1000.5 pictures a second, just over the limit, and 1/11
    // is about 0.09, just under it; the terms themselves are in range in both, so it is the
    // quotient that is checked.
    for (const Refused& c : {Refused{0, 1, 0, 10, "the rate's terms must be 1 to 1000000"},
                             Refused{2001, 2, 0, 10, "the rate must be 0.1 to 1000 pictures a second"},
                             Refused{1, 11, 0, 10, "the rate must be 0.1 to 1000 pictures a second"},
                             Refused{25, 1, -0.5, 10, "the start must be 0 to 24 hours"},
                             Refused{25, 1, 0, -1, "the number of pictures must be 0"}}) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        EXPECT_EQ(offline->SetOffline(c.numerator, c.denominator, c.start, c.pictures), E_INVALIDARG);
        // The reason begins with the method's name, so the text shows which call was refused as
        // well as why.
        EXPECT_NE(ErrorText().find(std::string("SetOffline: ") + c.why), std::string::npos);
    }
    ULONGLONG id = 0;
    EXPECT_EQ(offline->AskAt(-1.0, com::MakeBstr(L"play").get(), &id), E_INVALIDARG);
    EXPECT_NE(ErrorText().find("AskAt: the time must be 0 to 24 hours of page time"), std::string::npos);
    EXPECT_EQ(offline->AskAt(2.0, com::MakeBstr(L"jump").get(), &id), E_INVALIDARG);
    EXPECT_NE(ErrorText().find("AskAt: unknown action: jump"), std::string::npos);
    // Neither refusal wrote an id. The action accepted below gets 1, so none was used up either.
    EXPECT_EQ(id, 0u);

    // Set before the start, because the run reaches the renderer on its command line.
    ASSERT_EQ(offline->SetOffline(30000, 1001, 1.5, 250), S_OK);
    ASSERT_EQ(offline->AskAt(2.0, com::MakeBstr(L"call titles.show Jane").get(), &id), S_OK);
    EXPECT_EQ(id, 1u);
    const platform::NamedEvent event = run.Start();
    const std::optional<testing_support::RendererSeen> started =
        testing_support::WaitForRenderer(run.server.ServerPid());
    ASSERT_TRUE(started);
    // The start has become whole microseconds, 1.5 s to 1500000, while the rate stays a fraction,
    // so that 30000/1001 is not rounded on the way.
    EXPECT_EQ(frame::SwitchValue(testing_support::CommandLine(started->pid), frame::kOfflineSwitch),
              "30000/1001,1500000,250,0");
    std::vector<nlohmann::json> calls;
    EXPECT_TRUE(testing_support::Eventually([&] {
        // Received gives the whole file again each time, so the calls found in the last round must
        // be dropped or they would be counted twice.
        calls.clear();
        for (const std::string& line : run.Received()) {
            // Parsed without exceptions: a line that is still being written gives a discarded
            // value, which is no object and is passed over until the next round.
            const nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
            if (message.is_object() && message.value("action", "") == "call") calls.push_back(message);
        }
        return !calls.empty();
    }));
    // The action must have been sent once only, and the checks below index the first entry.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["id"], 1);
    // AskAt took 2.0 seconds; the message carries the time in microseconds.
    EXPECT_EQ(calls[0][frame::kActionTimeField], 2000000);
    // The asked line is split into the action, the name of the function and the rest, and the rest
    // is the text.
    EXPECT_EQ(calls[0]["text"], "Jane");
    EXPECT_EQ(e.runTime->Uninit(), S_OK);
}
