#pragma once

// The reports of one element. An element writes each error to the process's debugger output as a line
// "[tid:N]:<element name>:TitleError <message>", and several elements may run in one process (two sources
// in one pipeline): one process-wide sink hands each such line to whoever follows that element name,
// and every other text to the sink that was there before.

#include <functional>
#include <memory>
#include <string>

namespace host {

class ElementReports {
public:
    // `show` gets each line of the element, in UTF-8 without its line end, on the thread that wrote it;
    // it must not write to the debugger output itself.
    using Show = std::function<void(const std::string& line)>;

    ElementReports(std::wstring elementName, Show show);
    ~ElementReports();
    ElementReports(const ElementReports&) = delete;
    ElementReports& operator=(const ElementReports&) = delete;

    // The message of the element's last report; empty before the first.
    std::string Last() const;

    struct Follower;

private:
    std::shared_ptr<Follower> m_follower;
};

}  // namespace host
