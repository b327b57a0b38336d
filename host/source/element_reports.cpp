/*
 * Sorts the process's debugger output by element name: a report line that names a followed element
 * goes to its followers, and other text goes on to the sink that was installed before. Each
 * ElementReports puts one follower into the process-wide router when it is made and takes it out
 * when it is destroyed. The router's mutex guards the follower list and each last message, since
 * lines arrive on whatever thread wrote them.
 */
#include "host/source/element_reports.h"

#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/debug_output.h"
#include "platform/kernel/utf8.h"

namespace host {

struct ElementReports::Follower {
    std::wstring name;
    Show show;
    std::string last;  // guarded by the router's mutex
};

namespace {

constexpr std::wstring_view kEvent = L":TitleError ";

// Installed once and for good: a sink that is put back when its last follower goes would take the place
// of whatever was installed after it in the meantime.
class ReportRouter {
public:
    static ReportRouter& Instance() {
        static ReportRouter router;
        return router;
    }

    void Follow(std::shared_ptr<ElementReports::Follower> follower) {
        std::lock_guard lock(m_mutex);
        if (!m_installed) {
            // Installed with the mutex held: a line written by another thread at this moment waits
            // in Route until m_previous is set.
            m_previous = platform::SetDebugOutputSink([this](std::wstring_view text) { Route(text); });
            m_installed = true;
        }
        m_followers.push_back(std::move(follower));
    }

    void Leave(const ElementReports::Follower* follower) {
        // Route calls `show` under this same mutex, so once Leave returns the follower's callback
        // is neither running nor called again. For the same reason a callback must not destroy its
        // own ElementReports or ask it for Last.
        std::lock_guard lock(m_mutex);
        std::erase_if(m_followers, [&](const auto& f) { return f.get() == follower; });
    }

    std::string Last(const ElementReports::Follower& follower) {
        std::lock_guard lock(m_mutex);
        return follower.last;
    }

private:
    void Route(std::wstring_view text) {
        std::wstring_view line = text;
        while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.remove_suffix(1);
        const std::size_t nameStart = line.find(L"]:");
        const std::size_t event = line.find(kEvent);
        platform::DebugOutputSink previous;
        {
            std::lock_guard lock(m_mutex);
            if (nameStart != std::wstring_view::npos && event != std::wstring_view::npos &&
                event > nameStart) {
                // For "[tid:7]:Clock:TitleError no page", nameStart is 6 and event is 13, so the
                // name is the 5 characters from 8, "Clock", and the message starts at 25, "no
                // page".
                const std::wstring_view name = line.substr(nameStart + 2, event - nameStart - 2);
                bool followed = false;
                for (const auto& follower : m_followers) {
                    // Names need not be unique: each follower of this name gets the line.
                    if (follower->name != name) continue;
                    follower->last = platform::ToUtf8(line.substr(event + kEvent.size()));
                    if (follower->show) follower->show(platform::ToUtf8(line));
                    followed = true;
                }
                if (followed) return;
            }
            // Copied here and called after the lock is gone, so a slow sink holds up no other
            // thread's reports. It gets the text with its line end.
            previous = m_previous;
        }
        if (previous)
            previous(text);
        else
            platform::WriteToStandardError(text);
    }

    std::mutex m_mutex;
    bool m_installed = false;
    platform::DebugOutputSink m_previous;
    std::vector<std::shared_ptr<ElementReports::Follower>> m_followers;
};

}  // namespace

ElementReports::ElementReports(std::wstring elementName, Show show)
    : m_follower(std::make_shared<Follower>(Follower{std::move(elementName), std::move(show), {}})) {
    ReportRouter::Instance().Follow(m_follower);
}

ElementReports::~ElementReports() {
    ReportRouter::Instance().Leave(m_follower.get());
}

std::string ElementReports::Last() const {
    return ReportRouter::Instance().Last(*m_follower);
}

}  // namespace host
