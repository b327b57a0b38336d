#pragma once

// One element's actions as the sender asks for them: IVqTitleActions's Ask and GetAnswers, and the answers
// the element tells as reports (in this process or through its server), kept until the sender takes them.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/source/action_channel.h"
#include "platform/com/com_ptr.h"
#include "plugin/element/title_actions.h"

namespace com::remote {
class ObjectConnection;
}

namespace host {

class ElementActions final : public ActionChannel {
public:
    // `connection`: the element's server's; null in this process.
    ElementActions(com::ComPtr<IVqTitleActions> actions,
                   std::shared_ptr<com::remote::ObjectConnection> connection);

    AskResult Ask(const std::string& line) override;
    std::optional<std::vector<frame::ActionAnswer>> AnswersAfter(std::uint64_t after) override;
    std::vector<frame::ActionAnswer> TakeTold() override;
    void OnTold(std::function<void()> wake) override;

    // An answer the element told, in its JSON form; on whatever thread has it. Anything else is dropped.
    void Told(const std::string& json);

private:
    const com::ComPtr<IVqTitleActions> m_actions;
    const std::shared_ptr<com::remote::ObjectConnection> m_connection;
    std::mutex m_mutex;
    std::vector<frame::ActionAnswer> m_told;
    std::function<void()> m_wake;
};

}  // namespace host
